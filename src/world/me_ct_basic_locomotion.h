#pragma once

#include "avatera_export.h"
#include "controllers/av_controller.h"

class AvmPawn;

// Moves a pawn without animation: while active, each integration advances its world offset
// along the heading at the speed. The steering agent writes the values; the controller only
// integrates. It belongs to the pawn's controller tree, so the pawn outlives it.
// Allocated on a cache line, so that what an evaluation reads past the base (below) never
// straddles a line.
class AVATERA_API MeCtBasicLocomotion : public AvController {
 public:
  explicit MeCtBasicLocomotion(AvmPawn* pawn);

  void init(AvmPawn* pawn) override;
  bool controller_evaluate(double time, MeFrameData& frame) override;
  double controller_duration() override { return -1.0; }

  void setActive(bool active) { _active = active; }
  bool getActive() const { return _active; }
  void setDesiredSpeed(float speed) { _speed = speed; }
  float getDesiredSpeed() const { return _speed; }
  // Degrees.
  void setDesiredHeading(float heading) { _heading = heading; }
  float getDesiredHeading() const { return _heading; }
  void setDesiredTurningSpeed(float speed) { _turningSpeed = speed; }
  float getDesiredTurningSpeed() const { return _turningSpeed; }
  void setDesiredScootSpeed(float speed) { _scootSpeed = speed; }
  float getDesiredScootSpeed() const { return _scootSpeed; }

 private:
  bool _active = false;
  float _scootSpeed = 0.0f;
  float _speed = 0.0f;
  float _turningSpeed = 0.0f;
  float _heading = 0.0f;
  AvmPawn* _pawn;
  double _lastTime = -1.0;
};
