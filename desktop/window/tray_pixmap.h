// The tray image as a StatusNotifierItem carries it: 32-bit ARGB pixels in
// network byte order (A, R, G, B), rows without padding.
#ifndef VELTO_DESKTOP_WINDOW_TRAY_PIXMAP_H_
#define VELTO_DESKTOP_WINDOW_TRAY_PIXMAP_H_

#include <cstdint>
#include <vector>

namespace velto {

// An image in 8-bit RGB or RGBA rows as an image library hands it out.
struct RgbImage {
  int width = 0;
  int height = 0;
  int rowstride = 0;  // bytes from one row to the next
  bool has_alpha = false;
  const std::uint8_t* pixels = nullptr;
};

// Empty for an image without pixels or with rows shorter than its width.
std::vector<std::uint8_t> argb32_network_order(const RgbImage& image);

}  // namespace velto

#endif  // VELTO_DESKTOP_WINDOW_TRAY_PIXMAP_H_
