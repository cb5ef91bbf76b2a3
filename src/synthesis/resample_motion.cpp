/*
 * Answers motion queries for a weighted mix of example motions. Pose and base rotation are built
 * up one motion at a time by interpolation, while translation, times and durations are plain
 * weighted sums. Both ways walk the inherited weight list and look its indices up through
 * motionAt, so an index outside the list or a null entry drops out. The weights are read at query
 * time, so a change to them shows in the next answer.
 */
#include "synthesis/resample_motion.h"

ResampleMotion::ResampleMotion(const std::vector<BodyMotionInterface*>* motionData)
    : motionDataRef(motionData) {
  weight.emplace_back(0, 1.0f);
}

void ResampleMotion::getExampleParameter(std::vector<double>& parameter) {
  getMotionParameter(parameter);
}

BodyMotionInterface* ResampleMotion::motionAt(int index) const {
  if (!motionDataRef || index < 0 || index >= int(motionDataRef->size())) return nullptr;
  return (*motionDataRef)[size_t(index)];
}

template <class Query>
double ResampleMotion::weightedSum(Query query) const {
  double sum = 0.0;
  for (const InterpWeight& entry : weight)
    if (BodyMotionInterface* motion = motionAt(entry.first))
      sum += double(entry.second) * query(motion);
  return sum;
}

double ResampleMotion::getMotionFrame(float refTime, SkSkeleton* skeleton,
                                      const std::vector<SkJoint*>& affectedJoints,
                                      BodyMotionFrame& frame) {
  bool started = false;
  float running = 0.0f;
  double time = -1.0;
  for (const InterpWeight& entry : weight) {
    BodyMotionInterface* motion = motionAt(entry.first);
    if (!motion) continue;
    if (!started) {
      time = motion->getMotionFrame(refTime, skeleton, affectedJoints, frame);
      // A failure of the first motion ends the query; a further motion that fails is passed over
      // and leaves frame and time as mixed so far.
      if (time < 0.0) return time;
      started = true;
      running = entry.second;
      continue;
    }
    running += entry.second;
    if (running == 0.0f) continue;
    // Weights 0.5, 0.3 and 0.2 give a = 0.3 / 0.8 = 0.375, then 0.2 / 1.0 = 0.2, which leaves the
    // first motion 0.625 * 0.8 = 0.5 of the pose.
    const float a = entry.second / running;
    const double other = motion->getMotionFrame(refTime, skeleton, affectedJoints, _scratch);
    if (other < 0.0) continue;
    interpolateFrame(frame, _scratch, a, frame);
    // Mixed with the same a as the pose, so that the returned time belongs to the returned frame.
    time = (1.0 - double(a)) * time + double(a) * other;
  }
  return time;
}

GmQuat ResampleMotion::getMotionBaseRotation(float refTime, const std::string& baseJointName) {
  bool started = false;
  float running = 0.0f;
  GmQuat rotation;
  for (const InterpWeight& entry : weight) {
    BodyMotionInterface* motion = motionAt(entry.first);
    if (!motion) continue;
    if (!started) {
      rotation = motion->getMotionBaseRotation(refTime, baseJointName);
      started = true;
      running = entry.second;
      continue;
    }
    running += entry.second;
    if (running == 0.0f) continue;
    rotation = slerp(rotation, motion->getMotionBaseRotation(refTime, baseJointName),
                     entry.second / running);
    // Normalised at each step so that rounding does not build up over the motions.
    rotation.normalize();
  }
  return rotation;
}

GmVec ResampleMotion::getMotionBaseTranslation(float refTime, const std::string& baseJointName) {
  GmVec sum;
  for (const InterpWeight& entry : weight)
    if (BodyMotionInterface* motion = motionAt(entry.first))
      sum += motion->getMotionBaseTranslation(refTime, baseJointName) * entry.second;
  return sum;
}

double ResampleMotion::strokeEmphasisTime() {
  return weightedSum([](BodyMotionInterface* m) { return m->strokeEmphasisTime(); });
}

// Weights 0.25 and 0.75 over durations of 2 and 4 give 3.5.
double ResampleMotion::motionDuration(DurationType type) {
  return weightedSum([type](BodyMotionInterface* m) { return m->motionDuration(type); });
}

double ResampleMotion::motionPercent(float refTime) {
  return weightedSum([refTime](BodyMotionInterface* m) { return m->motionPercent(refTime); });
}

double ResampleMotion::getRefDeltaTime(float refTime, float actualDelta) {
  return weightedSum(
      [=](BodyMotionInterface* m) { return m->getRefDeltaTime(refTime, actualDelta); });
}
