#pragma once

#include <map>
#include <string>

#include "avatera_export.h"

class SkMotion;

// Named measurements of one example motion, kept with the example for later analyses. Nothing
// fills or reads them yet.
class AVATERA_API MotionProfile {
 public:
  explicit MotionProfile(SkMotion* motion = nullptr) : motion(motion) {}
  virtual ~MotionProfile() = default;

  SkMotion* motion;  // not owned
  std::map<std::string, double> channelValues[3];
  std::map<std::string, double> speeds;
  std::map<std::string, double> timings;
};
