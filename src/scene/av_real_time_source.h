#pragma once

#include "avatera_export.h"

// The platform's monotonic clock and sleep, behind which the engine's real-time functions sit.
class AVATERA_API AvRealTimeSource {
 public:
  virtual ~AvRealTimeSource() = default;

  // Seconds from an arbitrary origin; never goes backwards.
  virtual double now() = 0;
  virtual void sleepMilliseconds(int milliseconds) = 0;
};
