// The Ogre XML skeleton reader over a document in memory: the skeleton and every motion it
// made, each then used as the engine uses it.
#include <vector>

#include "assets/parser_ogre_skeleton.h"
#include "fuzz_support.h"
#include "motion_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto* skeleton = new AvSkeleton;
  skeleton->ref();
  std::vector<AvMotion*> motions;
  const bool read = ParserOgreSkeleton::parseMemory(*skeleton, motions,
                                                    reinterpret_cast<const char*>(data), size,
                                                    "fuzz.skeleton.xml", 1.0f, true, true);
  for (AvMotion* motion : motions) {
    if (read) exerciseMotion(*motion, skeleton);
    delete motion;
  }
  skeleton->unref();
  return 0;
}
