#pragma once

#include <string>
#include <utility>
#include <vector>

#include "gm/gm_quat.h"
#include "skeleton/sk_channel.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_motion.h"

// Support of the motion editing and stroke hold tests: hand-built layouts and frame readers.

inline SkChannelArray editTestLayout(
    const std::vector<std::pair<std::string, SkChannel::Type>>& list) {
  SkChannelArray channels;
  for (const auto& c : list) channels.add(c.first, c.second);
  channels.count_floats();
  return channels;
}

// The base's position and rotation and an arm's rotation, then the given channels.
inline SkChannelArray editTestBaseAndArm(
    const std::vector<std::pair<std::string, SkChannel::Type>>& more) {
  std::vector<std::pair<std::string, SkChannel::Type>> list = {
      {"base", SkChannel::XPos}, {"base", SkChannel::YPos}, {"base", SkChannel::ZPos},
      {"base", SkChannel::Quat}, {"arm", SkChannel::Quat}};
  list.insert(list.end(), more.begin(), more.end());
  return editTestLayout(list);
}

inline void editTestWriteQuat(float* p, const GmQuat& q) {
  p[0] = q.w;
  p[1] = q.x;
  p[2] = q.y;
  p[3] = q.z;
}

inline std::vector<float> editTestPosture(const SkMotion& motion, int f) {
  return std::vector<float>(motion.posture(f), motion.posture(f) + motion.posture_size());
}
