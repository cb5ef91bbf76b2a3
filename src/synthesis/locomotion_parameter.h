#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "synthesis/motion_parameter.h"

// How a locomotion example moves: (path speed, turning speed in degrees per second, speed
// along x) of its base joint.
class AVATERA_API LocomotionParameter : public MotionParameter {
 public:
  LocomotionParameter(SkSkeleton* skeleton, const std::vector<SkJoint*>& affectedJoints,
                      const std::string& baseJointName);

  void getMotionParameter(BodyMotionInterface* motion, std::vector<double>& parameter) override;

  const std::string& baseJointName() const { return _baseJointName; }

 private:
  std::string _baseJointName;
};
