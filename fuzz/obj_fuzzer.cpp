// The OBJ reader (GmModel::import_obj) over an in-memory file.
#include "fuzz_support.h"
#include "mesh_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFile file("obj");
  GmModel model;
  if (model.import_obj(file.write(fuzzText(data, size)).c_str())) exerciseModel(model);
  return 0;
}
