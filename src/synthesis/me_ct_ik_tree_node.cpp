/*
 * Multiplies the joint's base by its prerot, in that order because quaternion products do not
 * commute.
 */
#include "synthesis/me_ct_ik_tree_node.h"

#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"

GmQuat MeCtIKTreeNode::fixedRotation() const {
  if (!joint) return GmQuat();
  const SkJointQuat* part = joint->quat();
  return part->base() * part->prerot();
}
