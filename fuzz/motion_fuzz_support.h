#pragma once

#include <cmath>
#include <vector>

#include <cstdio>

#include "gm/gm_output.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"

// What a reader's product goes through next in the engine: the motion sampled at its ends and
// in between (into its own layout, then into the skeleton's joints when there is one), the
// skeleton's global matrices, and the motion written back as .skm text.
inline void exerciseMotion(AvMotion& motion, AvSkeleton* skeleton) {
  std::vector<float> buffer(static_cast<size_t>(motion.posture_size()) + 1);
  const float end = motion.duration();
  const float times[] = {-1.0f, 0.0f, end * 0.37f, end, end + 1.0f};
  for (float t : times) {
    motion.apply(t, buffer.data(), nullptr);
    motion.apply(t, buffer.data(), nullptr, SkMotion::Ease);
  }
  if (skeleton && skeleton->root()) {
    motion.connect(skeleton);
    for (float t : times) {
      motion.apply(t);
      skeleton->update_global_matrices();
    }
    motion.disconnect();
  }
  // To a file: the writer's own road for saved motions, and no text kept in memory.
  GmOutput out(std::fopen("/dev/null", "w"));
  motion.save(out);
}
