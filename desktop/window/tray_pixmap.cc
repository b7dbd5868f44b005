#include "desktop/window/tray_pixmap.h"

#include <cstddef>

namespace velto {

std::vector<std::uint8_t> argb32_network_order(const RgbImage& image) {
  const int channels = image.has_alpha ? 4 : 3;
  if (!image.pixels || image.width <= 0 || image.height <= 0 || image.rowstride < image.width * channels) return {};
  std::vector<std::uint8_t> argb;
  argb.reserve(static_cast<std::size_t>(image.width) * image.height * 4);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* row = image.pixels + static_cast<std::size_t>(y) * image.rowstride;
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = row + static_cast<std::size_t>(x) * channels;
      argb.insert(argb.end(), {image.has_alpha ? p[3] : std::uint8_t{255}, p[0], p[1], p[2]});
    }
  }
  return argb;
}

}  // namespace velto
