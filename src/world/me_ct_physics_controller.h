#pragma once

#include <memory>
#include <string>

#include "avatera_export.h"
#include "controllers/av_controller.h"

class AvSkeleton;
class AvmCharacter;

// Couples a character's animated pose with its physics character: every evaluation the
// animated rotation of each simulated joint becomes its PD reference, and either the simulated
// rotations replace the animated ones in the frame (physics on) or the bodies' kinematic motion
// gives their reference velocities (physics off). The first collision recorded for the
// character is reported as a "collision" event "start ...", and "end <character>" two seconds
// later; each controller keeps its own episode. It belongs to the character's controller tree,
// so the character outlives it.
class AVATERA_API MeCtPhysicsController : public AvController {
 public:
  explicit MeCtPhysicsController(AvmCharacter* character);
  ~MeCtPhysicsController() override;

  bool controller_evaluate(double time, MeFrameData& frame) override;
  double controller_duration() override { return 0.0; }

  // The time between the last two evaluations (0.016 at the first).
  double getStep() const { return _step; }
  bool isInCollision() const { return _inCollision; }

 private:
  AvmCharacter* _character;
  // The animated pose of the simulated joints, for the bodies held by the animation.
  std::unique_ptr<AvSkeleton> _reference;
  double _previousTime = 0.0;
  double _step = 0.016;
  bool _inCollision = false;
  float _endTime = 0.0f;
};
