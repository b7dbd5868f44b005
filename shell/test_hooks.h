// What the display tests may ask of a program built for them (CMake option
// VELTO_TEST_HOOKS=ON): WebDriver automation of window "main"
// (VELTO_TEST_AUTOMATION=1) and trust in the cloud stand-in's self-signed
// certificate (VELTO_TEST_TLS_CERT, only for a cloud origin on this
// machine). A default build is made with test_hooks_off.cc: it reads
// neither variable and never lets a driver attach.
#ifndef VELTO_SHELL_TEST_HOOKS_H_
#define VELTO_SHELL_TEST_HOOKS_H_

#include <functional>
#include <optional>
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace velto {

struct TestHooks {
  bool automation = false;
  std::optional<std::string> certificate_file;  // trusted for certificate_host
  std::string certificate_host;
};

// Read once from the environment at start-up.
TestHooks requested_test_hooks(const std::string& cloud_origin);

// Sets up what `hooks` asks for on the web context; WebDriver sessions
// drive the view that `main_view` answers (window "main"'s existing view).
void install_test_hooks(WebKitWebContext* context, const TestHooks& hooks,
                        std::function<WebKitWebView*()> main_view);

}  // namespace velto

#endif  // VELTO_SHELL_TEST_HOOKS_H_
