#include "shell/x11_screen_reader.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "core/platform_wording.h"

namespace velto {
namespace {

std::mutex g_capture_mutex;

// Copies the screen part into the black image at its offset.
void copy_pixels(XImage* source, PixelImage& image, uint32_t dx, uint32_t dy) {
  const bool fast = source->bits_per_pixel == 32 && source->red_mask == 0xFF0000 && source->green_mask == 0xFF00 &&
                    source->blue_mask == 0xFF && source->byte_order == LSBFirst;
  for (int y = 0; y < source->height; ++y) {
    uint8_t* row = image.bgrx.data() + ((uint64_t{dy} + y) * image.width + dx) * 4;
    if (fast) {
      const char* from = source->data + static_cast<int64_t>(y) * source->bytes_per_line;
      std::copy(from, from + static_cast<int64_t>(source->width) * 4, reinterpret_cast<char*>(row));
      continue;
    }
    for (int x = 0; x < source->width; ++x) {
      unsigned long p = XGetPixel(source, x, y);
      row[x * 4 + 0] = static_cast<uint8_t>((p & source->blue_mask) * 255 / std::max(1ul, source->blue_mask));
      row[x * 4 + 1] = static_cast<uint8_t>((p & source->green_mask) * 255 / std::max(1ul, source->green_mask));
      row[x * 4 + 2] = static_cast<uint8_t>((p & source->red_mask) * 255 / std::max(1ul, source->red_mask));
    }
  }
}

std::variant<PixelImage, std::string> read_screen(int32_t x, int32_t y, uint32_t w, uint32_t h) {
  std::lock_guard<std::mutex> one_at_a_time(g_capture_mutex);
  std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), &XCloseDisplay);
  if (!display) return std::string(platform_wording().capture_unavailable);
  Window root = DefaultRootWindow(display.get());
  XWindowAttributes root_attributes;
  if (!XGetWindowAttributes(display.get(), root, &root_attributes)) return std::string(platform_wording().capture_unavailable);

  PixelImage image{w, h, {}};
  try {
    image.bgrx.assign(uint64_t{w} * h * 4, 0);
  } catch (const std::bad_alloc&) {
    return std::string(platform_wording().capture_allocation);
  }
  // The root refuses a rectangle that leaves it: read only the part on screen.
  int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
  int64_t right = std::min<int64_t>(int64_t{x} + w, root_attributes.width);
  int64_t bottom = std::min<int64_t>(int64_t{y} + h, root_attributes.height);
  if (right <= left || bottom <= top) return image;
  XImage* part = XGetImage(display.get(), root, static_cast<int>(left), static_cast<int>(top),
                           static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
  if (!part) return std::string(platform_wording().capture_incomplete);
  copy_pixels(part, image, static_cast<uint32_t>(left - x), static_cast<uint32_t>(top - y));
  XDestroyImage(part);
  return image;
}

}  // namespace

ScreenReader x11_screen_reader() { return read_screen; }

}  // namespace velto
