// What the desktop shell offers the core and desktop code: window "main",
// events to the page, the global shortcut, start at login, the folder
// picker and the exit request. The shell implements these over GTK and X11;
// tests use fakes.
#ifndef VELTO_CORE_SHELL_SERVICES_H_
#define VELTO_CORE_SHELL_SERVICES_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velto {

struct Rect {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const Rect&) const = default;
};

// One connected monitor, in physical pixels of the virtual desktop.
struct Monitor {
  std::optional<std::string> name;
  Rect bounds;
  Rect work_area;
  double scale = 1.0;
  bool operator==(const Monitor&) const = default;
};

// Window "main". Queries answer nothing when they fail; requests answer
// false when refused.
class MainWindow {
 public:
  virtual ~MainWindow() = default;
  // nullopt: the query failed; an empty inner optional: no such monitor.
  virtual std::optional<std::optional<Monitor>> current_monitor() = 0;
  virtual std::optional<std::optional<Monitor>> primary_monitor() = 0;
  virtual std::optional<std::vector<Monitor>> available_monitors() = 0;
  virtual bool set_position(int32_t x, int32_t y) = 0;
  virtual bool set_size(uint32_t width, uint32_t height) = 0;
  virtual bool show() = 0;
  virtual bool hide() = 0;
  virtual bool focus() = 0;
  virtual std::optional<bool> is_visible() = 0;
};

class GlobalShortcutService {
 public:
  virtual ~GlobalShortcutService() = default;
  // Ctrl+Alt+R, the program's one shortcut. False: another program holds it.
  virtual bool register_shortcut() = 0;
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
  // Blocks the calling (non-main) thread until the user chose or cancelled.
  // Throws when the dialog cannot run at all.
  virtual FolderChoice pick_folder(const std::string& title, const std::optional<std::string>& start) = 0;
};

class ShellServices {
 public:
  virtual ~ShellServices() = default;
  // Null when window "main" does not exist. Main thread only.
  virtual MainWindow* main_window() = 0;
  // Sends an event to every listener of the page; false when it could not.
  virtual bool emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
  virtual GlobalShortcutService& shortcut() = 0;
  virtual StartupService& startup() = 0;
  virtual FolderPicker& folder_picker() = 0;
  // Leaves the event loop and ends the process with `code`.
  virtual void request_exit(int code) = 0;
  // Runs `task` on the main thread soon; false when it cannot be posted.
  virtual bool post_to_main(std::function<void()> task) = 0;
};

}  // namespace velto

#endif  // VELTO_CORE_SHELL_SERVICES_H_
