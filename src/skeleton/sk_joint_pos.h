#pragma once

#include "avatera_export.h"
#include "skeleton/sk_vec_limits.h"

class SkJoint;

// The translation part of a joint, added to its offset.
class AVATERA_API SkJointPos : public SkVecLimits {
 public:
  explicit SkJointPos(SkJoint* joint) : _joint(joint) {}

  using SkVecLimits::value;
  // Clamped to active limits; marks the joint's matrices stale when the value changed.
  void value(int axis, float v);
  // As SkVecLimits::setLimits; marks the joint's matrices stale when the value was clamped.
  void setLimits(int axis, float lower, float upper);
  SkJoint* joint() const { return _joint; }

 private:
  SkJoint* _joint;
};
