// Test runs only: the web view accepts the cloud stand-in's self-signed
// certificate, named by VELTO_TEST_TLS_CERT, for the configured cloud
// origin's host when that host is this machine. With any other origin (the
// real service) the variable is ignored.
#ifndef VELTO_SHELL_TEST_CERTIFICATE_H_
#define VELTO_SHELL_TEST_CERTIFICATE_H_

#include <webkit2/webkit2.h>

#include <string>

namespace velto {

void trust_test_certificate(WebKitWebContext* context, const std::string& cloud_origin);

}  // namespace velto

#endif  // VELTO_SHELL_TEST_CERTIFICATE_H_
