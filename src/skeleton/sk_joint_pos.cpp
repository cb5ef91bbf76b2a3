/*
 * Passes translation edits to the limits base and notifies the joint only when the value moved.
 */
#include "skeleton/sk_joint_pos.h"

#include "skeleton/sk_joint.h"

void SkJointPos::value(int axis, float v) {
  if (setValue(axis, v)) joint()->position_changed();
}

void SkJointPos::setLimits(int axis, float lower, float upper) {
  if (SkVecLimits::setLimits(axis, lower, upper)) joint()->position_changed();
}
