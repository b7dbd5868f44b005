#include "shell/gtk_main_window.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "shell/bounding_shape.h"
#include "shell/frame_bin.h"
#include "shell/randr_monitors.h"

namespace velto {
namespace {

int logical(double physical, double scale) { return static_cast<int>(std::lround(physical / scale)); }

// WebKitGTK's GTK 3 view draws a frame from shared memory flipped top to
// bottom, filling its clip rectangle in flipped space: a redraw of part of
// the view fills the mirrored part, which the clip cuts away, and leaves
// that part transparent (black without a compositor) until the page's next
// frame. The server asks for such redraws whenever the shape shows more of
// the window (each step of an orb drag), so every redraw covers it all;
// without a compositor this also keeps the window's pixels all of the
// frame whose shape it takes.
void redraw_whole_window(GdkWindow* window, cairo_region_t* region) {
  cairo_rectangle_int_t whole = {0, 0, gdk_window_get_width(window), gdk_window_get_height(window)};
  cairo_region_union_rectangle(region, &whole);
}

}  // namespace

GtkMainWindow::GtkMainWindow(std::string label, GtkWindow* window, GtkWidget* frame, GtkWidget* content,
                             std::unique_ptr<ShapeClock> clock)
    : label_(std::move(label)), window_(window), frame_(frame), content_(content) {
  gtk_widget_realize(GTK_WIDGET(window_));
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_))) {
    xid_ = GDK_WINDOW_XID(gdk);
    gdk_window_set_invalidate_handler(gdk, redraw_whole_window);
    shape_ = std::make_unique<BoundingShape>(gdk, std::move(clock));
  }
  refresh_scale();
  apply_bounding_shape();  // nothing shows until the page has painted
}

GtkMainWindow::~GtkMainWindow() {
  frame_bin_watch(frame_, {});
  std::lock_guard<std::mutex> lock(x_mutex_);
  if (x_) XCloseDisplay(x_);
}

bool GtkMainWindow::is_visible() const { return gtk_widget_get_visible(GTK_WIDGET(window_)); }
void GtkMainWindow::show() { gtk_widget_show_all(GTK_WIDGET(window_)); }
void GtkMainWindow::hide() {
  gtk_widget_hide(GTK_WIDGET(window_));
  // Shown again, the window shows nothing of its last frame until it draws anew.
  if (shape_ && !composited()) shape_->show_nothing();
}
void GtkMainWindow::focus() { gtk_window_present(window_); }

std::optional<std::vector<Monitor>> GtkMainWindow::available_monitors() {
  auto monitors = read_randr_monitors(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), scale_);
  if (!monitors) return std::nullopt;
  std::vector<Monitor> list;
  for (const ListedMonitor& m : *monitors) list.push_back(m.monitor);
  return list;
}

std::optional<std::optional<Monitor>> GtkMainWindow::current_monitor() {
  auto monitors = read_randr_monitors(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), scale_);
  if (!monitors) return std::nullopt;
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(window_, &x, &y);
  gtk_window_get_size(window_, &width, &height);
  double scale = scale_;
  Rect area{static_cast<int32_t>(x * scale), static_cast<int32_t>(y * scale),
            static_cast<uint32_t>(std::max(1, width) * scale), static_cast<uint32_t>(std::max(1, height) * scale)};
  return monitor_for_area(*monitors, area);
}

std::optional<std::optional<Monitor>> GtkMainWindow::primary_monitor() {
  auto monitors = read_randr_monitors(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), scale_);
  if (!monitors) return std::nullopt;
  return velto::primary_monitor(*monitors);
}

bool GtkMainWindow::set_position(int32_t x, int32_t y) {
  gtk_window_move(window_, logical(x, scale_), logical(y, scale_));
  return true;
}

bool GtkMainWindow::set_size(uint32_t width, uint32_t height) {
  int w = std::max(1, logical(width, scale_)), h = std::max(1, logical(height, scale_));
  // The window is not resizable: GTK holds it at its own size request, as
  // its content (a fitted web view) asks for no more. Without a request of
  // its own GTK would also keep it at least at its default size (560 x 640)
  // and at the size it had when a configure event came in, which a move
  // onto a smaller monitor sends with the old size.
  gtk_widget_set_size_request(content_, w, h);
  gtk_widget_set_size_request(GTK_WIDGET(window_), w, h);
  gtk_window_resize(window_, w, h);
  return true;
}

void GtkMainWindow::apply_bounding_shape() {
  if (!shape_) return;
  if (composited()) {
    frame_bin_watch(frame_, {});
    shape_->show_whole();
    return;
  }
  shape_->show_nothing();
  BoundingShape* shape = shape_.get();
  frame_bin_watch(frame_, [shape](const DrawnFrame& drawn) { return shape->follow(drawn); });
}

bool GtkMainWindow::composited() const { return gdk_screen_is_composited(gtk_widget_get_screen(GTK_WIDGET(window_))); }

void GtkMainWindow::refresh_scale() { scale_ = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_))); }

bool GtkMainWindow::set_click_through(bool on) {
  // Every thread goes through the private connection and waits for the
  // server: the caller records the state as applied, so the window must
  // have it when this answers. A request queued to the main loop could land
  // after a later one from the main thread and leave the window in the
  // opposite state from the record.
  std::lock_guard<std::mutex> lock(x_mutex_);
  Display* display = private_display();
  if (!display || !xid_) return false;
  if (on) {
    XShapeCombineRectangles(display, xid_, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  } else {
    XShapeCombineMask(display, xid_, ShapeInput, 0, 0, None, ShapeSet);
  }
  XSync(display, False);
  return true;
}

Display* GtkMainWindow::private_display() {
  if (!x_) x_ = XOpenDisplay(nullptr);
  return x_;
}

std::optional<bool> GtkMainWindow::is_shown() {
  std::lock_guard<std::mutex> lock(x_mutex_);
  Display* display = private_display();
  XWindowAttributes attributes;
  if (!display || !xid_ || !XGetWindowAttributes(display, xid_, &attributes)) return std::nullopt;
  return attributes.map_state == IsViewable;
}

std::optional<double> GtkMainWindow::scale_factor() {
  double scale = scale_;
  if (!(scale > 0) || !std::isfinite(scale)) return std::nullopt;
  return scale;
}

std::optional<std::pair<int32_t, int32_t>> GtkMainWindow::outer_position() {
  std::lock_guard<std::mutex> lock(x_mutex_);
  Display* display = private_display();
  if (!display || !xid_) return std::nullopt;
  int x = 0, y = 0;
  Window child;
  if (!XTranslateCoordinates(display, xid_, DefaultRootWindow(display), 0, 0, &x, &y, &child)) return std::nullopt;
  return std::make_pair(x, y);
}

std::optional<std::pair<int32_t, int32_t>> GtkMainWindow::cursor_position() {
  std::lock_guard<std::mutex> lock(x_mutex_);
  Display* display = private_display();
  if (!display) return std::nullopt;
  Window root, child;
  int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
  unsigned mask = 0;
  if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &win_x, &win_y, &mask))
    return std::nullopt;
  return std::make_pair(root_x, root_y);
}

std::optional<std::vector<Monitor>> GtkMainWindow::monitors_any_thread() {
  std::lock_guard<std::mutex> lock(x_mutex_);
  auto monitors = read_randr_monitors(private_display(), scale_);
  if (!monitors) return std::nullopt;
  std::vector<Monitor> list;
  for (const ListedMonitor& m : *monitors) list.push_back(m.monitor);
  return list;
}

}  // namespace velto
