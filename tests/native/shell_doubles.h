// Doubles of the shell for the dispatcher and transport tests.
#ifndef VELTO_TESTS_NATIVE_SHELL_DOUBLES_H_
#define VELTO_TESTS_NATIVE_SHELL_DOUBLES_H_

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/command_call.h"
#include "core/shell_port.h"
#include "shell/task_runtime.h"

namespace velto::testing {

// Records the one answer a call gets; lets a test wait for it.
class RecordingResponder : public Responder {
 public:
  void resolve(nlohmann::ordered_json value) override { record(true, std::move(value)); }
  void reject(nlohmann::ordered_json error) override { record(false, std::move(error)); }

  // Waits up to `timeout` for the answer: {ok, value}.
  std::optional<std::pair<bool, nlohmann::ordered_json>> wait(
      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock<std::mutex> lock(mutex_);
    answered_.wait_for(lock, timeout, [this] { return count_ > 0; });
    return answer_;
  }
  int count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }

 private:
  void record(bool ok, nlohmann::ordered_json value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_++ == 0) answer_ = std::make_pair(ok, std::move(value));
    answered_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable answered_;
  int count_ = 0;
  std::optional<std::pair<bool, nlohmann::ordered_json>> answer_;
};

class FakeWindow : public ShellWindow {
 public:
  std::vector<Monitor> monitors;
  bool monitors_fail = false;
  std::optional<std::size_t> current_index;  // the monitor the window is on
  std::optional<std::size_t> primary_index;
  bool refuse_position = false, refuse_size = false;
  Rect geometry;
  bool visible = true;
  std::vector<std::string> calls;

  const std::string& label() const override { return label_; }
  bool is_visible() const override { return visible; }
  void show() override { calls.push_back("show"); visible = true; }
  void hide() override { calls.push_back("hide"); visible = false; }
  void focus() override { calls.push_back("focus"); }
  std::optional<std::optional<Monitor>> current_monitor() override { return pick(current_index); }
  std::optional<std::optional<Monitor>> primary_monitor() override { return pick(primary_index); }
  std::optional<std::vector<Monitor>> available_monitors() override {
    if (monitors_fail) return std::nullopt;
    return monitors;
  }
  bool set_position(int32_t x, int32_t y) override {
    calls.push_back("position");
    if (refuse_position) return false;
    geometry.x = x;
    geometry.y = y;
    for (std::size_t i = 0; i < monitors.size(); ++i)
      if (monitors[i].bounds.x == x && monitors[i].bounds.y == y) current_index = i;
    return true;
  }
  bool set_size(uint32_t width, uint32_t height) override {
    calls.push_back("size");
    if (refuse_size) return false;
    geometry.width = width;
    geometry.height = height;
    return true;
  }

 private:
  std::optional<std::optional<Monitor>> pick(std::optional<std::size_t> index) {
    if (monitors_fail) return std::nullopt;
    if (!index) return std::optional<Monitor>();
    return std::optional<Monitor>(monitors[*index]);
  }
  std::string label_ = "main";
};

class FakeShortcut : public GlobalShortcutService {
 public:
  bool held_elsewhere = false;
  bool registered = false;
  bool register_shortcut() override {
    if (held_elsewhere) return false;
    registered = true;
    return true;
  }
  bool unregister_shortcut() override {
    registered = false;
    return true;
  }
};

class FakeStartup : public StartupService {
 public:
  bool enabled = false;
  bool fail = false;
  std::optional<bool> is_enabled() override {
    if (fail) return std::nullopt;
    return enabled;
  }
  bool enable() override { return !fail && (enabled = true); }
  bool disable() override { return !fail && !(enabled = false); }
};

class FakeFolderPicker : public FolderPicker {
 public:
  std::deque<FolderChoice> answers;
  std::vector<std::string> titles;
  std::vector<std::optional<std::string>> starts;
  FolderChoice pick_folder(const std::string& title, const std::optional<std::string>& start) override {
    titles.push_back(title);
    starts.push_back(start);
    FolderChoice next = answers.front();
    answers.pop_front();
    return next;
  }
};

class FakeShell : public ShellPort {
 public:
  void emit(std::string_view event, nlohmann::ordered_json payload) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events.emplace_back(std::string(event), std::move(payload));
  }
  void request_exit(int code) override { exit_code = code; }
  void run_on_main(std::function<void()> step) override { step(); }
  ShellWindow* window(std::string_view label) override { return has_window && label == "main" ? &main : nullptr; }
  TaskRuntime& tasks() override { return runtime; }
  ClickThroughWindow* click_through_window() override { return nullptr; }
  std::optional<std::optional<std::vector<Monitor>>> watch_monitors() override {
    if (!has_window) return std::nullopt;
    return std::optional<std::vector<Monitor>>(main.available_monitors());
  }
  GlobalShortcutService& shortcut() override { return shortcut_service; }
  StartupService& startup() override { return startup_service; }
  FolderPicker& folder_picker() override { return picker; }
  TrayBuild create_tray(const std::vector<TrayItem>& items, const std::string& tooltip) override {
    tray_items = items;
    tray_tooltip = tooltip;
    return tray_result;
  }

  // The last event's payload as compact text.
  std::string last_payload() { return events.empty() ? "" : events.back().second.dump(); }

  std::mutex mutex_;
  std::vector<std::pair<std::string, nlohmann::ordered_json>> events;
  std::optional<int> exit_code;
  TaskRuntime runtime{4, 4, std::chrono::milliseconds(200)};
  bool has_window = false;
  FakeWindow main;
  FakeShortcut shortcut_service;
  FakeStartup startup_service;
  FakeFolderPicker picker;
  std::vector<TrayItem> tray_items;
  std::string tray_tooltip;
  TrayBuild tray_result;
};

inline Monitor monitor(std::optional<std::string> name, int32_t x, int32_t y, uint32_t w, uint32_t h,
                       double scale = 1.0) {
  return Monitor{std::move(name), Rect{x, y, w, h}, Rect{x, y, w, h > 40 ? h - 40 : h}, scale};
}

}  // namespace velto::testing

#endif  // VELTO_TESTS_NATIVE_SHELL_DOUBLES_H_
