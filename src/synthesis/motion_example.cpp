/*
 * Deletes the profile with its example and answers parameter queries through getMotionParameter.
 */
#include "synthesis/motion_example.h"

#include "synthesis/motion_profile.h"

MotionExample::~MotionExample() { delete motionProfile; }

void MotionExample::getExampleParameter(std::vector<double>& parameter) {
  getMotionParameter(parameter);
}
