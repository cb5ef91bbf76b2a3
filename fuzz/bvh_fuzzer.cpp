// The full BVH reader: hierarchy and motion into a skeleton and a motion.
#include <fstream>

#include "fuzz_support.h"
#include "motion_fuzz_support.h"
#include "skeleton/parser_bvh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzFile file("bvh");
  std::ifstream in(file.write(fuzzText(data, size)), std::ios::binary);
  auto* skeleton = new AvSkeleton;
  skeleton->ref();
  {
    AvMotion motion;
    if (ParserBVH::parse(*skeleton, motion, "fuzz", in, 1.0f)) exerciseMotion(motion, skeleton);
  }
  skeleton->unref();
  return 0;
}
