#include "shell/test_certificate.h"

#include <cstdio>
#include <optional>

#include "config/loopback_origin.h"

namespace velto {

void trust_test_certificate(WebKitWebContext* context, const std::string& cloud_origin) {
  const char* file = g_getenv("VELTO_TEST_TLS_CERT");
  if (!file || !*file) return;
  std::optional<std::string> host = config::loopback_host(cloud_origin);
  if (!host) {
    std::fprintf(stderr, "Velto: VELTO_TEST_TLS_CERT is ignored: the cloud origin is not on this machine.\n");
    return;
  }
  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_file(file, &error);
  if (!certificate) {
    std::fprintf(stderr, "Velto: the test certificate could not be read: %s\n", error ? error->message : "");
    if (error) g_error_free(error);
    return;
  }
  webkit_web_context_allow_tls_certificate_for_host(context, certificate, host->c_str());
  g_object_unref(certificate);
}

}  // namespace velto
