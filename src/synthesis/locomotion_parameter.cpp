/*
 * Describes a locomotion motion by three speeds of its base joint, taken from the shared motion
 * measures. A null motion leaves the vector untouched. The order of the components is a contract:
 * blend targets are compared with example parameters position by position.
 */
#include "synthesis/locomotion_parameter.h"

#include "synthesis/body_motion_interface.h"
#include "synthesis/motion_measures.h"

LocomotionParameter::LocomotionParameter(SkSkeleton* skeleton,
                                         const std::vector<SkJoint*>& affectedJoints,
                                         const std::string& baseJointName)
    : MotionParameter(skeleton, affectedJoints), _baseJointName(baseJointName) {}

void LocomotionParameter::getMotionParameter(BodyMotionInterface* motion,
                                             std::vector<double>& parameter) {
  if (!motion) return;
  if (parameter.size() != 3) parameter.resize(3);
  parameter[0] = double(getMotionSpeed(motion, _baseJointName));
  parameter[1] = double(getMotionAngularSpeed(motion, _baseJointName));
  parameter[2] = double(getMotionAxisSpeed("X", motion, _baseJointName));
}
