// What the native side uses of the desktop shell, without GTK: events to
// the page, the exit request, the main thread, window "main", the task
// runtime and the desktop facilities (shortcut, start at login, folder
// picker). The GTK shell implements it; tests use doubles.
#ifndef VELTO_CORE_SHELL_PORT_H_
#define VELTO_CORE_SHELL_PORT_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/rect.h"

namespace velto {

class TaskRuntime;

// One connected monitor, in physical pixels of the virtual desktop.
struct Monitor {
  std::optional<std::string> name;
  Rect bounds;
  Rect work_area;
  double scale = 1.0;
  bool operator==(const Monitor&) const = default;
};

// A window of the shell. Main thread only. Queries answer nothing when
// they fail; requests answer false when refused.
class ShellWindow {
 public:
  virtual ~ShellWindow() = default;
  virtual const std::string& label() const = 0;
  virtual bool is_visible() const = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void focus() = 0;
  // An empty inner optional: no such monitor.
  virtual std::optional<std::optional<Monitor>> current_monitor() = 0;
  virtual std::optional<std::optional<Monitor>> primary_monitor() = 0;
  virtual std::optional<std::vector<Monitor>> available_monitors() = 0;
  // Physical pixels.
  virtual bool set_position(int32_t x, int32_t y) = 0;
  virtual bool set_size(uint32_t width, uint32_t height) = 0;
};

// Window "main" as the cursor-watch thread sees it; any thread.
class ClickThroughWindow {
 public:
  virtual ~ClickThroughWindow() = default;
  virtual std::optional<bool> is_shown() = 0;
  virtual std::optional<double> scale_factor() = 0;
  virtual std::optional<std::pair<int32_t, int32_t>> outer_position() = 0;   // physical pixels
  virtual std::optional<std::pair<int32_t, int32_t>> cursor_position() = 0;  // physical pixels
  // On: mouse input passes through the window. False when refused.
  virtual bool set_click_through(bool on) = 0;
};

class GlobalShortcutService {
 public:
  virtual ~GlobalShortcutService() = default;
  // Ctrl+Alt+R, the program's one shortcut. False: another program holds it.
  virtual bool register_shortcut() = 0;
  // Succeeds also when the key was not held.
  virtual bool unregister_shortcut() = 0;
};

class StartupService {
 public:
  virtual ~StartupService() = default;
  virtual std::optional<bool> is_enabled() = 0;
  virtual bool enable() = 0;
  virtual bool disable() = 0;
};

struct FolderChoice {
  enum class Kind { kCancelled, kPath, kUri };
  Kind kind = Kind::kCancelled;
  std::string value;  // a local path or a URI, by kind
};

class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  // From a blocking thread: waits until the user chose or cancelled.
  // Throws when the dialog cannot run at all.
  virtual FolderChoice pick_folder(const std::string& title, const std::optional<std::string>& start) = 0;
};

struct TrayItem {
  std::string id;
  std::string text;
};

struct TrayBuild {
  std::optional<std::string> menu_error;  // the menu could not be made
  bool icon_available = true;  // false: no tray takes it now (it is kept for later)
};

class ShellPort {
 public:
  virtual ~ShellPort() = default;
  // Sends a named event to every listener of the page; any thread. An event
  // that cannot be delivered is dropped.
  virtual void emit(std::string_view event, nlohmann::ordered_json payload) = 0;
  // Leaves the event loop; the process then ends with `code`. Any thread.
  virtual void request_exit(int code) = 0;
  // Runs `step` on the main thread, after the current handler. Any thread.
  virtual void run_on_main(std::function<void()> step) = 0;
  // The window with this label, or null. Main thread only.
  virtual ShellWindow* window(std::string_view label) = 0;
  virtual TaskRuntime& tasks() = 0;

  // Window "main" for the cursor-watch thread; null when it does not exist.
  virtual ClickThroughWindow* click_through_window() = 0;
  // Window "main"'s monitor list for the display-layout thread: nothing
  // when the query failed, an empty outer optional when the window is gone.
  virtual std::optional<std::optional<std::vector<Monitor>>> watch_monitors() = 0;

  virtual GlobalShortcutService& shortcut() = 0;
  virtual StartupService& startup() = 0;
  virtual FolderPicker& folder_picker() = 0;

  // The tray icon with its menu; main thread, once.
  virtual TrayBuild create_tray(const std::vector<TrayItem>& items, const std::string& tooltip) = 0;
};

}  // namespace velto

#endif  // VELTO_CORE_SHELL_PORT_H_
