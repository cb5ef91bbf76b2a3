#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_buffer.h"
#include "gm/gm_mat.h"
#include "gm/gm_quat.h"

class MeControllerContext;
class PABlendData;
class SkMotion;

// What the frame blender and the world-offset tracker of a playing state share: where each
// motion's channels lie in the controller tree's buffer, where the base joint's position and
// rotation lie, the base joint's rest rotation, and the split of the base joint's transform
// into what the pose keeps (pitch, roll and height) and what the world offset carries (heading
// and ground position).
class AVATERA_API PAMotionChannels {
 public:
  explicit PAMotionChannels(PABlendData* data);
  PAMotionChannels(const PAMotionChannels&) = delete;
  PAMotionChannels& operator=(const PAMotionChannels&) = delete;
  virtual ~PAMotionChannels();

  // Per motion of the state, per channel of that motion: the buffer index of the context's
  // channel of the same joint name and type, -1 when absent. Rebuilt from scratch, so a new
  // buffer layout replaces the old maps.
  virtual void bindChannels(MeControllerContext* context);
  // The context channels and buffer indices of the base joint's XPos, YPos, ZPos and Quat.
  void findBaseJointChannels(MeControllerContext* context, const std::string& jointName);
  bool bound() const { return _bound; }

  // Rotation from the base joint's Quat floats, translation from its position floats; a
  // missing channel reads as identity or 0.
  GmMat readBaseTransform(const float* buffer) const;
  // The inverse: only the channels the buffer holds are written.
  void writeBaseTransform(const GmMat& m, float* buffer) const;
  // to becomes a copy of from, reallocated only when the sizes differ.
  static void copyBuffer(GmBuffer<float>& to, const GmBuffer<float>& from);
  // The motion at a time (single precision) through a channel map, linear, not additive.
  static void applyMotionAt(GmBuffer<int>& map, float* buffer, double time, SkMotion* motion);
  // The heading and ground position of a base transform: a heading-only rotation with the x
  // and z translation (and y when the state moves its height into the world offset).
  GmMat projectBaseTransform(const GmMat& m) const;
  // What the pose keeps of a base transform: pitch and roll, no translation but its height
  // (unless the height goes into the world offset).
  GmMat removeBaseHeading(const GmMat& m) const;

  const GmQuat& restRotation() const { return _restRotation; }
  void setRestRotation(const GmQuat& rotation) { _restRotation = rotation; }
  std::vector<GmBuffer<int>>& channelMaps() { return _maps; }
  const std::vector<GmBuffer<int>>& channelMaps() const { return _maps; }
  // Context channel index per motion channel, -1 when absent: for marking what was written.
  const std::vector<GmBuffer<int>>& contextChannels() const { return _contextChannels; }
  // Buffer index of the base joint's channel: 0 XPos, 1 YPos, 2 ZPos, 3 Quat.
  int baseBufferIndex(int which) const { return _baseIndices[which]; }
  int baseChannel(int which) const { return _baseChannels[which]; }
  // True when every index the maps and the base joint use lies inside a buffer of that size.
  bool fits(int bufferFloats) const { return _extent <= bufferFloats; }

 protected:
  // Builds the maps; with onlyJoint, channels of other joints (and every channel but the
  // position and rotation ones) map to -1.
  void buildMaps(MeControllerContext* context, const std::string* onlyJoint);
  PABlendData* blendData() const { return _data; }

 private:
  PABlendData* _data;
  bool _bound = false;
  std::vector<GmBuffer<int>> _maps;
  std::vector<GmBuffer<int>> _contextChannels;
  int _baseChannels[4] = {-1, -1, -1, -1};
  int _baseIndices[4] = {-1, -1, -1, -1};
  GmQuat _restRotation;
  int _mapExtent = 0;
  int _extent = 0;
};
