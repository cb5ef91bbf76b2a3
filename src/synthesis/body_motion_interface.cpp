/*
 * Supplies what a motion falls back on: measuring is handed to the attached measure, and the base
 * transform has no effect unless a subclass overrides the two getters.
 */
#include "synthesis/body_motion_interface.h"

#include "synthesis/motion_parameter.h"

void BodyMotionInterface::getMotionParameter(std::vector<double>& parameter) {
  if (motionParameterFunc) motionParameterFunc->getMotionParameter(this, parameter);
}

GmVec BodyMotionInterface::getMotionBaseTranslation(float /*refTime*/,
                                                    const std::string& /*baseJointName*/) {
  return GmVec();
}

GmQuat BodyMotionInterface::getMotionBaseRotation(float /*refTime*/,
                                                  const std::string& /*baseJointName*/) {
  return GmQuat();
}
