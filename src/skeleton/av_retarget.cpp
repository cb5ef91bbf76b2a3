/*
 * Works out how joint values of one skeleton carry over to another, then applies the result value
 * by value. Both initRetarget forms end in the one that takes skeletons, which fills the rotation
 * table and the height ratio; the apply methods only look these up. Before it has run the table is
 * empty, so rotations come back as identity and translations unchanged.
 */
#include "skeleton/av_retarget.h"

#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion_build.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_skeleton.h"

AvRetarget::AvRetarget() = default;

AvRetarget::AvRetarget(const std::string& sourceName, const std::string& targetName)
    : _sourceName(sourceName), _targetName(targetName) {}

bool AvRetarget::initRetarget(std::vector<std::string>& endJoints,
                              std::vector<std::string>& relativeJoints) {
  AvAssetManager* assets = AvSceneServices::get()->getAssetManager();
  if (!assets) return false;
  return initRetarget(assets->getSkeleton(_sourceName), assets->getSkeleton(_targetName),
                      endJoints, relativeJoints);
}

bool AvRetarget::initRetarget(SkSkeleton* source, SkSkeleton* target,
                              std::vector<std::string>& endJoints,
                              std::vector<std::string>& relativeJoints) {
  if (!source || !target) return false;
  std::unique_ptr<SkSkeleton> sourceCopy = zeroPoseSkeletonCopy(source);
  std::unique_ptr<SkSkeleton> targetCopy = zeroPoseSkeletonCopy(target);
  SkSkeleton* s = sourceCopy.get();
  SkSkeleton* t = targetCopy.get();
  // The order matters: the target copy is aligned to the source first, and the height ratio and
  // the offsets are then taken from the aligned copies, with the target's global matrices
  // refreshed in between.
  alignSkeletonToSource(t, s, endJoints, relativeJoints, true);
  _heightRatio = retargetHeightRatio(s, t);
  t->update_global_matrices();
  for (SkJoint* sourceJoint : s->joints()) {
    SkJoint* targetJoint = t->search_joint(sourceJoint->name());
    if (!targetJoint) continue;
    std::pair<GmQuat, GmQuat>& entry = _rotations[sourceJoint->name()];
    retargetRotationOffsets(sourceJoint, targetJoint, entry.first, entry.second);
  }
  return true;
}

GmQuat AvRetarget::applyRetargetJointRotation(const std::string& joint, const GmQuat& q) {
  auto it = _rotations.find(joint);
  if (it == _rotations.end()) return GmQuat();
  return it->second.first * q * it->second.second;
}

// With r = A q B from the forward mapping, inverse(A) r inverse(B) gives q back.
GmQuat AvRetarget::applyRetargetJointRotationInverse(const std::string& joint, const GmQuat& q) {
  auto it = _rotations.find(joint);
  if (it == _rotations.end()) return GmQuat();
  return it->second.first.inverse() * q * it->second.second.inverse();
}

float AvRetarget::applyRetargetJointTranslation(const std::string& joint, float v) {
  return _rotations.count(joint) ? v * _heightRatio : v;
}
