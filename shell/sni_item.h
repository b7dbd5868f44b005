// The tray icon as a StatusNotifierItem on the session bus, for desktops
// whose tray takes items over D-Bus instead of XEmbed windows.
#ifndef VELTO_SHELL_SNI_ITEM_H_
#define VELTO_SHELL_SNI_ITEM_H_

#include <functional>
#include <string>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GList GList;

namespace velto {

inline constexpr const char* kSniWatcherName = "org.kde.StatusNotifierWatcher";

struct SniItem;

// Exports the item (the tooltip, the images of `icons` in their sizes, the
// menu at kDbusMenuPath) until the process ends; `activate` runs on a left
// click. Nothing when the object could not be exported.
SniItem* export_sni_item(GDBusConnection* bus, const std::string& tooltip, GList* icons,
                         std::function<void()> activate);

// Announces the item to the watcher now on the bus; `done` hears whether
// it took it.
void register_sni_item(SniItem* item, std::function<void(bool registered)> done);

}  // namespace velto

#endif  // VELTO_SHELL_SNI_ITEM_H_
