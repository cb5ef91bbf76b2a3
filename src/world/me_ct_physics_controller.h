#pragma once

#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "controllers/av_controller.h"
#include "gm/gm_quat.h"

class AvSkeleton;
class AvmCharacter;

// Couples a character's animated pose with its physics character: every evaluation the
// animated rotation of each simulated joint becomes its PD reference, and either the simulated
// rotations replace the animated ones in the frame (physics on) or the bodies' kinematic motion
// gives their reference velocities (physics off). The first collision recorded for the
// character is reported as a "collision" event "start ...", and "end <character>" two seconds
// later; each controller keeps its own episode. It belongs to the character's controller tree,
// so the character outlives it.
//
// The skeleton it poses for the bodies held by the animation is a copy of the character's, made
// at the first evaluation that finds a physics character (most characters never have one): the
// joints the animation does not drive keep the rotations the character's joints had when the
// controller was made, as a copy made then would.
// Allocated on a cache line, so that what an evaluation reads past the base (below) never
// straddles a line.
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
  // A joint's rotation as a copy of the skeleton takes it: the raw rotation, and the Euler or
  // swing-twist parameters when they were current.
  struct HeldRotation {
    std::string joint;
    GmQuat raw;
    bool params = false;
    float values[3] = {0.0f, 0.0f, 0.0f};
  };

  // The copy, made once; the character's skeleton then, with the construction-time rotations.
  AvSkeleton& reference();

  // What every evaluation reads and writes, in the line after the base's.
  double _previousTime = 0.0;
  double _step = 0.016;
  AvmCharacter* _character;
  bool _inCollision = false;
  float _endTime = 0.0f;
  // The animated pose of the simulated joints, for the bodies held by the animation; null until
  // first needed.
  std::unique_ptr<AvSkeleton> _reference;
  // Whether the character had a skeleton to copy when the controller was made.
  bool _referenceHasJoints = false;
  // The joints whose rotation was not the identity then; every other joint copies as the
  // identity.
  std::vector<HeldRotation> _heldRotations;
};
