/*
 * Builds the skeleton joint by joint in code, with no file read: each joint is added under the
 * index of one added earlier, so parents come before their children. The pointer comes back with
 * no reference taken here; callers that give it straight to a character hold a ref() across that
 * call.
 */
#pragma once

#include <string>

#include "gm/gm_vec.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"

// The benchmarks' character skeleton, "bench.sk": 60 joints, the face joints among them.
inline constexpr const char* kBenchFaceJoints[] = {"jaw", "tongue", "lip_upper", "lip_lower",
                                                   "head_top"};

// The gaze chain from the hips to the eyes, a few face joints, arms with fingers and legs;
// every joint rotates by a quaternion.
inline AvSkeleton* makeBenchSkeleton() {
  auto* skeleton = new AvSkeleton;
  skeleton->setName("bench.sk");
  // Returns the new joint's index, which a later call takes as its parent; -1 makes the root.
  auto add = [skeleton](const std::string& name, int parent, const GmVec& offset) {
    SkJoint* joint = skeleton->add_joint(SkJoint::TypeQuat, parent);
    joint->name(name);
    joint->offset(offset);
    joint->quat()->active(true);
    return joint->index();
  };
  const int base = add("base", -1, GmVec(0, 100, 0));
  for (int axis = 0; axis < 3; axis++) skeleton->joints()[size_t(base)]->pos()->limits(axis, false);
  int parent = base;
  const char* spine[] = {"spine1", "spine2", "spine3", "spine4", "spine5", "skullbase"};
  const float rise[] = {10, 10, 10, 15, 5, 5};
  int chest = -1;
  for (int i = 0; i < 6; i++) {
    parent = add(spine[i], parent, GmVec(0, rise[i], 0));
    // spine3, 30 above the base, becomes the chest both clavicles hang from, while the loop
    // carries on up to skullbase at 55.
    if (i == 2) chest = parent;
  }
  const int skull = parent;
  add("eyeball_left", skull, GmVec(3.2f, 8, 9));
  add("eyeball_right", skull, GmVec(-3.2f, 8, 9));
  for (const char* face : kBenchFaceJoints) add(face, skull, GmVec(0, 4, 6));
  for (int side = 0; side < 2; side++) {
    const float s = side == 0 ? 1.0f : -1.0f;
    const std::string p = side == 0 ? "l_" : "r_";
    int arm = add(p + "clavicle", chest, GmVec(s * 3, 8, 0));
    for (const char* part : {"shoulder", "elbow", "wrist"})
      arm = add(p + part, arm, GmVec(s * 15, 0, 0));
    for (int finger = 0; finger < 5; finger++) {
      // Each finger starts again from the wrist, which arm holds by now, and chains its three
      // joints from there.
      int joint = arm;
      for (int k = 0; k < 3; k++)
        joint = add(p + "finger" + std::to_string(finger) + std::to_string(k), joint,
                    GmVec(s * 2.5f, 0, float(finger) - 2));
    }
    int leg = add(p + "hip", base, GmVec(s * 9, -5, 0));
    for (const char* part : {"knee", "ankle", "toe"})
      leg = add(p + part, leg, GmVec(0, -40, part[0] == 't' ? 10.0f : 0.0f));
  }
  // Done last, since the channels are made from the joints and the active flags set above.
  skeleton->resetSearchJoint();
  skeleton->make_active_channels();
  return skeleton;
}
