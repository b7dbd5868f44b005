// What the native side uses of the desktop shell, without GTK: events to
// the page, the exit request, the main thread, window "main" and the task
// runtime. The GTK shell implements it; tests use doubles.
#ifndef VELTO_SHELL_SHELL_PORT_H_
#define VELTO_SHELL_SHELL_PORT_H_

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velto {

class TaskRuntime;

// A window of the shell. Main thread only.
class ShellWindow {
 public:
  virtual ~ShellWindow() = default;
  virtual const std::string& label() const = 0;
  virtual bool is_visible() const = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void focus() = 0;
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
};

}  // namespace velto

#endif  // VELTO_SHELL_SHELL_PORT_H_
