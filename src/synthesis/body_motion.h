#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "synthesis/body_motion_interface.h"

class AvMotion;
class MotionTimeWarpFunc;

// One real example motion seen through its time warp, with the heading and position it starts
// from (its base transform), which sampled poses are expressed relative to. Motion times are
// counted from the motion's first key time.
class AVATERA_API BodyMotion : public BodyMotionInterface {
 public:
  BodyMotion() = default;
  // Deletes the time warp.
  ~BodyMotion() override;

  // Applies the motion to the skeleton at the warped time (retargeted when the skeleton is not
  // the one the motion was made for) and captures the affected joints; the motion's own
  // connection is restored afterwards. The first rotation and the root position have the base
  // transform removed. -1, frame untouched, without joints, skeleton or motion.
  double getMotionFrame(float refTime, SkSkeleton* skeleton,
                        const std::vector<SkJoint*>& affectedJoints,
                        BodyMotionFrame& frame) override;
  // The base joint's XPos, YPos, ZPos (missing ones 0) and Quat (missing: identity) values in
  // the frame at the warped time, without interpolation and without a skeleton.
  GmVec getMotionBaseTranslation(float refTime, const std::string& baseJointName) override;
  GmQuat getMotionBaseRotation(float refTime, const std::string& baseJointName) override;
  // The motion's stroke time on the reference time line (0 when the stroke is unset).
  double strokeEmphasisTime() override;
  double motionDuration(DurationType type) override;
  double motionPercent(float refTime) override;
  double getRefDeltaTime(float refTime, float actualDelta) override;

  // A warp or motion missing reads as the identity warp over the motion's own duration.
  double toActualTime(double referenceTime) const;
  double toReferenceTime(double actualTime) const;

  AvMotion* motion = nullptr;              // not owned
  MotionTimeWarpFunc* timeWarp = nullptr;  // owned
  GmVec baseTranslation;
  GmQuat baseRotation;

 private:
  // Index of the frame a warped reference time falls in (no interpolation); -1 without frames.
  int frameAt(float refTime) const;
};

// Sets the base transform of an example: its motion is applied to the skeleton just after its
// start, and the root joint's heading (its rotation about the vertical axis) and position
// become the base rotation and translation. The motion's connection is restored afterwards.
// False, changing nothing, without skeleton, root joint or motion.
AVATERA_API bool measureBaseTransform(SkSkeleton* skeleton, BodyMotion& bodyMotion,
                                      SkJoint* rootJoint);

// The pose of a motion at an actual motion time (no warp, no retargeting, no base transform),
// captured like BodyMotion::getMotionFrame. False, frame untouched, without motion, skeleton
// or joints.
AVATERA_API bool getMotionFrame(AvMotion* motion, const std::vector<SkJoint*>& affectedJoints,
                                BodyMotionFrame& frame, float time, SkSkeleton* skeleton);
