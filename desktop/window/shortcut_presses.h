// Tells a new press of the shortcut from the repeats of one still held. The
// server repeats a held key as presses only (detectable auto-repeat), so a
// press counts once until the key is seen going up. A release can miss us:
// when another grab (a menu's, a drag's) takes the keyboard while the keys
// are down, the release goes there. The end or hand-over of the grab that
// brought the press therefore counts as the release.
#ifndef VELTO_DESKTOP_WINDOW_SHORTCUT_PRESSES_H_
#define VELTO_DESKTOP_WINDOW_SHORTCUT_PRESSES_H_

namespace velto {

class ShortcutPresses {
 public:
  // True when this press acts; false for a repeat of the held key.
  bool press();
  // The key went up, or the grab that brought its presses ended or passed
  // to another window.
  void release();

 private:
  bool held_ = false;
};

}  // namespace velto

#endif  // VELTO_DESKTOP_WINDOW_SHORTCUT_PRESSES_H_
