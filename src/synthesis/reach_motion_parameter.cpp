/*
 * Measures where a pose puts the end effector relative to the root joint. The motion and frame
 * variants narrow down to getPoseParameter, which poses the shared skeleton, so a measurement
 * changes the skeleton's state.
 */
#include "synthesis/reach_motion_parameter.h"

#include "gm/gm_mat.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_skeleton.h"
#include "synthesis/body_motion_interface.h"

ReachMotionParameter::ReachMotionParameter(SkSkeleton* skeleton,
                                           const std::vector<SkJoint*>& affectedJoints,
                                           SkJoint* reachJoint, SkJoint* rootJoint)
    : MotionParameter(skeleton, affectedJoints), _reachJoint(reachJoint), _rootJoint(rootJoint) {}

void ReachMotionParameter::getMotionParameter(BodyMotionInterface* motion,
                                              std::vector<double>& parameter) {
  if (!motion) return;
  getMotionFrameParameter(motion, float(motion->strokeEmphasisTime()), parameter);
}

void ReachMotionParameter::getMotionFrameParameter(BodyMotionInterface* motion, float refTime,
                                                   std::vector<double>& parameter) {
  if (!motion) return;
  // A negative result means no frame was produced; parameter then keeps its former content.
  if (motion->getMotionFrame(refTime, _skeleton, _affectedJoints, _frame) < 0.0) return;
  getPoseParameter(_frame, parameter);
}

void ReachMotionParameter::getPoseParameter(const BodyMotionFrame& frame,
                                            std::vector<double>& parameter) {
  if (parameter.size() != 3) parameter.resize(3);
  if (!_reachJoint || !_rootJoint || !_skeleton) {
    parameter.assign(3, 0.0);
    return;
  }
  // Gives the joint found by name in the posed chain, or null.
  SkJoint* effector = setMotionFrame(frame, _reachJoint->name());
  // An effector outside the posed chain still moves with it: the skeleton is posed whole.
  if (!effector) effector = _reachJoint;
  effector->update_gmat_up();
  // The root's matrix has to belong to the same pose as the effector's, and refreshing the
  // effector's ancestors need not have covered it.
  if (!_skeleton->global_matrices_uptodate()) _skeleton->update_global_matrices();
  GmMat toRoot;  // the identity when the root's matrix is singular
  toRoot = _rootJoint->gmat().inverse();
  // Vectors are rows here, so the world position is multiplied by the inverse from the left.
  const GmVec local = effector->gmat().get_translation() * toRoot;
  for (int i = 0; i < 3; ++i) parameter[size_t(i)] = double(local[i]);
}
