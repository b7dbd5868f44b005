// A recording stand-in for the desktop shell: window "main" with a list of
// monitors, events, the shortcut, start at login and the folder picker.
#ifndef VELTO_TESTS_NATIVE_FAKE_SHELL_H_
#define VELTO_TESTS_NATIVE_FAKE_SHELL_H_

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "core/shell_services.h"

namespace velto::testing {

// Each query answers from public fields the test sets beforehand. Window-changing calls append
// their name to calls, so a test can check both the outcome and the order of calls.
class FakeMainWindow : public MainWindow {
 public:
  std::vector<Monitor> monitors;
  bool monitors_fail = false;
  std::optional<std::size_t> current_index;  // monitor the window is on
  std::optional<std::size_t> primary_index;
  bool refuse_position = false, refuse_size = false;
  Rect geometry;
  bool visible = true;
  std::optional<bool> visibility_override;  // nullopt in the optional: query fails
  bool visibility_fails = false;
  std::vector<std::string> calls;

  // An empty outer optional means the query failed (monitors_fail); an empty inner one means it
  // worked but no current index is set.
  std::optional<std::optional<Monitor>> current_monitor() override {
    if (monitors_fail) return std::nullopt;
    if (!current_index) return std::optional<Monitor>();
    return std::optional<Monitor>(monitors[*current_index]);
  }
  std::optional<std::optional<Monitor>> primary_monitor() override {
    if (monitors_fail) return std::nullopt;
    if (!primary_index) return std::optional<Monitor>();
    return std::optional<Monitor>(monitors[*primary_index]);
  }
  std::optional<std::vector<Monitor>> available_monitors() override {
    if (monitors_fail) return std::nullopt;
    return monitors;
  }
  // The call is recorded before the refusal check, so a refused move still shows in calls. A move
  // makes current_index the last monitor whose bounds origin equals (x, y), e.g. (1920, 0) selects
  // a monitor placed there; any other point leaves current_index unchanged.
  bool set_position(int32_t x, int32_t y) override {
    calls.push_back("position");
    if (refuse_position) return false;
    geometry.x = x;
    geometry.y = y;
    for (std::size_t i = 0; i < monitors.size(); ++i)
      if (monitors[i].bounds.x == x && monitors[i].bounds.y == y) current_index = i;
    return true;
  }
  // Like set_position, it records the call even when refused, and a refused call leaves geometry
  // unchanged.
  bool set_size(uint32_t width, uint32_t height) override {
    calls.push_back("size");
    if (refuse_size) return false;
    geometry.width = width;
    geometry.height = height;
    return true;
  }
  bool show() override { calls.push_back("show"); visible = true; return true; }
  bool hide() override { calls.push_back("hide"); visible = false; return true; }
  bool focus() override { calls.push_back("focus"); return true; }
  // Reports visible as last set by show or hide, unless visibility_fails makes the query fail.
  std::optional<bool> is_visible() override {
    if (visibility_fails) return std::nullopt;
    return visible;
  }
};

class FakeShortcut : public GlobalShortcutService {
 public:
  bool held_elsewhere = false;
  bool registered = false;
  // While held_elsewhere is set, registration fails and registered keeps its old value.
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
  // With fail set, short-circuiting skips the assignment, so enabled keeps its old value and false
  // is returned; otherwise enabled becomes true and true is returned.
  bool enable() override { return !fail && (enabled = true); }
  // When it runs, !(enabled = false) is !false, so it returns true; with fail set, enabled is
  // untouched.
  bool disable() override { return !fail && !(enabled = false); }
};

class FakeFolderPicker : public FolderPicker {
 public:
  std::deque<FolderChoice> answers;
  std::vector<std::optional<std::string>> starts;
  // Title and start are recorded on every call, then the front answer is removed and returned, so
  // tests queue one answer per expected pick, in order.
  FolderChoice pick_folder(const std::string& title, const std::optional<std::string>& start) override {
    titles.push_back(title);
    starts.push_back(start);
    FolderChoice next = answers.front();
    answers.pop_front();
    return next;
  }
  std::vector<std::string> titles;
};

class FakeShell : public ShellServices {
 public:
  FakeMainWindow window;
  bool has_window = true;
  FakeShortcut shortcut_service;
  FakeStartup startup_service;
  FakeFolderPicker picker;
  std::vector<std::pair<std::string, std::string>> events;  // name, compact payload
  std::vector<int> exits;
  // Posted tasks are kept in order and not run here; running them is left to the test.
  std::vector<std::function<void()>> posted;

  // Clearing has_window makes main_window return nullptr, for paths that must cope with no window.
  MainWindow* main_window() override { return has_window ? &window : nullptr; }
  // The payload is kept as its compact dump, so tests compare exact text, with keys in insertion
  // order as ordered_json keeps them.
  bool emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    events.emplace_back(std::string(event), payload.dump());
    return true;
  }
  GlobalShortcutService& shortcut() override { return shortcut_service; }
  StartupService& startup() override { return startup_service; }
  FolderPicker& folder_picker() override { return picker; }
  void request_exit(int code) override { exits.push_back(code); }
  bool post_to_main(std::function<void()> task) override {
    posted.push_back(std::move(task));
    return true;
  }
};

// The first rectangle is the full bounds. The second is the same rectangle with 40 taken off the
// height when the height exceeds 40, so 1920x1080 at (0, 0) gives 1920x1040 at (0, 0), while a
// height of 40 or less stays whole.
inline Monitor monitor(std::optional<std::string> name, int32_t x, int32_t y, uint32_t w, uint32_t h,
                       double scale = 1.0) {
  return Monitor{std::move(name), Rect{x, y, w, h}, Rect{x, y, w, h > 40 ? h - 40 : h}, scale};
}

}  // namespace velto::testing

#endif  // VELTO_TESTS_NATIVE_FAKE_SHELL_H_
