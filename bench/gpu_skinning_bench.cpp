// Skinning on the GPU, the CPU's share: building the flattened skinning buffers of a 20,000-vertex
// mesh (four influences per vertex over 60 joints, a seam on every row), once per mesh.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "assets/sk_skin_weight.h"
#include "bench_allocation_counter.h"
#include "gm/gm_sn.h"
#include "render/deformable_mesh.h"

namespace {

constexpr int kSide = 142;  // 20,164 vertices
constexpr int kJoints = 60;

// A grid whose texture coordinates jump at every row's end, so that those vertices split.
std::unique_ptr<DeformableMesh> gridMesh() {
  auto mesh = std::make_unique<DeformableMesh>();
  auto* model = new GmModel;
  model->name = "grid";
  for (int i = 0; i < kSide * kSide; i++) {
    model->vertices.push_back(GmVec(float(i % kSide), float(i / kSide), 0));
    model->normals.push_back(GmVec(0, 0, 1));
    model->texcoords.push_back(GmVec2(float(i % kSide) / kSide, float(i / kSide) / kSide));
  }
  model->texcoords.push_back(GmVec2(1, 0));
  for (int y = 0; y + 1 < kSide; y++) {
    for (int x = 0; x + 1 < kSide; x++) {
      const int a = y * kSide + x, b = a + 1, c = a + kSide, d = c + 1;
      const int tb = x + 2 == kSide ? int(model->texcoords.size()) - 1 : b;
      model->faces.push_back(GmModel::Face(a, b, d));
      model->face_normals.push_back(GmModel::Face(a, b, d));
      model->face_texcoords.push_back(GmModel::Face(a, tb, d));
      model->faces.push_back(GmModel::Face(a, d, c));
      model->face_normals.push_back(GmModel::Face(a, d, c));
      model->face_texcoords.push_back(GmModel::Face(a, d, c));
    }
  }
  model->materials.resize(1);
  model->material_names.push_back("skin");
  model->face_materials.assign(model->faces.size(), 0);
  mesh->addMeshPair(new GmSnShape<GmModel>(model), new GmSnShape<GmModel>(new GmModel(*model)));
  auto* binding = new SkinWeight;
  binding->sourceMesh = "grid";
  for (int j = 0; j < kJoints; j++) {
    binding->jointNames.push_back("j" + std::to_string(j));
    binding->joints.push_back(nullptr);
    GmMat identity;
    identity.identity();
    binding->bindPoseMats.push_back(identity);
  }
  for (int v = 0; v < kSide * kSide; v++) {
    binding->influenceCounts.push_back(4);
    for (int k = 0; k < 4; k++) {
      binding->jointIndices.push_back((v + 7 * k) % kJoints);
      binding->weightIndices.push_back(int(binding->weights.size()));
      binding->weights.push_back(0.1f * float(k + 1));
    }
  }
  mesh->skinWeights.push_back(binding);
  return mesh;
}

void BM_BuildSkinningBuffers(benchmark::State& state) {
  size_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<DeformableMesh> mesh = gridMesh();
    state.ResumeTiming();
    bench_allocations::Scope scope;
    if (!mesh->buildSkinningBuffers()) state.SkipWithError("nothing was built");
    allocations = scope.count();
    state.PauseTiming();
    mesh.reset();
    state.ResumeTiming();
  }
  state.counters["allocations"] = double(allocations);
}
BENCHMARK(BM_BuildSkinningBuffers)->Unit(benchmark::kMillisecond);

}  // namespace
