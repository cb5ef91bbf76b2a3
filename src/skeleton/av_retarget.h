#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "avatera_export.h"
#include "gm/av_referable.h"
#include "gm/gm_quat.h"
#include "skeleton/av_retarget_interface.h"

class SkSkeleton;

// Maps joint rotations and root translations of motions made for one registered skeleton (the
// source) onto another (the target) whose joints have the same names but other rest
// orientations and proportions: per joint a pair of offset rotations (A, B) with q -> A q B, and
// one height ratio for translations.
class AVATERA_API AvRetarget : public AvRetargetInterface, public AvReferable {
 public:
  AvRetarget();
  AvRetarget(const std::string& sourceName, const std::string& targetName);

  // False when either skeleton is not registered with the asset manager.
  bool initRetarget(std::vector<std::string>& endJoints,
                    std::vector<std::string>& relativeJoints);
  // The same from two given skeletons, which are not changed; false when either is null.
  bool initRetarget(SkSkeleton* source, SkSkeleton* target, std::vector<std::string>& endJoints,
                    std::vector<std::string>& relativeJoints);

  // Identity for a joint without an entry, whatever q is.
  GmQuat applyRetargetJointRotation(const std::string& joint, const GmQuat& q) override;
  GmQuat applyRetargetJointRotationInverse(const std::string& joint, const GmQuat& q);
  // v unchanged for a joint without an entry.
  float applyRetargetJointTranslation(const std::string& joint, float v) override;

  const std::string& getSourceName() const { return _sourceName; }
  const std::string& getTargetName() const { return _targetName; }
  float getHeightRatio() const { return _heightRatio; }
  bool hasEntry(const std::string& joint) const { return _rotations.count(joint) != 0; }

 private:
  std::string _sourceName;
  std::string _targetName;
  std::map<std::string, std::pair<GmQuat, GmQuat>> _rotations;
  float _heightRatio = 1.0f;
};
