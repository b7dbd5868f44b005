#include "shell/compositor_mark.h"

#include <webkit2/webkit2.h>

namespace velto {
namespace {

// A page that loads gets the mark before its own scripts and styles run.
constexpr const char* kMarkAtStart =
    "(function(){var root=document.documentElement;"
    "if(root)root.classList.add('velto-no-compositor');})();";

}  // namespace

CompositorMark::CompositorMark(WebKitWebView* view, WebKitUserContentManager* content)
    : view_(view), content_(content) {}

CompositorMark::~CompositorMark() {
  if (script_) webkit_user_script_unref(script_);
}

void CompositorMark::set(bool composited) {
  if (composited_ == composited) return;
  composited_ = composited;
  if (composited && script_) {
    webkit_user_content_manager_remove_script(content_, script_);
    webkit_user_script_unref(script_);
    script_ = nullptr;
  } else if (!composited && !script_) {
    script_ = webkit_user_script_new(kMarkAtStart, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script_);
  }
  if (!webkit_web_view_get_uri(view_)) return;  // no page yet: the script marks the first
  const char* now = composited
                        ? "document.documentElement.classList.remove('velto-no-compositor');"
                        : "document.documentElement.classList.add('velto-no-compositor');";
  webkit_web_view_evaluate_javascript(view_, now, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace velto
