// The COLLADA reader over a document in memory: skeleton and motion, then what the engine does
// with them next.
#include "assets/parser_open_collada.h"
#include "fuzz_support.h"
#include "motion_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto* skeleton = new AvSkeleton;
  skeleton->ref();
  {
    AvMotion motion;
    if (ParserOpenCOLLADA::parseMemory(motion, *skeleton, reinterpret_cast<const char*>(data), size,
                                       "fuzz.dae", 1.0f, true, true))
      exerciseMotion(motion, skeleton);
  }
  skeleton->unref();
  return 0;
}
