/*
 * Derives a joint-following constraint's targets from the joint's global matrix at the moment of
 * each call.
 */
#include "synthesis/me_ct_ik_effector_constraint.h"

#include "gm/gm_mat.h"
#include "skeleton/sk_joint.h"

EffectorConstraint::~EffectorConstraint() = default;

GmVec EffectorJointConstraint::getPosTarget() {
  if (!targetJoint) return GmVec();
  // Must precede the read of gmat, which may otherwise hold an older pose.
  targetJoint->update_gmat_up();
  return positionOffset * targetJoint->gmat();
}

GmQuat EffectorJointConstraint::getRotTarget() {
  if (!targetJoint) return GmQuat();
  targetJoint->update_gmat_up();
  return GmQuat(targetJoint->gmat()) * rotationOffset;
}
