/*
 * Supplies the system clock and the switch that replaces it: GetClock returns the installed clock,
 * or the static one when none is set.
 */
#include "gm/kcom_posix_clock.h"

#include <time.h>

#include <chrono>

namespace kcom {

int64_t PosixClock::SteadyTicks() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Must match the nanosecond cast in SteadyTicks.
int64_t PosixClock::TicksPerSecond() { return 1000000000; }

void PosixClock::WallTime(long& seconds, long& nanoseconds) {
  timespec ts;
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0) {
    seconds = 0;
    nanoseconds = 0;
    return;
  }
  seconds = long(ts.tv_sec);
  nanoseconds = long(ts.tv_nsec);
}

// Constant-initialised (no data, constexpr default constructor), so usable at any time.
static PosixClock s_system_clock;
static Clock* s_clock = nullptr;

Clock& GetClock() { return s_clock ? *s_clock : s_system_clock; }

Clock* SetClock(Clock* clock) {
  // Fetched before the assignment and through GetClock, so it is never null: the first call
  // returns the system clock.
  Clock* previous = &GetClock();
  s_clock = clock;
  return previous;
}

}  // namespace kcom
