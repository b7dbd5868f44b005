#include "shell/bounding_shape.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "shell/painted_area.h"

namespace velto {
namespace {

short to_short(int64_t v) { return static_cast<short>(std::clamp<int64_t>(v, SHRT_MIN, SHRT_MAX)); }
unsigned short to_ushort(int64_t v) { return static_cast<unsigned short>(std::clamp<int64_t>(v, 0, USHRT_MAX)); }

// GDK 3 keeps a toplevel's bounding shape to itself and never sends it to
// the server, so the shape goes through the SHAPE extension here. Null:
// no shape (the whole window).
void send_shape(GdkWindow* gdk, const cairo_region_t* shape) {
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  Window xid = GDK_WINDOW_XID(gdk);
  if (!shape) {
    XShapeCombineMask(display, xid, ShapeBounding, 0, 0, None, ShapeSet);
    return;
  }
  const int64_t scale = gdk_window_get_scale_factor(gdk);
  std::vector<XRectangle> rects;
  for (int i = 0; i < cairo_region_num_rectangles(shape); ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(shape, i, &r);
    rects.push_back({to_short(r.x * scale), to_short(r.y * scale), to_ushort(r.width * scale),
                     to_ushort(r.height * scale)});
  }
  XShapeCombineRectangles(display, xid, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()), ShapeSet,
                          YXBanded);
}

void destroy(cairo_region_t*& region) {
  if (region) cairo_region_destroy(region);
  region = nullptr;
}

}  // namespace

BoundingShape::BoundingShape(GdkWindow* window) : window_(window) {}

BoundingShape::~BoundingShape() {
  destroy(shown_);
  destroy(waiting_);
}

void BoundingShape::show_whole() {
  destroy(waiting_);
  set(nullptr, true);
}

void BoundingShape::show(cairo_region_t* shape) {
  destroy(waiting_);
  set(shape, true);
}

bool BoundingShape::reveal(cairo_region_t* shape) {
  destroy(waiting_);
  cairo_region_t* kept = cairo_region_copy(shape);
  if (shown_) cairo_region_intersect(kept, shown_);
  if (!shown_ || !cairo_region_equal(kept, shown_)) {
    set(kept, true);
  } else {
    cairo_region_destroy(kept);
  }
  if (cairo_region_equal(shape, shown_)) {
    cairo_region_destroy(shape);
    return false;
  }
  waiting_ = shape;
  return true;
}

void BoundingShape::frame_drawn(cairo_t* cr) {
  if (!waiting_) return;
  cairo_region_t* added = cairo_region_copy(waiting_);
  cairo_region_subtract(added, shown_);
  bool painted = area_painted(cr, added);
  cairo_region_destroy(added);
  if (!painted) return;
  cairo_region_t* shape = waiting_;
  waiting_ = nullptr;
  // Unflushed: GTK sends this frame right behind it, so the server shows
  // the new part painted. Flushed alone, the part would show black until then.
  set(shape, false);
}

void BoundingShape::set(cairo_region_t* shape, bool flush) {
  send_shape(window_, shape);
  if (flush) XFlush(GDK_WINDOW_XDISPLAY(window_));
  destroy(shown_);
  shown_ = shape;
}

}  // namespace velto
