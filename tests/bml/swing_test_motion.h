#pragma once

#include <string>
#include <vector>

#include "gm/gm_quat.h"
#include "gm/gm_synch_points.h"
#include "skeleton/av_motion.h"

// A one-second gesture whose joints (the shoulders unless named) all turn about z at turn
// radians per second from the angle given; sync points 0, 0.2, 0.4, 0.5, 0.6, 0.8, 1.0.
inline AvMotion* swingTestMotion(const std::string& name, float turn, float from = 0.0f,
                                 const std::vector<const char*>& joints = {"l_shoulder",
                                                                           "r_shoulder"}) {
  auto* motion = new AvMotion;
  motion->setName(name);
  SkChannelArray channels;
  for (const char* joint : joints) channels.add(joint, SkChannel::Quat);
  channels.count_floats();
  motion->init(channels);
  for (int f = 0; f <= 10; ++f) {
    const float t = 0.1f * float(f);
    motion->insert_frame(f, t);
    const GmQuat q(GmVec(0, 0, 1), from + turn * t);
    float* p = motion->posture(f);
    for (size_t j = 0; j < joints.size(); ++j) {
      p[4 * j] = q.w;
      p[4 * j + 1] = q.x;
      p[4 * j + 2] = q.y;
      p[4 * j + 3] = q.z;
    }
  }
  motion->synch_points().set_all(0.0, 0.2, 0.4, 0.5, 0.6, 0.8, 1.0);
  return motion;
}
