#include "desktop/window/color_scheme.h"

#include <cctype>

namespace velto {

ColorScheme color_scheme_from_portal(uint32_t value) {
  if (value == 1) return ColorScheme::kDark;
  if (value == 2) return ColorScheme::kLight;
  return ColorScheme::kNone;
}

ColorScheme color_scheme_from_gnome(std::string_view nick) {
  if (nick == "prefer-dark") return ColorScheme::kDark;
  if (nick == "prefer-light") return ColorScheme::kLight;
  return ColorScheme::kNone;
}

std::optional<std::string> light_theme_of(std::string_view theme) {
  constexpr std::string_view kDark = "dark";
  if (theme.size() <= kDark.size() + 1) return std::nullopt;
  std::string_view ending = theme.substr(theme.size() - kDark.size());
  for (size_t i = 0; i < kDark.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(ending[i])) != kDark[i]) return std::nullopt;
  }
  char separator = theme[theme.size() - kDark.size() - 1];
  if (separator != '-' && separator != ':') return std::nullopt;
  return std::string(theme.substr(0, theme.size() - kDark.size() - 1));
}

}  // namespace velto
