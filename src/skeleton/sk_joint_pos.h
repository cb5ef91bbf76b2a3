#pragma once

#include "avatera_export.h"
#include "gm/gm_vec.h"
#include "skeleton/sk_vec_limits.h"

class SkJoint;

// The translation part of a joint, added to its offset. Lives inside its joint only (the joint
// makes it): the joint is found from where the part lies.
class AVATERA_API SkJointPos : public SkVecLimits {
 public:
  SkJointPos(const SkJointPos&) = delete;
  SkJointPos& operator=(const SkJointPos&) = delete;

  using SkVecLimits::value;
  // Clamped to active limits; marks the joint's matrices stale when the value changed.
  void value(int axis, float v);
  // As SkVecLimits::setLimits; marks the joint's matrices stale when the value was clamped.
  void setLimits(int axis, float lower, float upper);
  SkJoint* joint() const;

 private:
  friend class SkJoint;
  SkJointPos() = default;

  // The line a position channel reads and writes holds all that marking the translation stale
  // and refreshing it read beside the values: the joint's offset, and whether the rotation
  // part (which holds the staleness) lies inside the joint at its fixed place.
  bool _rotation_inside = true;
  GmVec _offset;
};
