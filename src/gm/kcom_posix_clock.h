#pragma once

#include "avatera_export.h"
#include "gm/kcom_clock.h"

namespace kcom {

// std::chrono::steady_clock for the counter, clock_gettime(CLOCK_REALTIME) for wall time.
class AVATERA_API PosixClock : public Clock {
 public:
  int64_t SteadyTicks() override;
  int64_t TicksPerSecond() override;
  void WallTime(long& seconds, long& nanoseconds) override;
};

}  // namespace kcom
