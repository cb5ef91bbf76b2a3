#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gm/gm_synch_points.h"
#include "skeleton/av_motion.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_pos.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

struct BreathingTestFrame {
  float keytime;
  std::vector<float> values;
};

// A motion over the channels with one frame per row and the given stroke sync time (negative:
// none).
inline std::unique_ptr<AvMotion> makeBreathingTestMotion(
    const SkChannelArray& channels, const std::vector<BreathingTestFrame>& frames, double stroke,
    const std::string& name = "") {
  auto motion = std::make_unique<AvMotion>();
  motion->setName(name);
  motion->init(channels);
  for (size_t f = 0; f < frames.size(); f++) {
    motion->insert_frame(int(f), frames[f].keytime);
    for (size_t v = 0; v < frames[f].values.size(); v++)
      motion->posture(int(f))[v] = frames[f].values[v];
  }
  motion->synch_points().set_time(gmSynchPoints::STROKE, stroke);
  return motion;
}

// The lungs of the tests: "chest" rises from 0 to 10 along X between its first key and the stroke
// time one second later, so the written position is ten times the volume.
inline std::unique_ptr<AvMotion> makeLungsMotion(float firstKey = 0.0f,
                                                 const std::string& name = "") {
  SkChannelArray channels;
  channels.add("chest", SkChannel::XPos);
  return makeBreathingTestMotion(channels, {{firstKey, {0.0f}}, {firstKey + 1.0f, {10.0f}}}, 1.0,
                                 name);
}

// root (Quat) -> chest (free X position, Quat), beside the parameter joints breathX and breathY
// (free X position each).
template <class Skeleton = SkSkeleton>
Skeleton* makeBreathingTestSkeleton() {
  auto* s = new Skeleton;
  SkJoint* root = s->add_joint(SkJoint::TypeQuat, -1);
  root->name("root");
  root->quat()->active(true);
  SkJoint* chest = s->add_joint(SkJoint::TypeQuat, 0);
  chest->name("chest");
  chest->pos()->limits(0, false);
  chest->quat()->active(true);
  for (const char* name : {"breathX", "breathY"}) {
    SkJoint* joint = s->add_joint(SkJoint::TypeQuat, 0);
    joint->name(name);
    joint->pos()->limits(0, false);
  }
  return s;
}
