#pragma once

#include <initializer_list>
#include <string>

#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"

// A skeleton "base" (free position, quaternion) with one rotating child per name given, each
// under the one before it, 10 units apart in y.
inline AvSkeleton* makeChainSkeleton(std::initializer_list<const char*> names) {
  auto* skeleton = new AvSkeleton;
  skeleton->setName("chain.sk");
  SkJoint* base = skeleton->add_joint(SkJoint::TypeQuat, -1);
  base->name("base");
  base->quat()->active(true);
  for (int axis = 0; axis < 3; ++axis) base->pos()->limits(axis, false);
  int parent = 0;
  for (const char* name : names) {
    SkJoint* joint = skeleton->add_joint(SkJoint::TypeQuat, parent);
    joint->name(name);
    joint->offset(GmVec(0.0f, 10.0f, 0.0f));
    joint->quat()->active(true);
    parent = joint->index();
  }
  skeleton->resetSearchJoint();
  skeleton->make_active_channels();
  return skeleton;
}
