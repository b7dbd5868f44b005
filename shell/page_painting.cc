#include "shell/page_painting.h"

#include <glib.h>

namespace velto {

// WebKitGTK has no setting for it: its web process reads this variable at start.
void paint_page_on_cpu() { g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE); }

}  // namespace velto
