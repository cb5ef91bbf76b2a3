// The Ogre material script reader over a file of the input's bytes, with models naming the first
// materials the script names (and one it does not), so that their blocks are walked.
#include "assets/parse_ogre.h"
#include "fuzz_support.h"
#include "gm/gm_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzzText(data, size);
  FuzzFile script("material");
  const std::string& path = script.write(text);
  std::vector<GmModel*> models;
  auto named = [&](const std::string& name) {
    auto* m = new GmModel;
    m->material_names = {name};
    models.push_back(m);
  };
  named("none of the script's");
  for (size_t at = text.find("material "); at != std::string::npos && models.size() < 8;
       at = text.find("material ", at + 1)) {
    const size_t start = at + 9, end = text.find_first_of(" \t\r\n", start);
    named(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
  }
  ParseOgre::readMaterialFile(models, path, "/nonexistent/");
  for (GmModel* m : models) {
    if (m->materials.size() != 1) fuzzFail("a model naming a material has not exactly one");
    delete m;
  }
  return 0;
}
