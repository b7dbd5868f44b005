#include "desktop/window/shortcut_presses.h"

namespace velto {

bool ShortcutPresses::press() {
  if (held_) return false;
  held_ = true;
  return true;
}

void ShortcutPresses::release() { held_ = false; }

}  // namespace velto
