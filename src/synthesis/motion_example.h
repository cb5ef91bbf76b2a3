#pragma once

#include <vector>

#include "avatera_export.h"
#include "synthesis/body_motion.h"
#include "synthesis/interpolation_example.h"

// A real example motion of an example set: its measured parameter and its own weight entry,
// together with the motion it samples. Owns its profile (and, as a BodyMotion, its warp).
class AVATERA_API MotionExample : public InterpolationExample, public BodyMotion {
 public:
  MotionExample() = default;
  ~MotionExample() override;

  // The parameter its measure gives the motion.
  void getExampleParameter(std::vector<double>& parameter) override;
};
