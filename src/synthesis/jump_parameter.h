#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "synthesis/motion_parameter.h"

// Where a jump leads: (horizontal distance, height of the base at the stroke, direction as
// asin of the unit displacement's x component in radians).
class AVATERA_API JumpParameter : public MotionParameter {
 public:
  JumpParameter(SkSkeleton* skeleton, const std::vector<SkJoint*>& affectedJoints,
                const std::string& baseJointName);

  void getMotionParameter(BodyMotionInterface* motion, std::vector<double>& parameter) override;

  const std::string& baseJointName() const { return _baseJointName; }

 private:
  std::string _baseJointName;
};
