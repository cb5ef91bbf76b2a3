// A navigation mesh built from an OBJ file, then one path and the point queries on it.
#include "fuzz_support.h"
#include "gm/gm_box.h"
#include "mesh_fuzz_support.h"
#include "world/navigation_mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFile file("obj");
  GmModel model;
  if (!model.import_obj(file.write(fuzzText(data, size)).c_str())) return 0;
  model.computeNormals();
  // Recast's build time grows with the floor's area (a 400 x 100 m floor takes about 20 s), which
  // big floors need; this target looks for faults, so it keeps to floors of up to 50 x 50 m.
  GmBox bounds;
  model.get_bounding_box(bounds);
  if (!(bounds.b.x - bounds.a.x <= 50.0f && bounds.b.z - bounds.a.z <= 50.0f)) return 0;
  NavigationMesh mesh;
  if (!mesh.buildNavigationMesh(model)) return 0;
  std::vector<GmVec> path;
  mesh.findPath(GmVec(0, 0, 0), GmVec(1, 0, 1), path);
  mesh.queryFloorHeight(GmVec(0.5f, 1, 0.5f), GmVec(2, 4, 2));
  mesh.queryMeshPoint(GmVec(0.5f, 10, 0.5f), GmVec(0.5f, -10, 0.5f));
  return 0;
}
