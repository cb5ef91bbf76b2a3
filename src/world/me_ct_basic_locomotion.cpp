/*
 * Integrates a pawn's world position along a compass-like heading, where 0 degrees points along z
 * and 90 along x.
 */
#include "world/me_ct_basic_locomotion.h"

#include <cmath>

#include "controllers/me_controller_type_names.h"
#include "scene/avm_pawn.h"

MeCtBasicLocomotion::MeCtBasicLocomotion(AvmPawn* pawn) : _pawn(pawn) {
  set_type_name(MeTypeNames::BasicLocomotion());
}

void MeCtBasicLocomotion::init(AvmPawn* pawn) {
  _lastTime = -1.0;
  AvController::init(pawn);
}

bool MeCtBasicLocomotion::controller_evaluate(double time, MeFrameData& /*frame*/) {
  double dt = 0.016666668;
  if (_lastTime > 0.0) {
    dt = time - _lastTime;
    // Frames closer than this add up until they reach it.
    if (dt < 0.016) return true;
  }
  // Also stored while inactive, so that activation does not make the pawn jump by the time it
  // stood idle.
  _lastTime = time;
  if (!_pawn || !_active) return true;
  if (_scootSpeed == 0.0f && _speed == 0.0f && _turningSpeed == 0.0f) return true;
  float x, y, z, h, p, r;
  _pawn->get_world_offset(x, y, z, h, p, r);
  const float theta = _heading * 3.1415927f / 180.0f;
  // At heading 90, speed 100 and dt 0.02, x grows by 2.
  x += std::sin(theta) * _speed * float(dt);
  z += std::cos(theta) * _speed * float(dt);
  _pawn->set_world_offset(x, y, z, _heading, p, r);
  return true;
}
