#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/loopback_origin.h"
#include "shell/test_hooks.h"

namespace velto {
namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return (*static_cast<std::function<WebKitWebView*()>*>(data))();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "velto");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

void allow_automation(WebKitWebContext* context, std::function<WebKitWebView*()> main_view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  // Lives as long as the context, which lives until the process ends.
  auto* view = new std::function<WebKitWebView*()>(std::move(main_view));
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
}

void trust_certificate(WebKitWebContext* context, const std::string& file, const std::string& host) {
  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_file(file.c_str(), &error);
  if (!certificate) {
    std::fprintf(stderr, "Velto: the test certificate could not be read: %s\n", error ? error->message : "");
    if (error) g_error_free(error);
    return;
  }
  webkit_web_context_allow_tls_certificate_for_host(context, certificate, host.c_str());
  g_object_unref(certificate);
}

}  // namespace

TestHooks requested_test_hooks(const std::string& cloud_origin) {
  TestHooks hooks;
  const char* automation = std::getenv("VELTO_TEST_AUTOMATION");
  hooks.automation = automation && std::strcmp(automation, "1") == 0;
  const char* file = std::getenv("VELTO_TEST_TLS_CERT");
  if (!file || !*file) return hooks;
  // Never for the real service: only a cloud origin on this machine.
  std::optional<std::string> host = config::loopback_host(cloud_origin);
  if (!host) {
    std::fprintf(stderr, "Velto: VELTO_TEST_TLS_CERT is ignored: the cloud origin is not on this machine.\n");
    return hooks;
  }
  hooks.certificate_file = file;
  hooks.certificate_host = *host;
  return hooks;
}

void install_test_hooks(WebKitWebContext* context, const TestHooks& hooks,
                        std::function<WebKitWebView*()> main_view) {
  if (hooks.automation) allow_automation(context, std::move(main_view));
  if (hooks.certificate_file) trust_certificate(context, *hooks.certificate_file, hooks.certificate_host);
}

}  // namespace velto
