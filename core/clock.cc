#include "core/clock.h"

#include <atomic>

namespace velto {
namespace {

std::chrono::system_clock::time_point system_now() { return std::chrono::system_clock::now(); }

std::atomic<WallClock> g_clock{&system_now};

}  // namespace

uint64_t millis_since_epoch(std::chrono::system_clock::time_point t) {
  auto since = t.time_since_epoch();
  if (since.count() < 0) return 0;
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
  return static_cast<uint64_t>(secs.count()) * 1000u + static_cast<uint64_t>(nanos.count()) / 1000000u;
}

uint64_t now_millis() { return millis_since_epoch(g_clock.load()()); }

uint64_t now_nanos() {
  auto since = g_clock.load()().time_since_epoch();
  if (since.count() < 0) return 0;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

WallClock set_wall_clock_for_testing(WallClock clock) { return g_clock.exchange(clock ? clock : &system_now); }

}  // namespace velto
