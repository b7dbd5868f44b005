// The desktop's light or dark preference, as the freedesktop appearance
// setting and GNOME's interface setting tell it, and what it makes of a
// GTK theme name. Free of GTK and D-Bus so it can be tested alone.
#ifndef VELTO_DESKTOP_WINDOW_COLOR_SCHEME_H_
#define VELTO_DESKTOP_WINDOW_COLOR_SCHEME_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velto {

// kNone leaves the look to the GTK theme, as before the desktop said anything.
enum class ColorScheme { kNone, kDark, kLight };

// org.freedesktop.appearance color-scheme: 1 dark, 2 light; 0 and values
// a newer desktop may add mean no preference.
ColorScheme color_scheme_from_portal(uint32_t value);

// org.gnome.desktop.interface color-scheme: 'prefer-dark', 'prefer-light',
// 'default'.
ColorScheme color_scheme_from_gnome(std::string_view nick);

// The light variant of a dark GTK theme name ("Adwaita-dark", "Arc-Dark",
// "Adwaita:dark"), which the web view would otherwise read as dark even
// when the desktop prefers light; nothing for a name without that ending.
std::optional<std::string> light_theme_of(std::string_view theme);

}  // namespace velto

#endif  // VELTO_DESKTOP_WINDOW_COLOR_SCHEME_H_
