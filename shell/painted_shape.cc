#include "shell/painted_shape.h"

namespace velto {
namespace {

struct Run {
  int x;
  int width;
  bool operator==(const Run&) const = default;
};

bool shows(std::uint32_t pixel) { return (pixel >> 24) >= kShownAlpha; }

// The row's runs of shown pixels; a row of transparent pixels, most of the
// window, is passed over several words at a time.
void runs_of(const std::uint32_t* row, int width, std::vector<Run>& runs) {
  runs.clear();
  int x = 0;
  while (x < width) {
    // No alpha of the four reaches the bound when the highest bits of all four together do not.
    while (x + 4 <= width && ((row[x] | row[x + 1] | row[x + 2] | row[x + 3]) >> 24) < kShownAlpha) x += 4;
    while (x < width && !shows(row[x])) ++x;
    if (x >= width) break;
    int start = x;
    while (x < width && shows(row[x])) ++x;
    runs.push_back({start, x - start});
  }
}

}  // namespace

std::vector<Rect> painted_shape(const std::uint8_t* pixels, int width, int height, int stride, int left, int top) {
  std::vector<Rect> rects;
  std::vector<Run> band, row;
  int band_top = 0;
  auto close_band = [&](int bottom) {
    for (const Run& run : band) {
      rects.push_back({left + run.x, top + band_top, static_cast<std::uint32_t>(run.width),
                       static_cast<std::uint32_t>(bottom - band_top)});
    }
  };
  for (int y = 0; y < height; ++y) {
    runs_of(reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::size_t>(y) * stride), width, row);
    if (y > 0 && row == band) continue;
    close_band(y);
    band.swap(row);
    band_top = y;
  }
  close_band(height);
  return rects;
}

}  // namespace velto
