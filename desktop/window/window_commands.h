// The rows of the window commands: hide, next display, reset, hit regions
// and screen capture.
#ifndef VELTO_DESKTOP_WINDOW_WINDOW_COMMANDS_H_
#define VELTO_DESKTOP_WINDOW_WINDOW_COMMANDS_H_

#include "core/dispatcher.h"
#include "desktop/window/capture.h"

namespace velto {

void add_window_commands(CommandTable& table, ScreenReader read_screen);

}  // namespace velto

#endif  // VELTO_DESKTOP_WINDOW_WINDOW_COMMANDS_H_
