#include "shell/fitted_web_view.h"

#include <webkit2/webkit2.h>

namespace velto {

struct FittedWebView {
  WebKitWebView parent;
};

struct FittedWebViewClass {
  WebKitWebViewClass parent_class;
};

G_DEFINE_TYPE(FittedWebView, fitted_web_view, WEBKIT_TYPE_WEB_VIEW)

namespace {

// GTK raises both figures to the size request afterwards.
void preferred_width(GtkWidget* widget, int* minimum, int* natural) {
  GTK_WIDGET_CLASS(fitted_web_view_parent_class)->get_preferred_width(widget, minimum, natural);
  *natural = *minimum;
}

void preferred_height(GtkWidget* widget, int* minimum, int* natural) {
  GTK_WIDGET_CLASS(fitted_web_view_parent_class)->get_preferred_height(widget, minimum, natural);
  *natural = *minimum;
}

}  // namespace

static void fitted_web_view_class_init(FittedWebViewClass* type) {
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(type);
  widget->get_preferred_width = preferred_width;
  widget->get_preferred_height = preferred_height;
}

static void fitted_web_view_init(FittedWebView*) {}

}  // namespace velto
