#include "shell/gtk_tray.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace velto {
namespace {

struct Tray {
  TrayHandlers handlers;
  GtkWidget* menu = nullptr;
  GtkStatusIcon* icon = nullptr;
  std::vector<std::string> ids;
};

void on_item(GtkMenuItem*, gpointer data) {
  auto* entry = static_cast<std::pair<Tray*, std::size_t>*>(data);
  try {
    if (entry->first->handlers.menu) entry->first->handlers.menu(entry->first->ids[entry->second]);
  } catch (...) {
  }
}

gboolean on_release(GtkStatusIcon* icon, GdkEventButton* event, gpointer data) {
  auto* tray = static_cast<Tray*>(data);
  try {
    if (event->button == 1 && tray->handlers.left_click) tray->handlers.left_click();
    if (event->button == 3) {
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      gtk_menu_popup(GTK_MENU(tray->menu), nullptr, nullptr, gtk_status_icon_position_menu, icon, event->button,
                     event->time);
      G_GNUC_END_IGNORE_DEPRECATIONS
    }
  } catch (...) {
  }
  return TRUE;
}

constexpr char kIconName[] = "velto-tray";

// The icon's name is the class of its X window.
void name_icon_window(GtkWidget* plug, gpointer) {
  GdkWindow* window = gtk_widget_get_window(plug);
  if (!window) return;
  XClassHint hint{const_cast<char*>(kIconName), const_cast<char*>(kIconName)};
  XSetClassHint(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), &hint);
}

// gtk_status_icon_set_name renames an icon that is already docked (GTK
// docks it as it is made) by unrealizing it and docking a new window while
// the tray host may still be embedding the first: GDK then logs criticals.
// The class goes on the icon's window instead, and on every window GTK
// makes for it later (a tray host that restarts, the icon shown again).
void name_icon(GtkStatusIcon* icon) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  Window xid = gtk_status_icon_get_x11_window_id(icon);  // realizes it when it is not yet
  G_GNUC_END_IGNORE_DEPRECATIONS
  GdkWindow* window = xid ? gdk_x11_window_lookup_for_display(gdk_display_get_default(), xid) : nullptr;
  gpointer plug = nullptr;
  if (window) gdk_window_get_user_data(window, &plug);
  if (!GTK_IS_WIDGET(plug)) return;
  name_icon_window(GTK_WIDGET(plug), nullptr);
  g_signal_connect_after(plug, "realize", G_CALLBACK(name_icon_window), nullptr);
}

// A tray host owns the system tray selection of the screen.
bool tray_host_present() {
  GdkDisplay* display = gdk_display_get_default();
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x));
  return XGetSelectionOwner(x, XInternAtom(x, name.c_str(), False)) != None;
}

}  // namespace

GtkTray create_gtk_tray(const std::vector<TrayItem>& items, const std::string& tooltip, GdkPixbuf* image,
                        TrayHandlers handlers) {
  GtkTray made;
  TrayBuild& build = made.build;
  auto* tray = new Tray{std::move(handlers), gtk_menu_new(), nullptr, {}};  // lives until the process ends
  if (!tray->menu) {
    build.menu_error = "the tray menu could not be created";
    return made;
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    GtkWidget* item = gtk_menu_item_new_with_label(items[i].text.c_str());
    if (!item) {
      build.menu_error = "the tray menu item \"" + items[i].id + "\" could not be created";
      return made;
    }
    tray->ids.push_back(items[i].id);
    g_signal_connect_data(item, "activate", G_CALLBACK(on_item), new std::pair<Tray*, std::size_t>(tray, i),
                          [](gpointer data, GClosure*) { delete static_cast<std::pair<Tray*, std::size_t>*>(data); },
                          GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu), item);
  }
  gtk_widget_show_all(tray->menu);

  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  tray->icon = image ? gtk_status_icon_new_from_pixbuf(image) : gtk_status_icon_new();
  if (tray->icon) {
    name_icon(tray->icon);
    gtk_status_icon_set_title(tray->icon, "Velto");
    gtk_status_icon_set_tooltip_text(tray->icon, tooltip.c_str());
    gtk_status_icon_set_visible(tray->icon, TRUE);
    g_signal_connect(tray->icon, "button-release-event", G_CALLBACK(on_release), tray);
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
  build.icon_available = tray->icon != nullptr && tray_host_present();
  made.icon = tray->icon;
  return made;
}

}  // namespace velto
