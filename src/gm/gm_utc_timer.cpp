/*
 * Converts steady counter ticks to epoch seconds by adding an offset measured once in the
 * constructor; without a positive tick rate, _frequency stays 0 and time() reads the wall clock on
 * every call.
 */
#include "gm/gm_utc_timer.h"

#include "gm/kcom_clock.h"
#include "gm/kcom_log.h"

namespace {

double wall_seconds(kcom::Clock& clock) {
  long seconds = 0, nanoseconds = 0;
  clock.WallTime(seconds, nanoseconds);
  return double(seconds) + double(nanoseconds) * 1e-9;
}

}  // namespace

GmUtcTimer::GmUtcTimer() : _frequency(0.0), _offset(0.0) {
  kcom::Clock& clock = kcom::GetClock();
  int64_t ticks_per_second = clock.TicksPerSecond();
  if (ticks_per_second <= 0) {
    LOG("GmTimer: WIN32 High Resolution Performance Counter not supported.\n");
    return;
  }
  _frequency = double(ticks_per_second);
  // Anchor the steady counter to the epoch once; later readings cannot jump with the wall clock.
  int64_t ticks = clock.SteadyTicks();
  // At 10 ticks per second, a count of 50 and a wall time of 1000 give an offset of 995.
  _offset = wall_seconds(clock) - double(ticks) / _frequency;
}

double GmUtcTimer::time() const {
  kcom::Clock& clock = kcom::GetClock();
  if (_frequency > 0.0) return double(clock.SteadyTicks()) / _frequency + _offset;
  return wall_seconds(clock);
}
