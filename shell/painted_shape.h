// The part of a frame that shows without a compositor. The X server then
// shows every pixel of a transparent window as its colour channels alone,
// premultiplied, over black: a pixel the page left transparent shows
// black, one it paints faintly shows dark. So the window shows only the
// pixels a frame paints at least half opaque: the page's surfaces are
// about seven tenths opaque or more, their shadows at most about four
// tenths, and a surface fading in or out shows from or until half its way.
#ifndef VELTO_SHELL_PAINTED_SHAPE_H_
#define VELTO_SHELL_PAINTED_SHAPE_H_

#include <cstdint>
#include <vector>

#include "core/rect.h"

namespace velto {

// The least alpha, of 255, of a pixel that shows.
inline constexpr std::uint8_t kShownAlpha = 128;

// The pixels of a premultiplied ARGB32 image (native-endian 32-bit words,
// 4-byte aligned, `stride` bytes a row, as cairo makes them) whose alpha is kShownAlpha or more, as rectangles
// in bands from top to bottom, each band's left to right, offset by
// (`left`, `top`): the X SHAPE extension's YXBanded order. Rows of equal
// runs share a band.
std::vector<Rect> painted_shape(const std::uint8_t* pixels, int width, int height, int stride, int left = 0,
                                int top = 0);

}  // namespace velto

#endif  // VELTO_SHELL_PAINTED_SHAPE_H_
