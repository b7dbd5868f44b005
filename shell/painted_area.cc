#include "shell/painted_area.h"

#include <cairo.h>

#include <cstdint>

namespace velto {

bool area_painted(cairo_t* cr, const cairo_region_t* area) {
  cairo_rectangle_int_t box;
  cairo_region_get_extents(area, &box);
  if (box.width <= 0 || box.height <= 0) return false;
  // A copy of the area's box: the frame's surface may live on the X server.
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.width, box.height);
  cairo_t* probe = cairo_create(copy);
  cairo_set_operator(probe, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(probe, cairo_get_target(cr), -box.x, -box.y);
  cairo_paint(probe);
  cairo_destroy(probe);
  cairo_surface_flush(copy);
  const unsigned char* data = cairo_image_surface_get_data(copy);
  const int stride = cairo_image_surface_get_stride(copy);
  uint64_t alpha = 0, pixels = 0;
  for (int i = 0; i < cairo_region_num_rectangles(area); ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(area, i, &r);
    for (int y = r.y - box.y; y < r.y - box.y + r.height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
      for (int x = r.x - box.x; x < r.x - box.x + r.width; ++x) alpha += row[x] >> 24;
    }
    pixels += static_cast<uint64_t>(r.width) * r.height;
  }
  cairo_surface_destroy(copy);
  return pixels > 0 && alpha * 4 >= pixels * 255;
}

}  // namespace velto
