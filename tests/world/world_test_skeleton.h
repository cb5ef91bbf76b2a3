#pragma once

#include <vector>

#include "gm/gm_vec.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"

// One joint of a test skeleton: its name, its parent's index in the list (-1 for the root) and
// its offset.
struct WorldTestJoint {
  const char* name;
  int parent;
  GmVec offset;
};

// A skeleton of quaternion joints as listed; the caller owns it.
inline AvSkeleton* makeWorldTestSkeleton(const std::vector<WorldTestJoint>& specs) {
  auto* skeleton = new AvSkeleton;
  for (const WorldTestJoint& spec : specs) {
    SkJoint* joint = skeleton->add_joint(SkJoint::TypeQuat, spec.parent);
    joint->name(spec.name);
    joint->offset(spec.offset);
    joint->quat()->active(true);
  }
  skeleton->resetSearchJoint();
  skeleton->make_active_channels();
  return skeleton;
}
