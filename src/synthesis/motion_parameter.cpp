/*
 * Gives the pose and single-time measures an empty default and supplies the posing step: a
 * captured frame is written onto the skeleton, root position first, then the joint rotations, and
 * the global matrices are rebuilt once after all of them.
 */
#include "synthesis/motion_parameter.h"

#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

MotionParameter::MotionParameter(SkSkeleton* skeleton, const std::vector<SkJoint*>& affectedJoints)
    : _skeleton(skeleton), _affectedJoints(affectedJoints) {}

void MotionParameter::getPoseParameter(const BodyMotionFrame& /*frame*/,
                                       std::vector<double>& /*parameter*/) {}

void MotionParameter::getMotionFrameParameter(BodyMotionInterface* /*motion*/, float /*refTime*/,
                                              std::vector<double>& /*parameter*/) {}

SkJoint* MotionParameter::setMotionFrame(const BodyMotionFrame& frame,
                                         const std::string& jointName) {
  if (_affectedJoints.empty() || !_affectedJoints.front()) return nullptr;
  // The position part clamps to its limits and marks the joint stale only on a change.
  SkJointPos* root = _affectedJoints.front()->pos();
  for (int axis = 0; axis < 3; ++axis) root->value(axis, frame.rootPos[axis]);

  SkJoint* found = nullptr;
  for (size_t i = 0; i < _affectedJoints.size(); ++i) {
    SkJoint* joint = _affectedJoints[i];
    if (!joint) continue;
    // Rotations pair with joints by list position, so a null joint still uses up its index and the
    // later joints keep their own rotations.
    if (i < frame.jointQuat.size()) {
      joint->quat()->value(frame.jointQuat[i]);
      joint->update_lmat();
    }
    if (joint->name() == jointName) found = joint;
  }
  if (_skeleton) {
    _skeleton->invalidate_global_matrices();
    _skeleton->update_global_matrices();
  }
  return found;
}
