#pragma once

#include <string>
#include <utility>
#include <vector>

#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "skeleton/av_motion.h"
#include "skeleton/sk_channel_array.h"

// A one-frame pose motion named "grasp" with its stroke at 0: each joint named turns about z
// by its angle in degrees. The caller owns it.
inline AvMotion* makePoseMotion(const std::vector<std::pair<std::string, float>>& rotations) {
  auto* motion = new AvMotion;
  motion->setName("grasp");
  SkChannelArray channels;
  for (const auto& r : rotations) channels.add(r.first, SkChannel::Quat);
  motion->init(channels);
  motion->insert_frame(0, 0.0f);
  float* p = motion->posture(0);
  for (size_t i = 0; i < rotations.size(); ++i) {
    const GmQuat q(GmVec(0, 0, 1), rotations[i].second * 3.1415927f / 180.0f);
    p[4 * i] = q.w;
    p[4 * i + 1] = q.x;
    p[4 * i + 2] = q.y;
    p[4 * i + 3] = q.z;
  }
  motion->synch_points().set_all(0, 0, 0, 0, 0, 0, 0);
  return motion;
}
