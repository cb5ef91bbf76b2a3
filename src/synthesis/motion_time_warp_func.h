#pragma once

#include "avatera_export.h"

// A time warp between a reference time line and the actual time line of an example motion, so
// that examples of different lengths can be played in step.
class AVATERA_API MotionTimeWarpFunc {
 public:
  virtual ~MotionTimeWarpFunc() = default;
  virtual double to_actual_time(double referenceTime) = 0;
  virtual double to_reference_time(double actualTime) = 0;
  // d(actual) / d(reference) at that reference time.
  virtual double slope(double referenceTime) = 0;
  virtual double reference_duration() = 0;
  virtual double actual_duration() = 0;
};
