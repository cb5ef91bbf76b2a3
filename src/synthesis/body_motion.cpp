/*
 * Plays an example motion on a skeleton and reads the pose back as a root position and joint
 * rotations. A sample turns reference time into actual time, applies the motion through a
 * temporary binding, captures the joints and then takes the base transform out. That transform has
 * to be measured before sampling, or the frames stay in the motion's own placement. The skeleton
 * is the shared work surface, so each sample overwrites its pose. The base channel queries read
 * stored frames directly and leave the skeleton alone.
 */
#include "synthesis/body_motion.h"

#include <cmath>

#include "gm/gm_euler.h"
#include "gm/gm_mat.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_retarget.h"
#include "skeleton/av_retarget_manager.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "synthesis/motion_skeleton_binding.h"
#include "synthesis/motion_time_warp_func.h"

namespace {

// The retarget from the motion's own skeleton to this one; none when they are the same or the
// scene has none for the pair.
AvRetarget* retargetFor(AvMotion* motion, SkSkeleton* skeleton) {
  // Skeletons are matched by name alone, so two skeletons with one name count as the same and get
  // no retarget.
  if (skeleton->getName() == motion->getMotionSkeletonName()) return nullptr;
  AvRetargetManager* manager = AvSceneServices::get()->getRetargetManager();
  return manager ? manager->getRetarget(motion->getMotionSkeletonName(), skeleton->getName())
                 : nullptr;
}

// Writes the motion at an actual time (counted from its first key) into the skeleton's joints.
void poseSkeleton(AvMotion* motion, SkSkeleton* skeleton, double actualTime, AvRetarget* retarget) {
  // Without frames there is no first key to count from; the joints keep their earlier pose, and a
  // capture that follows reads that.
  if (motion->frames() == 0) return;
  // With a first key at 2.0, an actual time of 0.5 samples the motion at 2.5.
  const float time = motion->keytime(0) + float(actualTime);
  motion->apply(time, nullptr, nullptr, SkMotion::Linear, nullptr, false, retarget);
  skeleton->invalidate_global_matrices();
}

// The rotation the joint's channel sets, so that a captured frame poses the joint alike when
// written back; the identity for a joint whose rotation is not a degree of freedom.
GmQuat jointRotation(SkJoint* joint) {
  SkJointQuat* part = joint ? joint->quat() : nullptr;
  return part && part->active() ? part->ownValue() : GmQuat();
}

// Reads the joint's own position values, not a global position.
GmVec jointPosition(SkJoint* joint) {
  if (!joint) return GmVec();
  const SkJointPos* pos = joint->pos();
  return GmVec(pos->value(0), pos->value(1), pos->value(2));
}

// The list must not be empty, because its front joint supplies the root position; both callers
// check this first. Rotation i belongs to joint i of the list.
void captureFrame(const std::vector<SkJoint*>& affectedJoints, BodyMotionFrame& frame) {
  if (frame.jointQuat.size() != affectedJoints.size())
    frame.jointQuat.resize(affectedJoints.size());
  for (size_t i = 0; i < affectedJoints.size(); ++i)
    frame.jointQuat[i] = jointRotation(affectedJoints[i]);
  frame.rootPos = jointPosition(affectedJoints.front());
}

}  // namespace

// The warp is deleted here, so one warp must not be shared between two motions.
BodyMotion::~BodyMotion() { delete timeWarp; }

double BodyMotion::toActualTime(double referenceTime) const {
  // With a warp, times out of range are left to the warp; without one, only negative times are
  // clamped and there is no upper limit.
  if (timeWarp) return timeWarp->to_actual_time(referenceTime);
  return referenceTime < 0.0 ? 0.0 : referenceTime;
}

double BodyMotion::toReferenceTime(double actualTime) const {
  if (timeWarp) return timeWarp->to_reference_time(actualTime);
  return actualTime < 0.0 ? 0.0 : actualTime;
}

double BodyMotion::getMotionFrame(float refTime, SkSkeleton* skeleton,
                                  const std::vector<SkJoint*>& affectedJoints,
                                  BodyMotionFrame& frame) {
  if (affectedJoints.empty() || !skeleton || !motion) return -1.0;
  AvRetarget* retarget = retargetFor(motion, skeleton);
  const double actual = toActualTime(double(refTime));
  {
    // The binding has to live until the pose is written. The capture can come after it, since it
    // reads only the joints.
    MotionSkeletonBinding binding(motion, skeleton);
    poseSkeleton(motion, skeleton, actual, retarget);
  }
  captureFrame(affectedJoints, frame);
  const GmQuat toBase = baseRotation.inverse();
  frame.jointQuat.front() = toBase * frame.jointQuat.front();
  // The translation comes off before the turn, so a root standing at the base position lands on
  // zero whatever the heading.
  frame.rootPos = (frame.rootPos - baseTranslation) * toBase;
  // Reports the time really posed, not the one asked for: without a warp, a refTime of -0.5 poses
  // and returns 0.
  return toReferenceTime(actual);
}

int BodyMotion::frameAt(float refTime) const {
  if (!motion || motion->frames() == 0) return -1;
  const int count = motion->frames();
  const double span = double(motion->keytime(count - 1)) - double(motion->keytime(0));
  // A motion without a time span has only its first frame to offer.
  if (!(span > 0.0)) return 0;
  const double actual = toActualTime(double(refTime));
  // Gives each frame an equal share of the span without looking at the keys between. With 30
  // frames over 1 second, 0.5 falls in frame 15, and 1.0 gives 30, which is cut to 29 below.
  const double position = double(count) * (actual / span);
  // Written as a negated test so that a NaN also ends here, before the conversion to int.
  if (!(position > 0.0)) return 0;
  if (position >= double(count)) return count - 1;
  return int(position);
}

GmVec BodyMotion::getMotionBaseTranslation(float refTime, const std::string& baseJointName) {
  GmVec translation;
  const int f = frameAt(refTime);
  if (f < 0) return translation;
  SkChannelArray& channels = motion->channels();
  const float* values = motion->posture(f);
  const SkChannel::Type axes[3] = {SkChannel::XPos, SkChannel::YPos, SkChannel::ZPos};
  for (int axis = 0; axis < 3; ++axis) {
    const int channel = channels.search(baseJointName, axes[axis]);
    // A channel index is not an index into the posture, whose floats are found through
    // float_position.
    if (channel >= 0) translation[axis] = values[channels.float_position(channel)];
  }
  return translation;
}

GmQuat BodyMotion::getMotionBaseRotation(float refTime, const std::string& baseJointName) {
  const int f = frameAt(refTime);
  if (f < 0) return GmQuat();
  SkChannelArray& channels = motion->channels();
  const int channel = channels.search(baseJointName, SkChannel::Quat);
  if (channel < 0) return GmQuat();
  return GmQuat(motion->posture(f) + channels.float_position(channel));
}

double BodyMotion::strokeEmphasisTime() {
  if (!motion) return 0.0;
  const double stroke = motion->getTimeStroke();
  // An unset stroke (negative) maps to the start.
  const double start = motion->frames() > 0 ? double(motion->keytime(0)) : 0.0;
  // A negative stroke is passed on without the shift: taking a start of -5 from a stroke of -1
  // would give 4, which looks like a real time.
  return toReferenceTime(stroke < 0.0 ? stroke : stroke - start);
}

double BodyMotion::motionDuration(DurationType type) {
  const double own = motion ? double(motion->duration()) : 0.0;
  switch (type) {
    case DurationReference:
      return timeWarp ? timeWarp->reference_duration() : own;
    case DurationActual:
      return timeWarp ? timeWarp->actual_duration() : own;
  }
  // Reached only by a value outside the enum.
  return 0.0;
}

double BodyMotion::motionPercent(float refTime) {
  const double reference = motionDuration(DurationReference);
  if (!(reference > 0.0)) return 0.0;
  // The trip to actual time and back applies the same limits as sampling does. Without a warp, 0.5
  // in a 2 second motion gives 0.25.
  const double percent = toReferenceTime(toActualTime(double(refTime))) / reference;
  // The end of the motion and later times give the largest double below 1, which keeps the range
  // half open.
  return percent < 1.0 ? percent : std::nextafter(1.0, 0.0);
}

double BodyMotion::getRefDeltaTime(float refTime, float actualDelta) {
  const double slope = timeWarp ? timeWarp->slope(double(refTime)) : 1.0;
  // The slope is actual time per reference time: at slope 2, an actual step of 0.1 takes 0.05 of
  // reference time. A flat warp gives 0 instead of a division by zero.
  return slope != 0.0 ? double(actualDelta) / slope : 0.0;
}

bool measureBaseTransform(SkSkeleton* skeleton, BodyMotion& bodyMotion, SkJoint* rootJoint) {
  AvMotion* motion = bodyMotion.motion;
  if (!skeleton || !rootJoint || !motion) return false;
  AvRetarget* retarget = retargetFor(motion, skeleton);
  {
    MotionSkeletonBinding binding(motion, skeleton);
    // Just after the start: a motion that starts later than 0 writes nothing at its start.
    poseSkeleton(motion, skeleton, 0.001, retarget);
  }
  // Only the heading counts: pitch and roll of the start pose stay in the frames.
  GmMat rotation;
  jointRotation(rootJoint).get_mat(rotation);
  float rx = 0.0f, ry = 0.0f, rz = 0.0f;
  // Both calls must use the same order code, or ry would not mean the same angle when the heading
  // is rebuilt.
  gm_euler_angles(132, rotation, rx, ry, rz);
  GmMat heading = GmMat::id;
  gm_euler_mat(132, heading, 0.0f, ry, 0.0f);
  bodyMotion.baseRotation = GmQuat(heading);
  // All three coordinates are kept, so the height of sampled roots also becomes relative to the
  // start pose.
  bodyMotion.baseTranslation = jointPosition(rootJoint);
  return true;
}

bool getMotionFrame(AvMotion* motion, const std::vector<SkJoint*>& affectedJoints,
                    BodyMotionFrame& frame, float time, SkSkeleton* skeleton) {
  if (!motion || !skeleton || affectedJoints.empty()) return false;
  {
    MotionSkeletonBinding binding(motion, skeleton);
    // The time goes to the motion unshifted, on its own key time line: with a first key at 2.0,
    // pass 2.5 for the pose half a second in.
    if (motion->frames() > 0)
      motion->apply(time, nullptr, nullptr, SkMotion::Linear, nullptr, false, nullptr);
    skeleton->invalidate_global_matrices();
  }
  captureFrame(affectedJoints, frame);
  return true;
}
