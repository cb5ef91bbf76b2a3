#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "synthesis/body_motion_frame.h"

class MotionParameter;
class MotionProfile;
class SkJoint;
class SkSkeleton;

// A motion that can be sampled in the reference time shared by an example set: a real example
// motion seen through its time warp, or a synthesised blend of examples. Reference times are
// floats, as the time warps and measures use them.
class AVATERA_API BodyMotionInterface {
 public:
  // Which time line a duration is measured on.
  enum DurationType { DurationActual = 0, DurationReference = 1 };

  BodyMotionInterface() = default;
  BodyMotionInterface(const BodyMotionInterface&) = delete;
  BodyMotionInterface& operator=(const BodyMotionInterface&) = delete;
  virtual ~BodyMotionInterface() = default;

  // The parameter of the whole motion by its measure; leaves the output alone without one.
  virtual void getMotionParameter(std::vector<double>& parameter);
  // Poses the skeleton with the motion at refTime and captures the affected joints into frame
  // (root position of the first one, one rotation each), relative to the motion's base
  // transform. Returns the reference time of the pose; -1, frame untouched, when there is
  // nothing to capture.
  virtual double getMotionFrame(float refTime, SkSkeleton* skeleton,
                                const std::vector<SkJoint*>& affectedJoints,
                                BodyMotionFrame& frame) = 0;
  // Raw channel values of the base joint at refTime; (0, 0, 0) and the identity by default.
  virtual GmVec getMotionBaseTranslation(float refTime, const std::string& baseJointName);
  virtual GmQuat getMotionBaseRotation(float refTime, const std::string& baseJointName);
  // Reference time of the stroke.
  virtual double strokeEmphasisTime() = 0;
  virtual double motionDuration(DurationType type) = 0;
  // Where refTime falls in the motion's cycle, in [0, 1).
  virtual double motionPercent(float refTime) = 0;
  // Reference time that passes while actualDelta of the motion's own time passes at refTime.
  virtual double getRefDeltaTime(float refTime, float actualDelta) = 0;

  MotionParameter* motionParameterFunc = nullptr;  // not owned
  MotionProfile* motionProfile = nullptr;          // owned by the example that sets it
};
