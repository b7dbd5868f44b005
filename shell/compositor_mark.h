// Tells the page whether a compositor runs: its root element carries the
// class "velto-no-compositor" while none does. Without one the window shows
// only what a frame paints at least half opaque (painted_shape.h), so a
// panel fading in or out would show its text without its glass; the page
// then opens its panels without fading them. A compositor may start or
// stop at any time.
#ifndef VELTO_SHELL_COMPOSITOR_MARK_H_
#define VELTO_SHELL_COMPOSITOR_MARK_H_

#include <optional>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitUserScript WebKitUserScript;

namespace velto {

// Main thread only.
class CompositorMark {
 public:
  // `content` is `view`'s, which must outlive this.
  CompositorMark(WebKitWebView* view, WebKitUserContentManager* content);
  ~CompositorMark();
  CompositorMark(const CompositorMark&) = delete;
  CompositorMark& operator=(const CompositorMark&) = delete;

  // Marks the page shown now and every page loaded from now on.
  void set(bool composited);

 private:
  WebKitWebView* const view_;
  WebKitUserContentManager* const content_;
  WebKitUserScript* script_ = nullptr;  // in `content_` while no compositor runs
  std::optional<bool> composited_;
};

}  // namespace velto

#endif  // VELTO_SHELL_COMPOSITOR_MARK_H_
