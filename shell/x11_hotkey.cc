#include "shell/x11_hotkey.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace velto {
namespace {

constexpr unsigned kModifiers = ControlMask | Mod1Mask;

Display* x_display() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

unsigned find_numlock_mask(Display* display) {
  unsigned mask = 0;
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map) return 0;
  KeyCode numlock = XKeysymToKeycode(display, XK_Num_Lock);
  for (int mod = 0; mod < 8; ++mod)
    for (int k = 0; k < map->max_keypermod; ++k)
      if (numlock != 0 && map->modifiermap[mod * map->max_keypermod + k] == numlock) mask = 1u << mod;
  XFreeModifiermap(map);
  return mask;
}

GdkFilterReturn filter_event(GdkXEvent* native, GdkEvent*, gpointer data) {
  auto* event = static_cast<XEvent*>(native);
  auto* hotkey = static_cast<X11Hotkey*>(data);
  if (event->type == FocusOut) hotkey->handle_focus_out(event->xfocus.mode);
  if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
  return hotkey->handle_key(event->type, event->xkey.keycode, event->xkey.state) ? GDK_FILTER_REMOVE
                                                                                 : GDK_FILTER_CONTINUE;
}

// The key that gives R in the keyboard's first group, as GDK's keymap has it now.
unsigned key_for_r() {
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  unsigned keycode = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), GDK_KEY_r, &keys,
                                        &count)) {
    for (gint i = 0; i < count && !keycode; ++i)
      if (keys[i].group == 0 && keys[i].level == 0) keycode = keys[i].keycode;
    if (!keycode && count > 0) keycode = keys[0].keycode;
  }
  g_free(keys);
  return keycode ? keycode : XKeysymToKeycode(x_display(), XK_r);
}

void on_keys_changed(GdkKeymap*, gpointer data) { static_cast<X11Hotkey*>(data)->remap(); }

// The server tells the grab's window, here the root, when a keyboard grab
// on it ends or passes to another window, by focus events; keep what else
// the program listens to on the root.
void watch_root_focus(Display* display) {
  Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, root, &attributes)) return;
  XSelectInput(display, root, attributes.your_event_mask | FocusChangeMask);
}

}  // namespace

X11Hotkey::X11Hotkey(std::function<void()> on_press) : on_press_(std::move(on_press)) {
  Display* display = x_display();
  keycode_ = key_for_r();
  numlock_mask_ = find_numlock_mask(display);
  // Held keys then repeat as presses only, which handle_key drops.
  XkbSetDetectableAutoRepeat(display, True, nullptr);
  watch_root_focus(display);
  gdk_window_add_filter(gdk_get_default_root_window(), filter_event, this);
  keys_changed_ = g_signal_connect(gdk_keymap_get_for_display(gdk_display_get_default()), "keys-changed",
                                   G_CALLBACK(on_keys_changed), this);
}

X11Hotkey::~X11Hotkey() {
  g_signal_handler_disconnect(gdk_keymap_get_for_display(gdk_display_get_default()), keys_changed_);
  gdk_window_remove_filter(gdk_get_default_root_window(), filter_event, this);
  if (registered_) unregister_shortcut();
}

void X11Hotkey::remap() {
  unsigned keycode = key_for_r();
  unsigned numlock = find_numlock_mask(x_display());
  if (keycode == keycode_ && numlock == numlock_mask_) return;
  bool was_registered = registered_;
  if (was_registered) unregister_shortcut();
  keycode_ = keycode;
  numlock_mask_ = numlock;
  // The grab follows the key; should another program hold the new one, the
  // shortcut stays off as after a refused registration.
  if (was_registered) register_shortcut();
}

void X11Hotkey::grab_all(bool grab) {
  Display* display = x_display();
  Window root = DefaultRootWindow(display);
  for (unsigned extra : {0u, unsigned(LockMask), numlock_mask_, numlock_mask_ | LockMask}) {
    if (grab) XGrabKey(display, keycode_, kModifiers | extra, root, False, GrabModeAsync, GrabModeAsync);
    else XUngrabKey(display, keycode_, kModifiers | extra, root);
  }
}

bool X11Hotkey::register_shortcut() {
  if (registered_) return true;
  GdkDisplay* gdk = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gdk);
  grab_all(true);
  XSync(x_display(), False);
  if (gdk_x11_display_error_trap_pop(gdk) != 0) {
    // Undo the variants that did succeed before another client's grab.
    gdk_x11_display_error_trap_push(gdk);
    grab_all(false);
    XSync(x_display(), False);
    gdk_x11_display_error_trap_pop_ignored(gdk);
    return false;
  }
  registered_ = true;
  return true;
}

bool X11Hotkey::unregister_shortcut() {
  if (!registered_) return true;
  GdkDisplay* gdk = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gdk);
  grab_all(false);
  XSync(x_display(), False);
  gdk_x11_display_error_trap_pop_ignored(gdk);
  registered_ = false;
  presses_.release();
  return true;
}

bool X11Hotkey::handle_key(int type, unsigned keycode, unsigned state) {
  if (!registered_ || keycode != keycode_) return false;
  if ((state & ~(LockMask | numlock_mask_)) != kModifiers && type == KeyPress) return false;
  if (type == KeyRelease) {
    presses_.release();
    return true;
  }
  if (presses_.press() && on_press_) on_press_();
  return true;
}

void X11Hotkey::handle_focus_out(int mode) {
  // Grab and Ungrab mark a grab's start, end or hand-over (a menu taking
  // the keyboard while the keys are down); the key's release may then go
  // elsewhere. Focus moves while our grab lasts come as WhileGrabbed.
  if (mode == NotifyGrab || mode == NotifyUngrab) presses_.release();
}

}  // namespace velto
