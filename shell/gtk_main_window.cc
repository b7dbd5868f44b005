#include "shell/gtk_main_window.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "shell/bounding_shape.h"
#include "shell/randr_monitors.h"

namespace velto {
namespace {

int logical(double physical, double scale) { return static_cast<int>(std::lround(physical / scale)); }

// A region as horizontal bands, one per CSS pixel row, so circles and
// rounded corners keep their shape in the window's bounding shape.
void add_region(cairo_region_t* shape, const HitRegion& r) {
  if (!(r.width > 0 && r.height > 0)) return;
  double hx = r.width / 2, hy = r.height / 2, cx = r.left + hx, cy = r.top + hy;
  double radius = r.kind == "circle" ? 0 : std::max(std::min({r.radius, hx, hy}), 0.0);
  for (int y = static_cast<int>(std::floor(r.top)); y < static_cast<int>(std::ceil(r.top + r.height)); ++y) {
    double dy = std::abs(y + 0.5 - cy);
    double half;
    if (r.kind == "circle") {
      double t = 1 - (dy / hy) * (dy / hy);
      if (t <= 0) continue;
      half = hx * std::sqrt(t);
    } else {
      double into_corner = dy - (hy - radius);
      half = into_corner <= 0 ? hx : hx - radius + std::sqrt(std::max(0.0, radius * radius - into_corner * into_corner));
    }
    cairo_rectangle_int_t band = {static_cast<int>(std::floor(cx - half)), y,
                                  static_cast<int>(std::ceil(2 * half)) + 1, 1};
    cairo_region_union_rectangle(shape, &band);
  }
}

// The orb drag's region over the whole window, which only takes the mouse:
// a sharp-cornered rectangle, unlike every surface of the page.
bool catches_whole_window(const HitRegion& r, int width, int height) {
  return r.kind != "circle" && !(r.radius > 0) && r.left <= 0 && r.top <= 0 && r.left + r.width >= width &&
         r.top + r.height >= height;
}

// WebKitGTK's GTK 3 view draws a frame from shared memory flipped top to
// bottom, filling its clip rectangle in flipped space: a redraw of part of
// the view fills the mirrored part, which the clip cuts away, and leaves
// that part transparent (black without a compositor) until the page's next
// frame. The server asks for such redraws whenever the shape shows more of
// the window (each step of an orb drag), so every redraw covers it all.
void redraw_whole_window(GdkWindow* window, cairo_region_t* region) {
  cairo_rectangle_int_t whole = {0, 0, gdk_window_get_width(window), gdk_window_get_height(window)};
  cairo_region_union_rectangle(region, &whole);
}

gboolean frame_drawn(GtkWidget*, cairo_t* cr, gpointer shape) {
  static_cast<BoundingShape*>(shape)->frame_drawn(cr);
  return FALSE;
}

}  // namespace

GtkMainWindow::GtkMainWindow(std::string label, GtkWindow* window, GtkWidget* content)
    : label_(std::move(label)), window_(window), content_(content) {
  gtk_widget_realize(GTK_WIDGET(window_));
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_))) {
    xid_ = GDK_WINDOW_XID(gdk);
    gdk_window_set_invalidate_handler(gdk, redraw_whole_window);
    shape_ = std::make_unique<BoundingShape>(gdk);
    g_signal_connect_after(window_, "draw", G_CALLBACK(frame_drawn), shape_.get());
  }
  refresh_scale();
  apply_bounding_shape();  // no regions yet: nothing shows until the page sends its own
}

GtkMainWindow::~GtkMainWindow() {
  if (shape_) g_signal_handlers_disconnect_by_data(window_, shape_.get());
  std::lock_guard<std::mutex> lock(x_mutex_);
  if (x_) XCloseDisplay(x_);
}

bool GtkMainWindow::is_visible() const { return gtk_widget_get_visible(GTK_WIDGET(window_)); }
void GtkMainWindow::show() { gtk_widget_show_all(GTK_WIDGET(window_)); }
void GtkMainWindow::hide() { gtk_widget_hide(GTK_WIDGET(window_)); }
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

void GtkMainWindow::set_interactive_regions(const std::vector<HitRegion>& regions) {
  // While the orb is dragged the page puts a region over the whole window
  // before its surfaces, so that the window takes every mouse event; without
  // a compositor that region as the visible shape would paint the whole
  // monitor black, so only the surfaces, the moving orb among them, are shown.
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  regions_.clear();
  for (const HitRegion& region : regions)
    if (!catches_whole_window(region, width, height)) regions_.push_back(region);
  if (!shape_ || composited()) {
    apply_bounding_shape();
    return;
  }
  // The frame the window holds may have painted it already.
  if (shape_->reveal(regions_shape())) gtk_widget_queue_draw(GTK_WIDGET(window_));
}

void GtkMainWindow::apply_bounding_shape() {
  if (!shape_) return;
  if (composited()) {
    shape_->show_whole();
  } else {
    shape_->show(regions_shape());
  }
}

bool GtkMainWindow::composited() const { return gdk_screen_is_composited(gtk_widget_get_screen(GTK_WIDGET(window_))); }

cairo_region_t* GtkMainWindow::regions_shape() const {
  cairo_region_t* shape = cairo_region_create();
  for (const HitRegion& region : regions_) add_region(shape, region);
  return shape;
}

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
