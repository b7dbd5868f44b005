// WebDriver automation of window "main", for display tests only: it is on
// exactly when the environment holds VELTO_TEST_AUTOMATION=1, so a normal
// run never lets a driver attach.
#ifndef VELTO_SHELL_TEST_AUTOMATION_H_
#define VELTO_SHELL_TEST_AUTOMATION_H_

#include <functional>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace velto {

bool test_automation_requested();

// Lets WebKitWebDriver start sessions on `context`; each session drives the
// view that `main_view` answers (the existing view of window "main").
void allow_test_automation(WebKitWebContext* context, std::function<WebKitWebView*()> main_view);

}  // namespace velto

#endif  // VELTO_SHELL_TEST_AUTOMATION_H_
