#pragma once

#include <vector>

#include "avatera_export.h"
#include "synthesis/pa_motion_channels.h"

// Follows the base joint of every motion of a playing state, keeps only its heading and ground
// position, and turns the weighted change since the previous frame into the frame's delta: the
// rigid motion by which the character's world offset moves. Its maps cover only the base joint,
// so measuring a motion's base costs a few channels, not a whole pose.
class AVATERA_API PAWorldOffsetTracker : public PAMotionChannels {
 public:
  explicit PAWorldOffsetTracker(PABlendData* data);

  void bindChannels(MeControllerContext* context) override;
  // This frame's delta from the motion times, the buffer as it was before the state wrote,
  // and the motions' time deltas. A frame with nothing to measure keeps the previous delta.
  void update(const std::vector<double>& motionTimes, const GmBuffer<float>& before,
              const std::vector<double>& timeDeltas);
  // The projected base transform of every motion at its motion time (for the idle, of the
  // buffer); empty when the motion times do not match the motions.
  void collectBaseTransforms(const std::vector<double>& motionTimes,
                             const GmBuffer<float>& before, std::vector<GmMat>& out);
  // Rotation from a's to b's by 1 - w, translation w a + (1 - w) b.
  static GmMat blendTransforms(const GmMat& a, const GmMat& b, double w);

  const GmMat& delta() const { return _delta; }
  const GmMat& startBaseTransform() const { return _start; }
  bool firstFrame() const { return _firstFrame; }

 private:
  // The base joint's floats of from into the scratch, which takes from's size.
  void copyBaseFloats(const GmBuffer<float>& from);

  bool _firstFrame = true;
  std::vector<GmMat> _previous;
  // Each motion's last step forward, for the frames where its clock wraps or rests.
  std::vector<GmMat> _steps;
  GmMat _delta;
  GmMat _start;
  std::vector<GmMat> _current;
  GmBuffer<float> _scratch;
};
