// The Ogre XML mesh reader over a document in memory: models and skin bindings, which must come
// out consistent (every face within its vertices, every binding's counts within its lists).
#include "assets/parse_ogre.h"
#include "assets/sk_skin_weight.h"
#include "fuzz_support.h"
#include "gm/gm_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<GmModel*> models;
  std::vector<SkinWeight*> skins;
  // No such folder: the material scripts are not looked for on the disk.
  ParseOgre::readMeshMemory(skins, models, reinterpret_cast<const char*>(data), size, "/nonexistent/fuzz.mesh.xml",
                            true, true);
  for (GmModel* m : models) {
    for (const GmModel::Face& f : m->faces)
      for (int i = 0; i < 3; i++)
        if (f[i] < 0 || size_t(f[i]) >= m->vertices.size()) fuzzFail("a face leaves the vertices", m->name);
    delete m;
  }
  for (SkinWeight* s : skins) {
    size_t total = 0;
    for (int c : s->influenceCounts) total += size_t(c);
    if (total != s->jointIndices.size() || total != s->weightIndices.size())
      fuzzFail("influence counts do not add up to the assignments", s->sourceMesh);
    delete s;
  }
  return 0;
}
