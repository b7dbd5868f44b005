// The tray menu exported over D-Bus as com.canonical.dbusmenu, for trays
// that draw the menu of a StatusNotifierItem themselves.
#ifndef VELTO_SHELL_DBUS_MENU_H_
#define VELTO_SHELL_DBUS_MENU_H_

#include <functional>
#include <string_view>
#include <vector>

#include "core/shell_port.h"

typedef struct _GDBusConnection GDBusConnection;

namespace velto {

inline constexpr const char* kDbusMenuPath = "/MenuBar";

// Exports the menu at kDbusMenuPath on `bus` until the process ends;
// `chosen` gets the id of each clicked item, on the main thread. False
// when the object could not be exported.
bool export_dbus_menu(GDBusConnection* bus, const std::vector<TrayItem>& items,
                      std::function<void(std::string_view id)> chosen);

}  // namespace velto

#endif  // VELTO_SHELL_DBUS_MENU_H_
