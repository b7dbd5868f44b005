#include "shell/shape_clock.h"

#include <glib.h>

#include <algorithm>
#include <utility>

namespace velto {
namespace {

class MainLoopShapeClock : public ShapeClock {
 public:
  ~MainLoopShapeClock() override { cancel_wake(); }

  long long now_us() override { return g_get_monotonic_time(); }

  void wake_at(long long at_us, std::function<void()> due) override {
    cancel_wake();
    due_ = std::move(due);
    // Rounded up: woken early, the caller would find its time not yet come.
    const long long wait_ms = (std::max(0LL, at_us - now_us()) + 999) / 1000;
    timer_ = g_timeout_add(static_cast<guint>(std::min<long long>(wait_ms, G_MAXUINT)), on_timer, this);
  }

  void cancel_wake() override {
    if (timer_) g_source_remove(timer_);
    timer_ = 0;
    due_ = nullptr;
  }

 private:
  static gboolean on_timer(gpointer data) {
    auto* self = static_cast<MainLoopShapeClock*>(data);
    self->timer_ = 0;
    std::function<void()> due = std::move(self->due_);
    self->due_ = nullptr;
    if (due) due();
    return G_SOURCE_REMOVE;
  }

  guint timer_ = 0;
  std::function<void()> due_;
};

}  // namespace

std::unique_ptr<ShapeClock> main_loop_shape_clock() { return std::make_unique<MainLoopShapeClock>(); }

}  // namespace velto
