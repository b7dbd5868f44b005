#include "desktop/window/tray_pixmap.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(TrayPixmap, RgbaRowsBecomeArgbInNetworkOrderWithoutRowPadding) {
  // Two rows of two pixels, each row padded to 12 bytes.
  const Bytes rgba = {1, 2, 3, 4,     5, 6, 7, 8,     0xEE, 0xEE, 0xEE, 0xEE,
                      9, 10, 11, 255, 13, 14, 15, 0,  0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(argb32_network_order({2, 2, 12, true, rgba.data()}),
            (Bytes{4, 1, 2, 3, 8, 5, 6, 7, 255, 9, 10, 11, 0, 13, 14, 15}));
}

TEST(TrayPixmap, RgbWithoutAlphaIsOpaque) {
  const Bytes rgb = {10, 20, 30, 40, 50, 60, 0, 0};
  EXPECT_EQ(argb32_network_order({2, 1, 8, false, rgb.data()}), (Bytes{255, 10, 20, 30, 255, 40, 50, 60}));
}

TEST(TrayPixmap, AnImageWithoutPixelsOrWithShortRowsGivesNothing) {
  const Bytes rgba(16, 0);
  EXPECT_TRUE(argb32_network_order({0, 1, 4, true, rgba.data()}).empty());
  EXPECT_TRUE(argb32_network_order({1, 0, 4, true, rgba.data()}).empty());
  EXPECT_TRUE(argb32_network_order({2, 1, 4, true, nullptr}).empty());
  EXPECT_TRUE(argb32_network_order({2, 2, 7, true, rgba.data()}).empty());
}

}  // namespace
}  // namespace velto
