// A web view that asks for no more room than its size request. A window
// that is not resizable is never made smaller than its content's natural
// size, and a plain web view's natural size is the page it already shows:
// the window could grow onto a larger monitor but never shrink back.
#ifndef VELTO_SHELL_FITTED_WEB_VIEW_H_
#define VELTO_SHELL_FITTED_WEB_VIEW_H_

#include <glib-object.h>

namespace velto {

// A subtype of WebKitWebView; make it with g_object_new and the usual properties.
GType fitted_web_view_get_type();

}  // namespace velto

#endif  // VELTO_SHELL_FITTED_WEB_VIEW_H_
