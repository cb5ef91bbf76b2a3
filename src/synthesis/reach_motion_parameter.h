#pragma once

#include <vector>

#include "avatera_export.h"
#include "synthesis/motion_parameter.h"

// Where a reach ends: the end effector's position at the motion's stroke, in the frame of the
// root joint (so the root's own placement in the world does not count).
class AVATERA_API ReachMotionParameter : public MotionParameter {
 public:
  // Both joints are joints of the skeleton; the end effector should be among the affected
  // joints. A missing joint measures (0, 0, 0).
  ReachMotionParameter(SkSkeleton* skeleton, const std::vector<SkJoint*>& affectedJoints,
                       SkJoint* reachJoint, SkJoint* rootJoint);

  // The frame parameter at the motion's stroke.
  void getMotionParameter(BodyMotionInterface* motion, std::vector<double>& parameter) override;
  void getMotionFrameParameter(BodyMotionInterface* motion, float refTime,
                               std::vector<double>& parameter) override;
  // Poses the skeleton with the frame and gives the end effector's global position in the root
  // joint's frame, three values.
  void getPoseParameter(const BodyMotionFrame& frame, std::vector<double>& parameter) override;

  SkJoint* reachJoint() const { return _reachJoint; }
  SkJoint* rootJoint() const { return _rootJoint; }

 private:
  SkJoint* _reachJoint;
  SkJoint* _rootJoint;
  BodyMotionFrame _frame;  // kept so that measuring allocates nothing
};
