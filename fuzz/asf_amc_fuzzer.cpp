// The ASF/AMC reader. One input holds both files: the ASF text, a form feed, then the AMC text
// (no form feed at all: an ASF without motion).
#include <fstream>

#include "fuzz_support.h"
#include "motion_fuzz_support.h"
#include "skeleton/parser_asf_amc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzFile asfFile("asf");
  static FuzzFile amcFile("amc");
  const std::string text = fuzzText(data, size);
  const size_t split = text.find('\f');
  std::ifstream asf(asfFile.write(text.substr(0, split)), std::ios::binary);
  std::ifstream amc;
  if (split != std::string::npos) amc.open(amcFile.write(text.substr(split + 1)), std::ios::binary);
  auto* skeleton = new AvSkeleton;
  skeleton->ref();
  {
    AvMotion motion;
    if (ParserASFAMC::parse(amc, *skeleton, motion, asf, 1.0f)) exerciseMotion(motion, skeleton);
  }
  skeleton->unref();
  return 0;
}
