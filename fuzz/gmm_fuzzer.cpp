// The .gmm mesh reader (GmModel::load), then save, load and compare.
#include "fuzz_support.h"
#include "mesh_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzzText(data, size);
  GmInput in(text.c_str(), 0);
  GmModel model;
  if (model.load(in)) exerciseModel(model);
  return 0;
}
