// Ctrl+Alt+R for the whole desktop: a key grab on the root window with the
// CapsLock/NumLock variants. Presses reach `on_press` on the main thread;
// a key held down fires once, and a release lost to another grab does not
// swallow the next press.
#ifndef VELTO_SHELL_X11_HOTKEY_H_
#define VELTO_SHELL_X11_HOTKEY_H_

#include <functional>

#include "core/shell_port.h"
#include "desktop/window/shortcut_presses.h"

namespace velto {

class X11Hotkey : public GlobalShortcutService {
 public:
  explicit X11Hotkey(std::function<void()> on_press);
  ~X11Hotkey() override;

  // False when another client holds the key (BadAccess).
  bool register_shortcut() override;
  // Succeeds also when the key was not held.
  bool unregister_shortcut() override;

  // For the event filter.
  bool handle_key(int type, unsigned keycode, unsigned state);
  // The root window lost the keyboard focus; `mode` is the event's.
  void handle_focus_out(int mode);
  // The keyboard mapping changed: R (or NumLock) may sit on another key.
  void remap();

 private:
  void grab_all(bool grab);

  std::function<void()> on_press_;
  bool registered_ = false;
  ShortcutPresses presses_;
  unsigned keycode_ = 0;
  unsigned numlock_mask_ = 0;
  unsigned long keys_changed_ = 0;
};

}  // namespace velto

#endif  // VELTO_SHELL_X11_HOTKEY_H_
