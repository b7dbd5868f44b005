// The display-layout watcher: every 2 s it compares the monitor list with
// the previous pass and has the main thread re-place the window when the
// list changed or when the thread (or the machine) slept far too long.
#ifndef VELTO_DESKTOP_WINDOW_LAYOUT_WATCH_H_
#define VELTO_DESKTOP_WINDOW_LAYOUT_WATCH_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/shell_port.h"

namespace velto {

class AppHandle;

// Every property of every monitor in list order; empty when the query failed.
std::string layout_signature(const std::optional<std::vector<Monitor>>& monitors);

// The decision of one pass, apart from the clock and the sleeping.
class LayoutWatch {
 public:
  explicit LayoutWatch(uint64_t start_millis) : previous_millis_(start_millis) {}
  // True when the window should be re-placed after this pass.
  bool pass(const std::string& signature, uint64_t now_millis);

 private:
  std::string previous_;
  uint64_t previous_millis_;
};

struct LayoutWatchHooks {
  std::function<void()> sleep_two_seconds;
  std::function<uint64_t()> boot_millis;  // a monotonic clock that counts suspend too
  std::function<std::optional<std::optional<std::vector<Monitor>>>()> read_monitors;  // nullopt: no window
};

// Thread body; returns when the window is gone or the stop flag is set.
void layout_watch_loop(const AppHandle& app, const LayoutWatchHooks& hooks);

}  // namespace velto

#endif  // VELTO_DESKTOP_WINDOW_LAYOUT_WATCH_H_
