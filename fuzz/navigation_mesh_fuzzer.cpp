// A navigation mesh built from an OBJ file, then one path and the point queries on it.
#include "fuzz_support.h"
#include "mesh_fuzz_support.h"
#include "world/navigation_mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFile file("obj");
  GmModel model;
  if (!model.import_obj(file.write(fuzzText(data, size)).c_str())) return 0;
  model.computeNormals();
  NavigationMesh mesh;
  if (!mesh.buildNavigationMesh(model)) return 0;
  std::vector<GmVec> path;
  mesh.findPath(GmVec(0, 0, 0), GmVec(1, 0, 1), path);
  mesh.queryFloorHeight(GmVec(0.5f, 1, 0.5f), GmVec(2, 4, 2));
  mesh.queryMeshPoint(GmVec(0.5f, 10, 0.5f), GmVec(0.5f, -10, 0.5f));
  return 0;
}
