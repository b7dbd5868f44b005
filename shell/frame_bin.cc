#include "shell/frame_bin.h"

#include <gtk/gtk.h>

#include <utility>

namespace {

struct VeltoFrameBin {
  GtkBin parent;
  velto::FrameWatch* watch;  // null: none
  cairo_surface_t* image;    // null until a watched frame is drawn
};

struct VeltoFrameBinClass {
  GtkBinClass parent_class;
};

G_DEFINE_TYPE(VeltoFrameBin, velto_frame_bin, GTK_TYPE_BIN)

VeltoFrameBin* self_of(gpointer widget) { return reinterpret_cast<VeltoFrameBin*>(widget); }

void drop_image(VeltoFrameBin* self) {
  if (self->image) cairo_surface_destroy(self->image);
  self->image = nullptr;
}

bool fits(cairo_surface_t* image, int width, int height, int scale) {
  double x_scale = 0, y_scale = 0;
  cairo_surface_get_device_scale(image, &x_scale, &y_scale);
  return cairo_image_surface_get_width(image) == width * scale && cairo_image_surface_get_height(image) == height * scale &&
         x_scale == scale;
}

// The image at the size of the bin's allocation in physical pixels, kept from
// frame to frame while that size and scale stay; null when none can be made.
cairo_surface_t* image_for(VeltoFrameBin* self, int width, int height, int scale) {
  if (self->image && !fits(self->image, width, height, scale)) drop_image(self);
  if (!self->image) {
    self->image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
    if (cairo_surface_status(self->image) != CAIRO_STATUS_SUCCESS) {
      drop_image(self);
      return nullptr;
    }
    cairo_surface_set_device_scale(self->image, scale, scale);
  }
  return self->image;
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
  cairo_surface_t* image =
      self->watch && child && box.width > 0 && box.height > 0 ? image_for(self, box.width, box.height, scale) : nullptr;
  if (!image) return GTK_WIDGET_CLASS(velto_frame_bin_parent_class)->draw(widget, cr);
  draw_child(widget, child, image);
  (*self->watch)({cairo_image_surface_get_data(image), cairo_image_surface_get_width(image),
                  cairo_image_surface_get_height(image), cairo_image_surface_get_stride(image), box.x * scale,
                  box.y * scale});
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;
}

void finalize(GObject* object) {
  VeltoFrameBin* self = self_of(object);
  delete self->watch;
  drop_image(self);
  G_OBJECT_CLASS(velto_frame_bin_parent_class)->finalize(object);
}

void velto_frame_bin_class_init(VeltoFrameBinClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = finalize;
  GTK_WIDGET_CLASS(klass)->draw = draw;
}

void velto_frame_bin_init(VeltoFrameBin* self) {
  self->watch = nullptr;
  self->image = nullptr;
}

}  // namespace

namespace velto {

GtkWidget* frame_bin_new() { return GTK_WIDGET(g_object_new(velto_frame_bin_get_type(), nullptr)); }

void frame_bin_watch(GtkWidget* bin, FrameWatch watch) {
  VeltoFrameBin* self = self_of(bin);
  delete self->watch;
  self->watch = watch ? new FrameWatch(std::move(watch)) : nullptr;
  if (!self->watch) drop_image(self);
  gtk_widget_queue_draw(bin);
}

}  // namespace velto
