#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "gm/av_test_log_capture.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_channel.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"

// A small humanoid in the standard joint names, built in code so that tests can make variants of
// it: other scales, other joint orientations, other rest directions of a limb.
struct AvTestRigJoint {
  const char* name;
  const char* parent;
  GmVec offset;
};

inline const std::vector<AvTestRigJoint>& avTestRigJoints() {
  static const std::vector<AvTestRigJoint> joints = {
      {"base", "", GmVec(0, 1.0f, 0)},
      {"l_hip", "base", GmVec(0.1f, -0.05f, 0)},
      {"l_knee", "l_hip", GmVec(0, -0.45f, 0.02f)},
      {"l_ankle", "l_knee", GmVec(0, -0.45f, -0.02f)},
      {"l_toe", "l_ankle", GmVec(0, -0.05f, 0.15f)},
      {"r_hip", "base", GmVec(-0.1f, -0.05f, 0)},
      {"r_knee", "r_hip", GmVec(0, -0.45f, 0.02f)},
      {"r_ankle", "r_knee", GmVec(0, -0.45f, -0.02f)},
      {"r_toe", "r_ankle", GmVec(0, -0.05f, 0.15f)},
      {"spine1", "base", GmVec(0, 0.1f, 0)},
      {"spine3", "spine1", GmVec(0, 0.3f, 0.01f)},
      {"skullbase", "spine3", GmVec(0, 0.2f, 0)},
      {"head_top", "skullbase", GmVec(0, 0.2f, 0.05f)},
      {"l_shoulder", "spine3", GmVec(0.2f, 0.15f, 0)},
      {"l_elbow", "l_shoulder", GmVec(0.3f, 0, 0)},
      {"l_wrist", "l_elbow", GmVec(0.25f, 0, 0)},
      {"r_shoulder", "spine3", GmVec(-0.2f, 0.15f, 0)},
      {"r_elbow", "r_shoulder", GmVec(-0.3f, 0, 0)},
      {"r_wrist", "r_elbow", GmVec(-0.25f, 0, 0)},
  };
  return joints;
}

struct AvTestRigOptions {
  float scale = 1.0f;
  // Each joint's frame turned by a rotation of its own (a pre-rotation), with the offsets of its
  // children expressed in the turned frame, so that the rest shape stays the same.
  bool preRotations = false;
  // The left arm hangs down at rest instead of pointing sideways.
  bool leftArmDown = false;
};

// A distinct, fixed rotation for joint i.
inline GmQuat avTestRigPreRotation(int i) {
  GmVec axis(std::sin(1.7f * float(i) + 0.3f), std::cos(0.9f * float(i) + 1.1f),
             std::sin(2.3f * float(i) + 2.0f));
  axis.normalize();
  return GmQuat(axis, 0.4f + 0.23f * float(i % 5));
}

// A skeleton from rows listed parents first; the first row is the root, which alone has
// position channels. Every joint has a quaternion channel.
inline AvSkeleton* avTestSkeleton(const std::string& name, const std::vector<AvTestRigJoint>& table,
                                  const AvTestRigOptions& options = {}) {
  AvSkeleton* skeleton = new AvSkeleton;
  skeleton->setName(name);
  std::map<std::string, int> index;
  std::map<std::string, GmQuat> restGlobal;
  for (size_t i = 0; i < table.size(); i++) {
    const AvTestRigJoint& row = table[i];
    const bool isRoot = i == 0;
    SkJoint* joint = skeleton->add_joint(SkJoint::TypeQuat, isRoot ? -1 : index.at(row.parent));
    index[row.name] = int(i);
    joint->name(row.name);
    GmVec offset = row.offset * options.scale;
    if (options.leftArmDown && (std::string(row.name) == "l_elbow" || std::string(row.name) == "l_wrist"))
      offset = GmVec(0, -row.offset.norm() * options.scale, 0);
    const GmQuat parentGlobal = isRoot ? GmQuat() : restGlobal[row.parent];
    GmQuat pre;
    if (options.preRotations) pre = avTestRigPreRotation(int(i));
    joint->offset(offset * parentGlobal.inverse());
    restGlobal[row.name] = parentGlobal * pre;
    joint->quat()->active(true);
    if (options.preRotations) joint->quat()->prerot(pre);
    if (isRoot)
      for (int axis = 0; axis < 3; axis++) joint->pos()->limits(axis, false);
  }
  skeleton->make_active_channels();
  skeleton->updateJointMap();
  skeleton->invalidate_global_matrices();
  skeleton->update_global_matrices();
  return skeleton;
}

inline AvSkeleton* avTestRig(const std::string& name, const AvTestRigOptions& options = {}) {
  return avTestSkeleton(name, avTestRigJoints(), options);
}

// A copy of a skeleton whose joints have no rest rotations, scaled, with every joint frame
// turned by a pre-rotation of its own and the offsets expressed in the turned frames: the same
// rest shape at another size, with other joint orientations.
inline AvSkeleton* avTestTurnedCopy(AvSkeleton* source, const std::string& name, float scale) {
  AvSkeleton* copy = new AvSkeleton(*source);
  copy->setName(name);
  std::map<SkJoint*, GmQuat> restGlobal;
  int i = 0;
  for (SkJoint* joint : copy->joints()) {
    const GmQuat parentGlobal = joint->parent() ? restGlobal[joint->parent()] : GmQuat();
    const GmQuat pre = avTestRigPreRotation(i++);
    joint->offset(joint->offset() * scale * parentGlobal.inverse());
    joint->quat()->prerot(pre);
    restGlobal[joint] = parentGlobal * pre;
  }
  copy->invalidate_global_matrices();
  copy->update_global_matrices();
  return copy;
}

// A motion over the rig's channels: base translation plus a rotation on every joint, each frame
// different.
inline AvMotion* avTestRigMotion(AvSkeleton* skeleton, int frames = 5) {
  AvMotion* motion = new AvMotion;
  motion->setName("rig_motion");
  motion->init(skeleton->channels());
  const SkChannelArray& channels = motion->channels();
  for (int f = 0; f < frames; f++) {
    motion->insert_frame(f, 0.1f * float(f));
    float* p = motion->posture(f);
    int position = 0;
    for (int c = 0; c < channels.size(); c++) {
      const SkChannel::Type type = channels.type(c);
      const float phase = 0.7f * float(c) + 0.5f * float(f);
      if (type == SkChannel::Quat) {
        GmVec axis(std::sin(phase), std::cos(1.3f * phase), std::sin(0.4f * phase + 1.0f));
        axis.normalize();
        const GmQuat q(axis, 0.3f + 0.1f * std::sin(phase));
        p[position] = q.w;
        p[position + 1] = q.x;
        p[position + 2] = q.y;
        p[position + 3] = q.z;
      } else {
        p[position] = 0.05f * std::sin(phase);
      }
      position += SkChannel::size(type);
    }
  }
  return motion;
}

// Global joint positions after posing the skeleton with the motion's frame f.
inline std::map<std::string, GmVec> avTestPose(AvSkeleton* skeleton, AvMotion* motion, int f) {
  skeleton->clearJointValues();
  motion->connect(skeleton);
  motion->apply_frame(f);
  motion->disconnect();
  skeleton->invalidate_global_matrices();
  skeleton->update_global_matrices();
  std::map<std::string, GmVec> positions;
  for (SkJoint* j : skeleton->joints()) positions[j->name()] = j->gmat().get_translation();
  return positions;
}

inline bool avTestLogged(const AvTestLogCapture& log, const std::string& text) {
  return std::any_of(log.lines.begin(), log.lines.end(),
                     [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// The same rotation, of either sign.
inline void avExpectSameRotation(const GmQuat& a, const GmQuat& b, float tolerance = 1e-4f) {
  const float d = std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z);
  EXPECT_NEAR(d, 1.0f, tolerance) << "(" << a.w << " " << a.x << " " << a.y << " " << a.z
                                  << ") vs (" << b.w << " " << b.x << " " << b.y << " " << b.z
                                  << ")";
}
