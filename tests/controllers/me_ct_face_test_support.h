#pragma once

#include <string>
#include <utility>
#include <vector>

#include "gm/gm_quat.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/sk_channel_array.h"

// One channel of a face pose and its values (1 float for a position axis or an Euler angle,
// w x y z for a quaternion).
struct FacePoseChannel {
  std::string joint;
  SkChannel::Type type;
  std::vector<float> values;
};

inline std::vector<float> face_quat(const GmQuat& q) { return {q.w, q.x, q.y, q.z}; }

// A motion of one frame at key time `time` holding the pose, named `name`; the caller owns it.
inline AvMotion* face_pose(const std::string& name, const std::vector<FacePoseChannel>& pose,
                           float time = 0.0f) {
  SkChannelArray channels;
  for (const FacePoseChannel& c : pose) channels.add(c.joint, c.type);
  auto* motion = new AvMotion;
  motion->setName(name);
  motion->init(channels);
  motion->insert_frame(0, time);
  float* posture = motion->posture(0);
  for (const FacePoseChannel& c : pose)
    for (float v : c.values) *posture++ = v;
  return motion;
}

// The process-wide services hold this asset manager while it lives; motions added to it are
// the ones face definitions find by name.
class FaceAssets {
 public:
  FaceAssets() { AvSceneServices::get()->setAssetManager(&assets); }
  ~FaceAssets() { AvSceneServices::get()->setAssetManager(nullptr); }
  FaceAssets(const FaceAssets&) = delete;
  FaceAssets& operator=(const FaceAssets&) = delete;

  AvMotion* add(const std::string& name, const std::vector<FacePoseChannel>& pose,
                float time = 0.0f) {
    AvMotion* motion = face_pose(name, pose, time);
    assets.addMotion(motion);
    return motion;
  }
  // A motion whose contents do not matter.
  AvMotion* add(const std::string& name) { return add(name, {{"mouth", SkChannel::XPos, {0}}}); }

  AvAssetManager assets;
};
