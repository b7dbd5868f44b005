// Reads a rectangle of the X screen for the capture command, on the
// calling (blocking) thread with a connection of its own.
#ifndef VELTO_SHELL_X11_SCREEN_READER_H_
#define VELTO_SHELL_X11_SCREEN_READER_H_

#include "desktop/window/capture.h"

namespace velto {

// One capture at a time: a large XGetImage holds the server while it copies.
ScreenReader x11_screen_reader();

}  // namespace velto

#endif  // VELTO_SHELL_X11_SCREEN_READER_H_
