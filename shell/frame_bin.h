// A container whose one child draws into an image of the container's own
// before the image goes to the window, so that the frame's pixels can be
// read on this side of the X server (read back from the server, a frame
// of a whole monitor takes a tenth of a second), and so that a frame can
// be passed over for the one before it.
#ifndef VELTO_SHELL_FRAME_BIN_H_
#define VELTO_SHELL_FRAME_BIN_H_

#include <cstdint>
#include <functional>

typedef struct _GtkWidget GtkWidget;

namespace velto {

// A frame as drawn, in the window's physical pixels: premultiplied ARGB32
// rows of `stride` bytes; (`left`, `top`) is its place in the window.
struct DrawnFrame {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  int left = 0;
  int top = 0;
};

// Answers whether the frame goes to the window; when it does not, the last
// frame that did goes there again.
using FrameWatch = std::function<bool(const DrawnFrame&)>;

// A new, floating container.
GtkWidget* frame_bin_new();

// Each frame drawn from now on goes to `watch` before it goes to the
// window; an empty watch lets the child draw straight to the window again
// and frees the images.
void frame_bin_watch(GtkWidget* bin, FrameWatch watch);

}  // namespace velto

#endif  // VELTO_SHELL_FRAME_BIN_H_
