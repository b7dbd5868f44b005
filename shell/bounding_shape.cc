#include "shell/bounding_shape.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <climits>

namespace velto {
namespace {

short to_short(int32_t v) { return static_cast<short>(std::clamp<int32_t>(v, SHRT_MIN, SHRT_MAX)); }
unsigned short to_ushort(uint32_t v) { return static_cast<unsigned short>(std::min<uint32_t>(v, USHRT_MAX)); }

// GDK 3 keeps a toplevel's bounding shape to itself and never sends it to
// the server, so the shape goes through the SHAPE extension here. Nullopt:
// no shape (the whole window).
void send_shape(GdkWindow* gdk, const std::optional<std::vector<Rect>>& shape) {
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  Window xid = GDK_WINDOW_XID(gdk);
  if (!shape) {
    XShapeCombineMask(display, xid, ShapeBounding, 0, 0, None, ShapeSet);
    return;
  }
  std::vector<XRectangle> rects;
  rects.reserve(shape->size());
  for (const Rect& r : *shape)
    rects.push_back({to_short(r.x), to_short(r.y), to_ushort(r.width), to_ushort(r.height)});
  XShapeCombineRectangles(display, xid, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()), ShapeSet,
                          YXBanded);
}

// A reparenting window manager shows the window inside a frame of its own,
// which it shapes like the window once it hears of the window's new shape:
// until then the frame's old shape cuts what the new one adds (most of a
// moving orb). So the frame takes the shape in the same breath; the
// manager's own update later sets it the same. Without a shape (a
// compositor runs) nothing is cut, and the manager alone sees to its frame.
struct Frame {
  Window window = None;
  int x = 0;  // the window's place in it
  int y = 0;
};

// Asked before the shape goes out: a round trip sends what waits, and the
// shape must go no earlier than the frame it belongs to.
std::optional<Frame> frame_of(Display* display, Window xid) {
  Window root = None, parent = None, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, xid, &root, &parent, &children, &count)) return std::nullopt;
  if (children) XFree(children);
  if (parent == None || parent == root) return std::nullopt;
  Frame frame{parent};
  Window child = None;
  if (!XTranslateCoordinates(display, xid, parent, 0, 0, &frame.x, &frame.y, &child)) return std::nullopt;
  return frame;
}

}  // namespace

void BoundingShape::show_whole() {
  clock_->cancel_wake();
  set(std::nullopt, true);
}

void BoundingShape::show_nothing() {
  clock_->cancel_wake();
  set(std::vector<Rect>(), true);
}

BoundingShape::~BoundingShape() {
  if (frame_clock_) g_signal_handler_disconnect(frame_clock_, after_paint_);
  release_server();
}

bool BoundingShape::follow(const DrawnFrame& frame) {
  std::vector<Rect> shape =
      painted_shape(frame.pixels, frame.width, frame.height, frame.stride, frame.left, frame.top);
  const long long now = clock_->now_us();
  if (shape.empty() && shown_ && !shown_->empty() && now < painted_at_ + kBlankPassedOverUs) {
    // No frame may follow it: the window draws itself anew once the moment is over.
    clock_->wake_at(painted_at_ + kBlankPassedOverUs, [this] { gdk_window_invalidate_rect(window_, nullptr, TRUE); });
    return false;
  }
  clock_->cancel_wake();
  if (!shape.empty()) painted_at_ = now;
  if (known_ && shape == shown_) return true;
  // GTK sends the frame right behind the shape. The server shows the two
  // as one only when it serves no other client between them, which on a
  // busy machine it may: another client's screenshot would then see the
  // new shape over the old frame.
  hold_server_until_painted();
  set(std::move(shape), false);
  return true;
}

void BoundingShape::set(std::optional<std::vector<Rect>> shape, bool flush) {
  if (known_ && shape == shown_) return;
  Display* display = GDK_WINDOW_XDISPLAY(window_);
  // The frame is the manager's and may go at any time: its errors are not ours.
  gdk_x11_display_error_trap_push(gdk_window_get_display(window_));
  std::optional<Frame> frame = shape ? frame_of(display, GDK_WINDOW_XID(window_)) : std::nullopt;
  send_shape(window_, shape);
  if (frame)
    XShapeCombineShape(display, frame->window, ShapeBounding, frame->x, frame->y, GDK_WINDOW_XID(window_), ShapeBounding,
                       ShapeSet);
  gdk_x11_display_error_trap_pop_ignored(gdk_window_get_display(window_));
  if (flush) XFlush(display);
  known_ = true;
  shown_ = std::move(shape);
}

void BoundingShape::hold_server_until_painted() {
  if (holding_) return;
  GdkFrameClock* clock = gdk_window_get_frame_clock(window_);
  if (clock != frame_clock_) {
    if (frame_clock_) g_signal_handler_disconnect(frame_clock_, after_paint_);
    frame_clock_ = clock;
    // The frame clock's last phase: GTK has queued the frame by then.
    if (frame_clock_) {
      after_paint_ = g_signal_connect_swapped(frame_clock_, "after-paint", G_CALLBACK(+[](BoundingShape* self) {
        self->release_server();
      }), this);
    }
  }
  XGrabServer(GDK_WINDOW_XDISPLAY(window_));
  holding_ = true;
  // A frame drawn outside the frame clock lets the server go once it is done.
  idle_release_ = g_idle_add_full(G_PRIORITY_HIGH, +[](gpointer self) {
    static_cast<BoundingShape*>(self)->idle_release_ = 0;
    static_cast<BoundingShape*>(self)->release_server();
    return G_SOURCE_REMOVE;
  }, this, nullptr);
}

void BoundingShape::release_server() {
  if (idle_release_) g_source_remove(idle_release_);
  idle_release_ = 0;
  if (!holding_) return;
  holding_ = false;
  XUngrabServer(GDK_WINDOW_XDISPLAY(window_));
  XFlush(GDK_WINDOW_XDISPLAY(window_));
}

}  // namespace velto
