// A rectangle in pixels: a monitor's bounds, a part of a window.
#ifndef VELTO_CORE_RECT_H_
#define VELTO_CORE_RECT_H_

#include <cstdint>

namespace velto {

struct Rect {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const Rect&) const = default;
};

}  // namespace velto

#endif  // VELTO_CORE_RECT_H_
