#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "synthesis/body_motion_frame.h"

class BodyMotionInterface;
class SkJoint;
class SkSkeleton;

// A measure that places a motion in a low-dimensional parameter space (where a reach ends,
// how fast a walk goes and turns, how far a jump leads), for real example motions and for
// synthesised blends alike. Measuring may pose the measure's skeleton.
class AVATERA_API MotionParameter {
 public:
  // The joint list is copied; its first joint is the root of the chain frames are captured on.
  MotionParameter(SkSkeleton* skeleton, const std::vector<SkJoint*>& affectedJoints);
  MotionParameter(const MotionParameter&) = delete;
  MotionParameter& operator=(const MotionParameter&) = delete;
  virtual ~MotionParameter() = default;

  // The parameter of one pose, and of a motion at one reference time; measures of whole
  // motions leave the output alone.
  virtual void getPoseParameter(const BodyMotionFrame& frame, std::vector<double>& parameter);
  virtual void getMotionFrameParameter(BodyMotionInterface* motion, float refTime,
                                       std::vector<double>& parameter);
  // The parameter of the whole motion.
  virtual void getMotionParameter(BodyMotionInterface* motion, std::vector<double>& parameter) = 0;

  // Poses the skeleton with the frame (the root position clamped to the root joint's limits,
  // one rotation per affected joint, a frame with fewer rotations posing fewer joints), brings
  // its global matrices up to date and returns the last affected joint of that name, or null.
  SkJoint* setMotionFrame(const BodyMotionFrame& frame, const std::string& jointName);

  SkSkeleton* skeleton() const { return _skeleton; }
  const std::vector<SkJoint*>& affectedJoints() const { return _affectedJoints; }

 protected:
  SkSkeleton* _skeleton;  // not owned
  std::vector<SkJoint*> _affectedJoints;
};
