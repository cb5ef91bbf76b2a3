// The COLLADA body readers over a document in memory: images, materials, effects and geometry
// as a mesh loader reads them, then the controllers; every model must come out consistent.
#include <vector>

#include <xercesc/dom/DOM.hpp>

#include "assets/av_xml_document.h"
#include "assets/parser_open_collada.h"
#include "assets/sk_skin_weight.h"
#include "fuzz_support.h"
#include "gm/gm_material.h"
#include "gm/gm_model.h"
#include "skeleton/sk_skeleton.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using P = ParserOpenCOLLADA;
  AvXmlDocument document;
  if (document.parseMemory(reinterpret_cast<const char*>(data), size, "fuzz.dae") != AvXmlDocument::Status::Ok)
    return 0;
  const auto* root = document.document();
  std::vector<GmModel*> models;
  P::parseModels(root, "fuzz/fuzz.dae", models);
  for (GmModel* m : models) {
    for (const GmModel::Face& f : m->faces)
      for (int i = 0; i < 3; i++)
        if (f[i] < 0 || size_t(f[i]) >= m->vertices.size()) fuzzFail("a face leaves the vertices", m->name);
    if (!m->face_materials.empty() && m->face_materials.size() != m->faces.size())
      fuzzFail("face materials do not run with the faces", m->name);
    delete m;
  }
  auto* skeleton = new SkSkeleton;
  skeleton->ref();
  std::vector<SkinWeight*> skins;
  P::MorphTargets morphs;
  if (auto* l = P::getNode("library_controllers", root, 2)) P::parseLibraryControllers(l, skeleton, 1.0f, "", skins, morphs);
  for (SkinWeight* s : skins) {
    std::string reason;
    s->indicesValid(reason);
    s->normalizeWeights();
    delete s;
  }
  skeleton->unref();
  return 0;
}
