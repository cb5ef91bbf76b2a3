#pragma once

#include <cmath>
#include <string>

#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_motion.h"
#include "skeleton/sk_skeleton.h"

// The benchmarks' motion: "joint0" to "joint<n-1>", a root translation and one quaternion per
// joint, each joint swaying on its own sine, as captured motion does: neighbouring frames differ
// by a few degrees.
inline void buildSwayMotion(SkMotion& m, int joints, int frames, float frameTime) {
  SkChannelArray channels;
  channels.add("joint0", SkChannel::XPos);
  channels.add("joint0", SkChannel::YPos);
  channels.add("joint0", SkChannel::ZPos);
  for (int j = 0; j < joints; j++) channels.add("joint" + std::to_string(j), SkChannel::Quat);
  m.init(channels);
  for (int f = 0; f < frames; f++) {
    const float t = f * frameTime;
    m.insert_frame(f, t);
    float* p = m.posture(f);
    p[0] = std::sin(t);
    p[1] = 90 + 0.1f * std::cos(t);
    p[2] = t;
    for (int j = 0; j < joints; j++) {
      const GmQuat q(GmVec(float(j % 3 == 0), float(j % 3 == 1), float(j % 3 == 2)),
                     0.6f * std::sin(2.0f * t + 0.1f * j));
      float* d = p + 3 + 4 * j;
      d[0] = q.w;
      d[1] = q.x;
      d[2] = q.y;
      d[3] = q.z;
    }
  }
}

// The joints the sway motion drives, "joint0" (free to move) to "joint<n-1>", as a chain under
// the joint of index parent (-1: joint0 is the root).
inline void addSwayChain(SkSkeleton& skeleton, int joints, int parent) {
  for (int j = 0; j < joints; j++) {
    SkJoint* joint = skeleton.add_joint(SkJoint::TypeQuat, parent + j);
    joint->name("joint" + std::to_string(j));
    joint->quat()->active(true);
    if (j == 0)
      for (int axis = 0; axis < 3; axis++) joint->pos()->limits(axis, false);
  }
}
