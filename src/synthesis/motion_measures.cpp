#include "synthesis/motion_measures.h"

#include <cmath>

#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "skeleton/av_motion.h"
#include "synthesis/body_motion_interface.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577791868205;

// Calls visit(t, first) at 0, 1/5, ... 5/5 of the reference duration; nothing for a duration
// that is negative or not finite, and only t = 0 for a zero one. Each time is computed from its
// index: summing the step in float lands the last sample just past the end or just before it
// depending on rounding, and a blend whose weights sum to a hair under 1 then lost its last
// sample and a fifth of its measured speed.
template <class Visit>
void visitSampleTimes(BodyMotionInterface* motion, Visit visit) {
  constexpr int kIntervals = 5;
  const double reference = motion->motionDuration(BodyMotionInterface::DurationReference);
  if (!(reference >= 0.0) || !std::isfinite(reference)) return;
  if (!(reference > 0.0)) {
    visit(0.0f, true);
    return;
  }
  for (int k = 0; k <= kIntervals; ++k) visit(float(reference * k / kIntervals), k == 0);
}

// Total divided by the actual duration; 0 when that is not positive.
float perSecond(BodyMotionInterface* motion, float total) {
  const double actual = motion->motionDuration(BodyMotionInterface::DurationActual);
  if (!(actual > 0.0) || !std::isfinite(actual)) return 0.0f;
  return float(double(total) / actual);
}

// The angle about the vertical axis, from the first row of the rotation matrix.
float heading(const GmQuat& q) {
  return std::atan2(2.0f * (q.w * q.y - q.x * q.z), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
}

// Horizontal displacement of the base from the start to the end of the motion.
GmVec jumpDisplacement(BodyMotionInterface* motion, const std::string& base) {
  const float end = float(motion->motionDuration(BodyMotionInterface::DurationReference));
  const GmVec p0 = motion->getMotionBaseTranslation(0.0f, base);
  const GmVec p1 = motion->getMotionBaseTranslation(end, base);
  return GmVec(p1.x - p0.x, 0.0f, p1.z - p0.z);
}

}  // namespace

float getMotionSpeed(BodyMotionInterface* motion, const std::string& baseJointName) {
  if (!motion) return 0.0f;
  float total = 0.0f;
  GmVec previous;
  visitSampleTimes(motion, [&](float t, bool first) {
    const GmVec p = motion->getMotionBaseTranslation(t, baseJointName);
    if (!first) total += (p - previous).norm();
    previous = p;
  });
  return perSecond(motion, total);
}

float getMotionAxisSpeed(const std::string& axis, BodyMotionInterface* motion,
                         const std::string& baseJointName) {
  const int component = avAxisIndex(axis);
  if (!motion) return 0.0f;
  float total = 0.0f;
  float previous = 0.0f;
  visitSampleTimes(motion, [&](float t, bool first) {
    const float value = motion->getMotionBaseTranslation(t, baseJointName)[component];
    if (!first) total += value - previous;
    previous = value;
  });
  return perSecond(motion, total);
}

float getMotionAngularSpeed(BodyMotionInterface* motion, const std::string& baseJointName) {
  if (!motion) return 0.0f;
  float total = 0.0f;
  float previous = 0.0f;
  visitSampleTimes(motion, [&](float t, bool first) {
    const float current = heading(motion->getMotionBaseRotation(t, baseJointName));
    if (!first) {
      // Crossing the half turn: the angles on either side of it are nearly the same heading.
      if (current * previous < 0.0f && std::fabs(current) > 1.0f)
        total += -current - previous;
      else
        total += current - previous;
    }
    previous = current;
  });
  return float(double(perSecond(motion, total)) * kDegreesPerRadian);
}

float getJumpDistance(BodyMotionInterface* motion, const std::string& baseJointName) {
  if (!motion) return 0.0f;
  return jumpDisplacement(motion, baseJointName).norm();
}

float getJumpDirection(BodyMotionInterface* motion, const std::string& baseJointName) {
  if (!motion) return 0.0f;
  GmVec v = jumpDisplacement(motion, baseJointName);
  v.normalize();
  return std::asin(std::fmax(-1.0f, std::fmin(1.0f, v.x)));
}
