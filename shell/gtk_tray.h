// The tray icon (XEmbed, through GtkStatusIcon) and its menu. It acts on
// button release: left shows the window, right opens the menu.
#ifndef VELTO_SHELL_GTK_TRAY_H_
#define VELTO_SHELL_GTK_TRAY_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/shell_port.h"

typedef struct _GdkPixbuf GdkPixbuf;
typedef struct _GtkStatusIcon GtkStatusIcon;

namespace velto {

struct TrayHandlers {
  std::function<void(std::string_view id)> menu;
  std::function<void()> left_click;
};

struct GtkTray {
  TrayBuild build;
  GtkStatusIcon* icon = nullptr;  // none when it could not be made
};

// Builds the menu and the icon; main thread. The icon lives until the
// process ends.
GtkTray create_gtk_tray(const std::vector<TrayItem>& items, const std::string& tooltip, GdkPixbuf* image,
                        TrayHandlers handlers);

}  // namespace velto

#endif  // VELTO_SHELL_GTK_TRAY_H_
