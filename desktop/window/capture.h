// A rectangle of the screen as a BMP data URL, full size or shrunk to
// 16 x 16 for a tint. Failures are plain texts, never logged.
#ifndef VELTO_DESKTOP_WINDOW_CAPTURE_H_
#define VELTO_DESKTOP_WINDOW_CAPTURE_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velto {

inline constexpr const char* kCaptureSizeError = "Desktop snapshot dimensions are outside the supported range.";

// CSS pixels to physical: scaled, rounded half away from zero, clamped to
// 32 bits; NaN gives 0.
int32_t css_to_physical(double css, double scale);

// Sides 1..8192 (as unsigned) and at most 16,000,000 pixels.
bool capture_size_allowed(uint32_t width, uint32_t height);

// Pixels as 4 bytes each: blue, green, red, unused; rows top to bottom.
struct PixelImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bgrx;
};

// The screen's pixels of a rectangle; the part outside the screen is
// black. Nothing (with the failure text) when the screen cannot be read.
using ScreenReader = std::function<std::variant<PixelImage, std::string>(int32_t x, int32_t y, uint32_t w, uint32_t h)>;

// 16 x 16 box averages of an image.
PixelImage shrink_to_tint(const PixelImage& image);

// "data:image/bmp;base64," + a top-down 32-bit BMP; the fourth byte of
// every pixel becomes 255.
std::string bmp_data_url(PixelImage image);

// The blocking step: check, read, shrink, encode. A text either way:
// `ok` false means it is the failure text.
struct CaptureOutcome {
  bool ok = false;
  std::string text;
};
CaptureOutcome snapshot_desktop_region(int32_t x, int32_t y, uint32_t width, uint32_t height, bool tint,
                                       const ScreenReader& read_screen);

}  // namespace velto

#endif  // VELTO_DESKTOP_WINDOW_CAPTURE_H_
