#pragma once

#include <memory>

#include "avatera_export.h"

class MeController;

namespace BML {

class BehaviorSyncPoints;

// Gives every standard sync point of a behaviour a time, keeping those the BML text set.
class AVATERA_API BehaviorScheduler {
 public:
  virtual ~BehaviorScheduler() = default;
  virtual void schedule(BehaviorSyncPoints& syncPoints, double now) = 0;
};

// Keeps the behaviour's own timing where it is free and stretches or compresses it, phase by
// phase, between the points that are set. Local times are seconds on the behaviour's own time
// line in standard order; a negative one means the behaviour's timing does not define the point.
class AVATERA_API BehaviorSchedulerConstantSpeed : public BehaviorScheduler {
 public:
  BehaviorSchedulerConstantSpeed(double start, double ready, double strokeStart, double stroke,
                                 double strokeEnd, double relax, double end);

  void schedule(BehaviorSyncPoints& syncPoints, double now) override;

  double local[7];
  double speed = 1.0;
  // Set: each phase between two set points runs at that segment's speed. Clear (gestures):
  // only the phase that ends at each set point absorbs its segment's stretch.
  bool uniformSpeed = true;
};

// Local times from a controller's own timing; a controller without natural end is placed to
// end at 1e7 s.
AVATERA_API std::shared_ptr<BehaviorSchedulerConstantSpeed> buildSchedulerForController(
    MeController* controller);

}  // namespace BML
