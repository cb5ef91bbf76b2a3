// The motion-only BVH reader, on the road a motion text loaded from memory takes: the asset
// manager's load_motion, whose motion reader hands text starting with HIERARCHY to it.
#include "fuzz_support.h"
#include "motion_fuzz_support.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AvAssetManager assets;
  if (assets.load_motion(data, static_cast<int>(size), "fuzz.bvh") != 0) return 0;
  for (const std::string& name : assets.getMotionNames())
    if (AvMotion* motion = assets.getMotion(name)) exerciseMotion(*motion, nullptr);
  return 0;
}
