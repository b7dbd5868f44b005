#include "shell/frame_bin.h"

#include <gtk/gtk.h>

#include <utility>

namespace {

struct VeltoFrameBin {
  GtkBin parent;
  velto::FrameWatch* watch;  // null: none
  cairo_surface_t* shown;    // the frame the window shows; null before the first
  cairo_surface_t* drawn;    // the frame being drawn, kept for the next
};

struct VeltoFrameBinClass {
  GtkBinClass parent_class;
};

G_DEFINE_TYPE(VeltoFrameBin, velto_frame_bin, GTK_TYPE_BIN)

VeltoFrameBin* self_of(gpointer widget) { return reinterpret_cast<VeltoFrameBin*>(widget); }

void drop(cairo_surface_t*& image) {
  if (image) cairo_surface_destroy(image);
  image = nullptr;
}

bool fits(cairo_surface_t* image, int width, int height, int scale) {
  double x_scale = 0, y_scale = 0;
  cairo_surface_get_device_scale(image, &x_scale, &y_scale);
  return cairo_image_surface_get_width(image) == width * scale && cairo_image_surface_get_height(image) == height * scale &&
         x_scale == scale;
}

// `image` at the size of the bin's allocation in physical pixels, kept from
// frame to frame while that size and scale stay; null when none can be made.
cairo_surface_t* image_for(cairo_surface_t*& image, int width, int height, int scale) {
  if (image && !fits(image, width, height, scale)) drop(image);
  if (!image) {
    image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
      drop(image);
      return nullptr;
    }
    cairo_surface_set_device_scale(image, scale, scale);
  }
  return image;
}

// The child's whole frame, whatever part of the window is being redrawn:
// the watch reads all of it.
void draw_child(GtkWidget* bin, GtkWidget* child, cairo_surface_t* image) {
  cairo_t* cr = cairo_create(image);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  gtk_container_propagate_draw(GTK_CONTAINER(bin), child, cr);
  cairo_destroy(cr);
  cairo_surface_flush(image);
}

gboolean draw(GtkWidget* widget, cairo_t* cr) {
  VeltoFrameBin* self = self_of(widget);
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
  GtkAllocation box;
  gtk_widget_get_allocation(widget, &box);
  const int scale = gtk_widget_get_scale_factor(widget);
  cairo_surface_t* image = self->watch && child && box.width > 0 && box.height > 0
                               ? image_for(self->drawn, box.width, box.height, scale)
                               : nullptr;
  if (!image) return GTK_WIDGET_CLASS(velto_frame_bin_parent_class)->draw(widget, cr);
  draw_child(widget, child, image);
  bool show = (*self->watch)({cairo_image_surface_get_data(image), cairo_image_surface_get_width(image),
                              cairo_image_surface_get_height(image), cairo_image_surface_get_stride(image),
                              box.x * scale, box.y * scale});
  // A frame passed over leaves the last one shown as it was, at its own size
  // too: the window's shape is still that frame's.
  if (show || !self->shown) std::swap(self->shown, self->drawn);
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, self->shown, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;
}

void finalize(GObject* object) {
  VeltoFrameBin* self = self_of(object);
  delete self->watch;
  drop(self->shown);
  drop(self->drawn);
  G_OBJECT_CLASS(velto_frame_bin_parent_class)->finalize(object);
}

void velto_frame_bin_class_init(VeltoFrameBinClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = finalize;
  GTK_WIDGET_CLASS(klass)->draw = draw;
}

void velto_frame_bin_init(VeltoFrameBin* self) {
  self->watch = nullptr;
  self->shown = nullptr;
  self->drawn = nullptr;
}

}  // namespace

namespace velto {

GtkWidget* frame_bin_new() { return GTK_WIDGET(g_object_new(velto_frame_bin_get_type(), nullptr)); }

void frame_bin_watch(GtkWidget* bin, FrameWatch watch) {
  VeltoFrameBin* self = self_of(bin);
  delete self->watch;
  self->watch = watch ? new FrameWatch(std::move(watch)) : nullptr;
  if (!self->watch) {
    drop(self->shown);
    drop(self->drawn);
  }
  gtk_widget_queue_draw(bin);
}

}  // namespace velto
