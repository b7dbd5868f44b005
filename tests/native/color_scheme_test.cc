#include <gtest/gtest.h>

#include "desktop/window/color_scheme.h"

namespace velto {
namespace {

TEST(ColorScheme, PortalValuesMapToDarkLightOrNone) {
  EXPECT_EQ(color_scheme_from_portal(0), ColorScheme::kNone);
  EXPECT_EQ(color_scheme_from_portal(1), ColorScheme::kDark);
  EXPECT_EQ(color_scheme_from_portal(2), ColorScheme::kLight);
  // A value a later desktop may add is no preference, not a guess.
  EXPECT_EQ(color_scheme_from_portal(3), ColorScheme::kNone);
  EXPECT_EQ(color_scheme_from_portal(UINT32_MAX), ColorScheme::kNone);
}

TEST(ColorScheme, GnomeNicksMapToDarkLightOrNone) {
  EXPECT_EQ(color_scheme_from_gnome("prefer-dark"), ColorScheme::kDark);
  EXPECT_EQ(color_scheme_from_gnome("prefer-light"), ColorScheme::kLight);
  EXPECT_EQ(color_scheme_from_gnome("default"), ColorScheme::kNone);
  EXPECT_EQ(color_scheme_from_gnome("Prefer-Dark"), ColorScheme::kNone);
  EXPECT_EQ(color_scheme_from_gnome(""), ColorScheme::kNone);
}

TEST(ColorScheme, ADarkThemeNameHasItsLightVariant) {
  struct Case {
    const char* theme;
    std::optional<std::string> light;
  };
  const Case cases[] = {
      {"Adwaita-dark", "Adwaita"},
      {"Arc-Dark", "Arc"},
      {"Adwaita:dark", "Adwaita"},
      {"Flat-Remix-GTK-Blue-DARK", "Flat-Remix-GTK-Blue"},
      {"Adwaita", std::nullopt},
      {"Darkness", std::nullopt},
      {"Mydark", std::nullopt},  // no separator before the ending
      {"-dark", std::nullopt},   // nothing would be left
      {"dark", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(light_theme_of(c.theme), c.light) << c.theme;
}

}  // namespace
}  // namespace velto
