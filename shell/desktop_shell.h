// Our desktop shell over GTK 3 and WebKitGTK: the event loop, window
// "main" with the page served from the embedded files, the page transport
// and the exit. This header stays free of GTK; the shell is the only place
// that includes it.
#ifndef VELTO_SHELL_DESKTOP_SHELL_H_
#define VELTO_SHELL_DESKTOP_SHELL_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/app_context.h"
#include "core/command_call.h"
#include "shell/page_bridge.h"
#include "core/shell_port.h"
#include "shell/task_runtime.h"

namespace velto {

struct WindowEvent {
  enum class Kind { kScaleFactorChanged };
  std::string label;
  Kind kind;
};

// Something the program adds to the shell; initialised in order when the
// shell is built. An error text makes start-up fail.
class ShellFacility {
 public:
  virtual ~ShellFacility() = default;
  virtual std::optional<std::string> initialise() = 0;
};

class DesktopShell : public ShellPort {
 public:
  struct Hooks {
    // Runs once when the loop is first ready, after window "main" exists.
    // An error text ends start-up (exit code 101).
    std::function<std::optional<std::string>()> setup;
    std::function<void(const WindowEvent&)> window_event;
    // Every message of the page's transport.
    std::function<void(std::string_view message, const Caller&, std::shared_ptr<Responder>)> page_message;
    // A press of Ctrl+Alt+R while it is registered; main thread.
    std::function<void()> shortcut_pressed;
    // The tray: a chosen menu item's id; a left click on the icon.
    std::function<void(std::string_view id)> tray_menu;
    std::function<void()> tray_icon_click;
  };

  // Creates the event loop and the shell's page facilities (web context,
  // page scheme, injected interface, message handler). Nothing, with
  // `error` set, when one of them fails. `display_missing` tells why.
  static std::unique_ptr<DesktopShell> create(const config::AppContext& context, std::string* error,
                                              bool* display_missing);
  ~DesktopShell() override;

  void set_hooks(Hooks hooks);

  // Runs the loop: creates window "main", calls the setup step, then loads
  // the page and serves it until an exit is requested, then ends the
  // process with its code.
  [[noreturn]] void run();

  // ShellPort
  void emit(std::string_view event, nlohmann::ordered_json payload) override;
  void request_exit(int code) override;
  void run_on_main(std::function<void()> step) override;
  ShellWindow* window(std::string_view label) override;
  TaskRuntime& tasks() override { return tasks_; }
  ClickThroughWindow* click_through_window() override;
  std::optional<std::optional<std::vector<Monitor>>> watch_monitors() override;
  GlobalShortcutService& shortcut() override;
  StartupService& startup() override;
  FolderPicker& folder_picker() override;
  TrayBuild create_tray(const std::vector<TrayItem>& items, const std::string& tooltip) override;

  struct Impl;

 private:
  explicit DesktopShell(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  TaskRuntime tasks_;
};

// Writes the start-up failure line to the error stream and, when a display
// is there, shows the start-up message box and waits for it to close.
void report_startup_failure(std::string_view error, bool display_available);

// Ends the process at once with `code`, after flushing the standard streams:
// no static destructors run while other threads may still be working.
[[noreturn]] void end_process(int code);

}  // namespace velto

#endif  // VELTO_SHELL_DESKTOP_SHELL_H_
