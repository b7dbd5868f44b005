// The tray menu's items and what each does; the icon's left click.
#ifndef VELTO_DESKTOP_WINDOW_TRAY_MENU_H_
#define VELTO_DESKTOP_WINDOW_TRAY_MENU_H_

#include <string>
#include <string_view>
#include <vector>

#include "core/shell_port.h"

namespace velto {

class AppHandle;
class SystemOpener;

inline constexpr const char* kTrayTooltip = "Velto \u2022 Ctrl+Alt+R";

// The eight items in menu order.
const std::vector<TrayItem>& tray_items();

// A chosen item, by exact id; any other id does nothing.
void handle_tray_menu_event(const AppHandle& app, SystemOpener& opener, std::string_view id);

// The icon's own click: a released left button shows the window.
void handle_tray_icon_click(const AppHandle& app);

}  // namespace velto

#endif  // VELTO_DESKTOP_WINDOW_TRAY_MENU_H_
