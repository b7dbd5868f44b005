// Keeps window "main" covering one whole monitor: at start, on show, on
// reset, on layout and scale changes, and on "next display".
#ifndef VELTO_DESKTOP_WINDOW_PLACEMENT_H_
#define VELTO_DESKTOP_WINDOW_PLACEMENT_H_

#include <optional>
#include <string>

#include "core/result.h"

namespace velto {

class AppHandle;
class ShellWindow;

inline constexpr const char* kLayoutChangedEvent = "velto-layout-changed";

// The current monitor, else the primary one; nothing when neither is
// known. Answers the shell's error text when a query or request fails.
std::optional<std::string> place_on_current_monitor(ShellWindow& window);

// Re-places window "main" (failures ignored), shows and focuses it when
// `reset`, and tells the page. Nothing at all without the window.
void reset_position(const AppHandle& app, bool reset);
void show_main_window(const AppHandle& app);
void hide_app(const AppHandle& app);

// Moves to the monitor after the current one, remembers its name, tells
// the page and shows the window.
Status next_display(const AppHandle& app);

// Start-up: moves onto the monitor whose name was stored last time.
void restore_preferred_monitor(const AppHandle& app);

// A change of the window's scale factor: the page re-fits its layout.
void handle_scale_factor_changed(const AppHandle& app);

// Ctrl+Alt+R: a press hides a visible window and shows any other.
void handle_shortcut_press(const AppHandle& app);

}  // namespace velto

#endif  // VELTO_DESKTOP_WINDOW_PLACEMENT_H_
