#pragma once

#include <string>
#include <utility>
#include <vector>

#include "avatera_export.h"
#include "synthesis/pa_motion_channels.h"

// Writes a playing state's pose: each weighted motion is applied at its own motion time and the
// results are averaged channel by channel, the base joint losing its heading and ground
// position to the world offset. With a joint list only the rotations of those joints are
// written, replacing the rotations beneath or, in additive mode, composed with them. Blending
// allocates nothing once its buffers have the tree buffer's size.
class AVATERA_API PAFrameBlender : public PAMotionChannels {
 public:
  explicit PAFrameBlender(PABlendData* data);

  // Also finds the rotation channel of each listed joint.
  void bindChannels(MeControllerContext* context) override;
  void blendFrames(GmBuffer<float>& buffer, const std::vector<double>& motionTimes);

  // Empty for the whole frame. Takes effect at the next binding.
  void setJointNames(std::vector<std::string> names) { _jointNames = std::move(names); }
  const std::vector<std::string>& jointNames() const { return _jointNames; }
  bool hasPartialJoints() const { return !_jointNames.empty(); }

 private:
  // Motion index's pose over a copy of the buffer into out, its base joint without heading.
  void poseOfMotion(int index, const GmBuffer<float>& buffer, double motionTime,
                    GmBuffer<float>& out);

  std::vector<std::string> _jointNames;
  // Buffer index of each listed joint's rotation, -1 when the context has none.
  std::vector<int> _jointRotationIndices;
  // Per motion, per listed joint: whether the motion has that joint's rotation.
  std::vector<std::vector<bool>> _jointAnimated;
  GmBuffer<float> _result;
  GmBuffer<float> _pose;
};
