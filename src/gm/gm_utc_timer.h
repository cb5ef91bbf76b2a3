#pragma once

#include "avatera_export.h"

// Wall-clock time in seconds since the epoch with the resolution of the steady clock: the steady
// counter is anchored to the wall clock once, at construction.
class AVATERA_API GmUtcTimer {
 public:
  GmUtcTimer();
  double time() const;

  // Counts per second of the steady clock (0 when it cannot be read).
  double frequency() const { return _frequency; }

 private:
  double _frequency;
  double _offset;
};
