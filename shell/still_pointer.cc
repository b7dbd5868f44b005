#include "shell/still_pointer.h"

#include <gtk/gtk.h>

namespace velto {
namespace {

constexpr guint kReplayDelayMs = 100;

StillPointer* self_of(gpointer data) { return static_cast<StillPointer*>(data); }

gboolean on_draw(GtkWidget*, cairo_t*, gpointer data) {
  self_of(data)->painted();
  return FALSE;
}

gboolean on_crossing(GtkWidget*, GdkEventCrossing* event, gpointer data) {
  // A crossing into or out of a child window leaves the pointer over the view.
  if (event->detail != GDK_NOTIFY_INFERIOR) self_of(data)->crossed(event->type == GDK_ENTER_NOTIFY);
  return FALSE;
}

gboolean on_replay(gpointer data) {
  self_of(data)->replay();
  return G_SOURCE_REMOVE;
}

constexpr GdkModifierType kButtons = static_cast<GdkModifierType>(
    GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK);

// A motion of `pointer` to `x`, `y` in `window`, with the buttons and keys of `state`.
GdkEvent* motion_event(GdkWindow* window, GdkDevice* pointer, double x, double y, GdkModifierType state) {
  int origin_x = 0;
  int origin_y = 0;
  gdk_window_get_origin(window, &origin_x, &origin_y);
  GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
  event->motion.window = GDK_WINDOW(g_object_ref(window));
  event->motion.send_event = TRUE;
  event->motion.time = GDK_CURRENT_TIME;
  event->motion.x = x;
  event->motion.y = y;
  event->motion.x_root = origin_x + x;
  event->motion.y_root = origin_y + y;
  event->motion.state = state;
  gdk_event_set_device(event, pointer);
  gdk_event_set_source_device(event, pointer);
  return event;
}

}  // namespace

StillPointer::StillPointer(GtkWidget* view) : view_(view) {
  g_signal_connect(view, "draw", G_CALLBACK(on_draw), this);
  g_signal_connect(view, "enter-notify-event", G_CALLBACK(on_crossing), this);
  g_signal_connect(view, "leave-notify-event", G_CALLBACK(on_crossing), this);
}

StillPointer::~StillPointer() {
  g_signal_handlers_disconnect_by_data(view_, this);
  if (timer_) g_source_remove(timer_);
}

// WebKit gives the view a tooltip only while its text is not empty.
bool StillPointer::wants_replay() const {
  return inside_ && gtk_widget_get_mapped(view_) && gtk_widget_get_has_tooltip(view_);
}

void StillPointer::painted() {
  if (timer_ || !wants_replay()) return;
  timer_ = g_timeout_add(kReplayDelayMs, on_replay, this);
}

// Straight to the view, not through GTK's event handling: GTK's own tooltip
// timers must not take it for a move of the pointer.
void StillPointer::replay() {
  timer_ = 0;
  GdkWindow* window = gtk_widget_get_window(view_);
  if (!window || !wants_replay()) return;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
  double x = 0;
  double y = 0;
  GdkModifierType state = static_cast<GdkModifierType>(0);
  gdk_window_get_device_position_double(window, pointer, &x, &y, &state);
  if (state & kButtons) return;  // a press hides tooltips, and a drag moves anyway
  GdkEvent* event = motion_event(window, pointer, x, y, state);
  gtk_widget_event(view_, event);
  gdk_event_free(event);
}

}  // namespace velto
