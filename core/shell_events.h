// The program's handlers for what the shell reports outside the page's
// calls: a second start, window events and the global shortcut.
#ifndef VELTO_CORE_SHELL_EVENTS_H_
#define VELTO_CORE_SHELL_EVENTS_H_

#include "core/app_handle.h"
#include "shell/desktop_shell.h"

namespace velto {

// A second start brings window "main" forward; its arguments are ignored.
void handle_second_instance(const AppHandle& app);

// A change of the window's scale factor tells the page to lay out again.
void handle_window_event(const AppHandle& app, const WindowEvent& event);

}  // namespace velto

#endif  // VELTO_CORE_SHELL_EVENTS_H_
