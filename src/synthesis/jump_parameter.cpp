/*
 * Condenses a jump into three numbers by asking the shared motion measures about the base joint. A
 * null motion leaves the caller's vector untouched.
 */
#include "synthesis/jump_parameter.h"

#include "synthesis/body_motion_interface.h"
#include "synthesis/motion_measures.h"

JumpParameter::JumpParameter(SkSkeleton* skeleton, const std::vector<SkJoint*>& affectedJoints,
                             const std::string& baseJointName)
    : MotionParameter(skeleton, affectedJoints), _baseJointName(baseJointName) {}

void JumpParameter::getMotionParameter(BodyMotionInterface* motion,
                                       std::vector<double>& parameter) {
  if (!motion) return;
  if (parameter.size() != 3) parameter.resize(3);
  parameter[0] = double(getJumpDistance(motion, _baseJointName));
  // Only the height is read at one moment, the stroke; the other two measures are given no time.
  const float stroke = float(motion->strokeEmphasisTime());
  parameter[1] = double(motion->getMotionBaseTranslation(stroke, _baseJointName).y);
  parameter[2] = double(getJumpDirection(motion, _baseJointName));
}
