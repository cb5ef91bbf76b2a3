// The MTL reader, through an OBJ file that names the library and uses its first material.
#include "fuzz_support.h"
#include "mesh_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzzText(data, size);
  FuzzFile mtl("mtl");
  const std::string& library = mtl.write(text);
  // The first material's name, so that faces use what the library defines.
  std::string first;
  const size_t at = text.find("newmtl ");
  if (at != std::string::npos) first = text.substr(at + 7, text.find('\n', at) - at - 7);
  FuzzFile obj("obj");
  GmModel model;
  const std::string source = "mtllib " + library + "\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl " + first +
                             "\nf 1 2 3\nusemtl none\nf 1 3 2\n";
  if (model.import_obj(obj.write(source).c_str())) exerciseModel(model);
  return 0;
}
