// The .skm motion reader (SkMotion::load), and what its motion goes through next.
#include "fuzz_support.h"
#include "gm/gm_input.h"
#include "motion_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzzText(data, size);
  GmInput in(text.c_str(), 0);
  AvMotion motion;
  if (motion.load(in, 1.0)) exerciseMotion(motion, nullptr);
  return 0;
}
