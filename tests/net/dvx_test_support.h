#pragma once

#include <cstdint>

#include "gm/kcom_clock.h"

// A steady counter in milliseconds that a test moves by hand, installed for its life.
class ManualMsClock : public kcom::Clock {
 public:
  explicit ManualMsClock(int64_t start) : ms(start) { _previous = kcom::SetClock(this); }
  ~ManualMsClock() override { kcom::SetClock(_previous); }
  ManualMsClock(const ManualMsClock&) = delete;
  ManualMsClock& operator=(const ManualMsClock&) = delete;

  int64_t SteadyTicks() override { return ms; }
  int64_t TicksPerSecond() override { return 1000; }
  void WallTime(long& seconds, long& nanoseconds) override {
    seconds = 1700000000;
    nanoseconds = 0;
  }

  int64_t ms;

 private:
  kcom::Clock* _previous;
};
