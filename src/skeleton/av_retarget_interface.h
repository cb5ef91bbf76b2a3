#pragma once

#include <string>

#include "avatera_export.h"
#include "gm/gm_quat.h"

// How motion playback maps joint values onto a skeleton of other proportions and rest
// orientations. The retargeting of skeleton pairs implements it.
class AVATERA_API AvRetargetInterface {
 public:
  virtual ~AvRetargetInterface() = default;
  virtual GmQuat applyRetargetJointRotation(const std::string& joint, const GmQuat& q) = 0;
  virtual float applyRetargetJointTranslation(const std::string& joint, float v) = 0;
};
