#include "shell/test_hooks.h"

namespace velto {

TestHooks requested_test_hooks(const std::string&) { return {}; }

void install_test_hooks(WebKitWebContext*, const TestHooks&, std::function<WebKitWebView*()>) {}

}  // namespace velto
