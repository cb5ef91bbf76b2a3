#pragma once

#include "avatera_export.h"
#include "synthesis/motion_time_warp_func.h"

// A uniform stretch of the reference duration onto the actual one. Times are kept inside
// [0, duration) of the time line they map to. A zero duration maps every time to 0 and has
// slope 0, rather than dividing by it.
class AVATERA_API SimpleTimeWarp : public MotionTimeWarpFunc {
 public:
  // Each duration is a motion's time span: the reference motion's and the example's.
  SimpleTimeWarp(double referenceDuration, double actualDuration);

  double to_actual_time(double referenceTime) override;
  double to_reference_time(double actualTime) override;
  double slope(double /*referenceTime*/) override { return _actualPerReference; }
  double reference_duration() override { return _reference; }
  double actual_duration() override { return _actual; }

 private:
  double _reference;
  double _actual;
  double _actualPerReference;
  double _referencePerActual;
};
