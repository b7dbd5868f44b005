// Wall-clock milliseconds since 1970, the one time source of every native
// time stamp (error records, temporary and set-aside names, output ids).
#ifndef VELTO_CORE_CLOCK_H_
#define VELTO_CORE_CLOCK_H_

#include <chrono>
#include <cstdint>

namespace velto {

using WallClock = std::chrono::system_clock::time_point (*)();

// Milliseconds from 1970-01-01 UTC to `t`; 0 for a moment before 1970.
uint64_t millis_since_epoch(std::chrono::system_clock::time_point t);

// Reads the current clock (the system clock unless a test replaced it).
uint64_t now_millis();

// Nanoseconds since 1970 by the same clock; 0 before 1970.
uint64_t now_nanos();

// Test double: replaces the clock until the returned value is restored.
WallClock set_wall_clock_for_testing(WallClock clock);

}  // namespace velto

#endif  // VELTO_CORE_CLOCK_H_
