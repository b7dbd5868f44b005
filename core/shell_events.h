// The program's handlers for what the shell reports outside the page's
// calls: a second start and window events.
#ifndef VELTO_CORE_SHELL_EVENTS_H_
#define VELTO_CORE_SHELL_EVENTS_H_

#include "core/app_handle.h"
#include "shell/desktop_shell.h"
#include "shell/shell_port.h"

namespace velto {

// A second start brings window "main" forward; its arguments are ignored.
void handle_second_instance(AppHandle& app, ShellPort& shell);

// A change of the window's scale factor tells the page to lay out again.
void handle_window_event(ShellPort& shell, const WindowEvent& event);

// Shows and focuses window "main" and tells the page it was placed again.
void show_main_window(AppHandle& app, ShellPort& shell);

}  // namespace velto

#endif  // VELTO_CORE_SHELL_EVENTS_H_
