#include "desktop/window/capture.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/base64.h"
#include "core/platform_wording.h"

namespace velto {
namespace {

void put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void put32(std::string& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
}

}  // namespace

int32_t css_to_physical(double css, double scale) {
  double v = std::round(css * scale);  // std::round rounds halves away from zero
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  if (v >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

bool capture_size_allowed(uint32_t width, uint32_t height) {
  if (width < 1 || width > 8192 || height < 1 || height > 8192) return false;
  return uint64_t{width} * height <= 16000000u;
}

PixelImage shrink_to_tint(const PixelImage& image) {
  PixelImage tint{16, 16, std::vector<uint8_t>(16 * 16 * 4, 0)};
  for (uint32_t ty = 0; ty < 16; ++ty) {
    uint32_t y0 = static_cast<uint32_t>(uint64_t{ty} * image.height / 16);
    uint32_t y1 = std::max(y0 + 1, static_cast<uint32_t>(uint64_t{ty + 1} * image.height / 16));
    for (uint32_t tx = 0; tx < 16; ++tx) {
      uint32_t x0 = static_cast<uint32_t>(uint64_t{tx} * image.width / 16);
      uint32_t x1 = std::max(x0 + 1, static_cast<uint32_t>(uint64_t{tx + 1} * image.width / 16));
      uint64_t sum[3] = {0, 0, 0}, count = 0;
      for (uint32_t y = y0; y < y1 && y < image.height; ++y)
        for (uint32_t x = x0; x < x1 && x < image.width; ++x, ++count)
          for (int c = 0; c < 3; ++c) sum[c] += image.bgrx[(uint64_t{y} * image.width + x) * 4 + c];
      for (int c = 0; c < 3; ++c)
        tint.bgrx[(ty * 16 + tx) * 4 + c] = static_cast<uint8_t>(count ? (sum[c] + count / 2) / count : 0);
    }
  }
  return tint;
}

std::string bmp_data_url(PixelImage image) {
  const uint32_t n = image.width * image.height * 4;
  for (uint32_t i = 3; i < n; i += 4) image.bgrx[i] = 255;
  std::string file;
  file.reserve(54 + n);
  file += "BM";
  put32(file, 54 + n);
  put32(file, 0);
  put32(file, 54);
  put32(file, 40);
  put32(file, image.width);
  put32(file, static_cast<uint32_t>(-static_cast<int32_t>(image.height)));
  put16(file, 1);
  put16(file, 32);
  put32(file, 0);
  put32(file, n);
  for (int i = 0; i < 4; ++i) put32(file, 0);
  file.append(reinterpret_cast<const char*>(image.bgrx.data()), n);
  return "data:image/bmp;base64," + encode_base64(file);
}

CaptureOutcome snapshot_desktop_region(int32_t x, int32_t y, uint32_t width, uint32_t height, bool tint,
                                       const ScreenReader& read_screen) {
  if (!capture_size_allowed(width, height)) return {false, kCaptureSizeError};
  auto read = read_screen(x, y, width, height);
  if (auto* failure = std::get_if<std::string>(&read)) return {false, *failure};
  PixelImage& image = std::get<PixelImage>(read);
  if (image.width != width || image.height != height || image.bgrx.size() != uint64_t{width} * height * 4)
    return {false, platform_wording().capture_incomplete};
  return {true, bmp_data_url(tint ? shrink_to_tint(image) : std::move(image))};
}

}  // namespace velto
