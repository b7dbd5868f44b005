#include "shell/test_automation.h"

#include <cstdlib>
#include <cstring>

#include <webkit2/webkit2.h>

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

}  // namespace

bool test_automation_requested() {
  const char* value = std::getenv("VELTO_TEST_AUTOMATION");
  return value && std::strcmp(value, "1") == 0;
}

void allow_test_automation(WebKitWebContext* context, std::function<WebKitWebView*()> main_view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  // Lives as long as the context, which lives until the process ends.
  auto* view = new std::function<WebKitWebView*()>(std::move(main_view));
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
}

}  // namespace velto
