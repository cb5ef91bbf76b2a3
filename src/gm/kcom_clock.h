#pragma once

#include <cstdint>

#include "avatera_export.h"

namespace kcom {

// The platform's clocks behind one small interface, so tests can install a fake.
class AVATERA_API Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic counter and its counts per second.
  virtual int64_t SteadyTicks() = 0;
  virtual int64_t TicksPerSecond() = 0;
  // Wall-clock time since 1970.
  virtual void WallTime(long& seconds, long& nanoseconds) = 0;
};

// The process's clock: the system one unless a test installed another.
AVATERA_API Clock& GetClock();
// Installs clock (not owned); null restores the system clock. Returns the previous one.
AVATERA_API Clock* SetClock(Clock* clock);

}  // namespace kcom
