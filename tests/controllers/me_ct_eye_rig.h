#pragma once

#include <string>

#include "controllers/me_ct_test_tree.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

// A head with two eyeballs (quaternions), the blink action-unit and viseme joints (X position)
// and four eyelid joints (Y position), zero pose stored. The right eyeball may be turned at
// rest, so that the eyes' frames differ.
inline SkSkeleton* me_ct_eye_skeleton(const GmQuat& right_eye_rest = GmQuat()) {
  auto* s = new SkSkeleton;
  SkJoint* root = s->add_joint(SkJoint::TypeQuat, -1);
  root->name("root");
  root->quat()->active(true);
  SkJoint* head = s->add_joint(SkJoint::TypeQuat, 0);
  head->name("head");
  head->offset(GmVec(0, 1.6f, 0));
  head->quat()->active(true);
  const int head_index = head->index();
  SkJoint* left = s->add_joint(SkJoint::TypeQuat, head_index);
  left->name("eyeball_left");
  left->offset(GmVec(0.03f, 0.05f, 0.08f));
  left->quat()->active(true);
  SkJoint* right = s->add_joint(SkJoint::TypeQuat, head_index);
  right->name("eyeball_right");
  right->offset(GmVec(-0.03f, 0.05f, 0.08f));
  right->quat()->active(true);
  right->quat()->prerot(right_eye_rest);
  for (const char* weight : {"au_45_left", "au_45_right", "blink"}) {
    SkJoint* j = s->add_joint(SkJoint::TypeQuat, 0);
    j->name(weight);
    j->kind(1);
    j->pos()->limits(0, false);
  }
  for (const char* lid :
       {"upper_eyelid_left", "upper_eyelid_right", "lower_eyelid_left", "lower_eyelid_right"}) {
    SkJoint* j = s->add_joint(SkJoint::TypeQuat, head_index);
    j->name(lid);
    j->pos()->limits(1, false);
  }
  s->make_active_channels();
  s->updateGlobalMatricesZero();
  return s;
}

// A tree over the eye skeleton whose first controller writes the eyes' base rotations every
// frame, as the motion under the eye controllers would (the frame loop also resets the buffer).
class MeCtEyeTree : public MeCtTestTree {
 public:
  explicit MeCtEyeTree(const GmQuat& right_eye_rest = GmQuat())
      : MeCtTestTree(me_ct_eye_skeleton(right_eye_rest)) {
    eyes = add(me_ct_writer(
        me_ct_channels({{"eyeball_left", SkChannel::Quat}, {"eyeball_right", SkChannel::Quat}}),
        {1, 0, 0, 0, 1, 0, 0, 0}));
  }

  void set_eyes(const GmQuat& left, const GmQuat& right) {
    const float values[8] = {left.w, left.x, left.y, left.z, right.w, right.x, right.y, right.z};
    eyes->set_data(values);
  }

  GmQuat rotation(const std::string& joint) {
    const float* q = value(joint, SkChannel::Quat);
    return q ? GmQuat(q) : GmQuat(0, 0, 0, 0);
  }

  MeCtChannelWriter* eyes;
};

// Rotation angle in degrees, whatever the sign of w.
inline float me_ct_angle_degrees(const GmQuat& q) {
  GmQuat u = q;
  u.normalize();
  return u.angle() * 57.29578f;
}
