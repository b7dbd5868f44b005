// The clock that times how long the window's shape passes a blank frame
// over: the main loop's monotonic clock and timers in the program, a
// test's own clock in the window tests, so that how fast a machine draws
// never decides what a test sees.
#ifndef VELTO_SHELL_SHAPE_CLOCK_H_
#define VELTO_SHELL_SHAPE_CLOCK_H_

#include <functional>
#include <memory>

namespace velto {

// Main thread only.
class ShapeClock {
 public:
  virtual ~ShapeClock() = default;
  // Microseconds on a clock that never goes back.
  virtual long long now_us() = 0;
  // Runs `due` once on the main loop when the clock reaches `at_us`; it
  // replaces any wake-up still waiting.
  virtual void wake_at(long long at_us, std::function<void()> due) = 0;
  // Drops the wake-up still waiting, if any.
  virtual void cancel_wake() = 0;
};

// GLib's monotonic clock and a timeout of the default main context.
std::unique_ptr<ShapeClock> main_loop_shape_clock();

}  // namespace velto

#endif  // VELTO_SHELL_SHAPE_CLOCK_H_
