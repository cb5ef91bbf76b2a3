// Skinning on the GPU, the CPU's share: building the flattened skinning buffers of a 20,000-vertex
// mesh (four influences per vertex over 60 joints, a seam on every row), once per mesh; and the
// per-frame matrices of 60 bones uploaded to the skinning program. Then whole frames of a
// 10,000-vertex mesh in the headless viewer, skinned and drawn on the GPU against skinned on the
// CPU and drawn (software GL under xvfb-run, so the figures are only relative; skipped without
// a display).
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/sk_skin_weight.h"
#include "bench_allocation_counter.h"
#include "gm/gm_sn.h"
#include "gm/gm_quat.h"
#include "render/avm_deformable_mesh_gpu.h"
#include "render/avm_shader_manager.h"
#include "render/avm_skinning_shaders.h"
#include "render/deformable_mesh.h"
#include "render/gm_headless_viewer.h"
#include "scene/av_scene.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

namespace {

constexpr int kSide = 142;  // 20,164 vertices
constexpr int kJoints = 60;

// A side x side grid whose texture coordinates jump at every row's end, so that those vertices
// split; its binding names 60 joints, found in skeleton when one is given.
template <class Mesh = DeformableMesh>
std::unique_ptr<Mesh> gridMesh(int side = kSide, SkSkeleton* skeleton = nullptr) {
  auto mesh = std::make_unique<Mesh>();
  auto* model = new GmModel;
  model->name = "grid";
  for (int i = 0; i < side * side; i++) {
    model->vertices.push_back(GmVec(float(i % side), float(i / side), 0));
    model->normals.push_back(GmVec(0, 0, 1));
    model->texcoords.push_back(GmVec2(float(i % side) / side, float(i / side) / side));
  }
  model->texcoords.push_back(GmVec2(1, 0));
  for (int y = 0; y + 1 < side; y++) {
    for (int x = 0; x + 1 < side; x++) {
      const int a = y * side + x, b = a + 1, c = a + side, d = c + 1;
      const int tb = x + 2 == side ? int(model->texcoords.size()) - 1 : b;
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
  // The faces the GL drawing finds under the material's name.
  std::vector<int>& faces = model->material_faces["skin"];
  for (size_t f = 0; f < model->faces.size(); f++) faces.push_back(int(f));
  mesh->addMeshPair(new GmSnShape<GmModel>(model), new GmSnShape<GmModel>(new GmModel(*model)));
  auto* binding = new SkinWeight;
  binding->sourceMesh = "grid";
  for (int j = 0; j < kJoints; j++) {
    binding->jointNames.push_back("j" + std::to_string(j));
    binding->joints.push_back(skeleton ? skeleton->joints()[size_t(j)] : nullptr);
    GmMat identity;
    identity.identity();
    binding->bindPoseMats.push_back(identity);
  }
  for (int v = 0; v < side * side; v++) {
    binding->influenceCounts.push_back(4);
    for (int k = 0; k < 4; k++) {
      binding->jointIndices.push_back((v + 7 * k) % kJoints);
      binding->weightIndices.push_back(int(binding->weights.size()));
      binding->weights.push_back(0.1f * float(k + 1));
    }
  }
  mesh->skinWeights.push_back(binding);
  if (skeleton) mesh->setSkeleton(skeleton);
  return mesh;
}

void BM_BuildSkinningBuffers(benchmark::State& state) {
  size_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<DeformableMesh> mesh = gridMesh<>();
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

// One frame's bone matrices on the CPU for a 60-bone chain; after the first frame nothing allocates.
// A chain of 60 joints, each one up from its parent and turned a little.
SkSkeleton* chain() {
  auto* skeleton = new SkSkeleton;
  skeleton->ref();
  for (int j = 0; j < kJoints; j++) {
    SkJoint* joint = skeleton->add_joint(SkJoint::TypeQuat, j - 1);
    joint->name(("j" + std::to_string(j)).c_str());
    joint->offset(GmVec(0, 1, 0));
    joint->quat()->active(true);
    joint->quat()->value(GmQuat(GmVec(0, 0, 1), 0.01f * float(j)));
  }
  skeleton->updateJointMap();
  skeleton->update_global_matrices();
  return skeleton;
}

void BM_UpdateTransformBuffer(benchmark::State& state) {
  SkSkeleton* skeleton = chain();
  AvmDeformableMeshGPU mesh;
  for (int j = 0; j < kJoints; j++) {
    mesh.boneJoints.push_back(skeleton->joints()[size_t(j)]);
    mesh.boneBindPoses.push_back(skeleton->joints()[size_t(j)]->gmat().inverse());
  }
  mesh.updateTransformBuffer();
  size_t allocations = 0;
  for (auto _ : state) {
    bench_allocations::Scope scope;
    mesh.updateTransformBuffer();
    allocations = scope.count();
    benchmark::DoNotOptimize(mesh.transformBuffer.data());
  }
  state.counters["allocations"] = double(allocations);
  skeleton->unref();
}
BENCHMARK(BM_UpdateTransformBuffer)->Unit(benchmark::kMicrosecond);

// One frame of a 100 x 100 grid (10,000 vertices, four influences each) posed anew: gpu 0 skins
// it on the CPU and the viewer draws its node; gpu 1 the viewer clears and the mesh's update
// draws it with the skinning program. Both wait for the picture to be finished. The GPU frame's
// allocations are the software driver's, made in its draw call: ours allocate nothing per frame
// (BM_UpdateTransformBuffer), and without the draw call the frame allocates what the CPU one does.
void BM_SkinnedFrame(benchmark::State& state) {
  const bool gpu = state.range(0) != 0;
  AvScene::getScene();
  {
    GmHeadlessViewer viewer(256, 256);
    viewer.clear_color(GmColor(255, 0, 255, 255));
    if (!viewer.open()) {
      AvScene::destroyScene();
      return state.SkipWithError("no X display (run under xvfb-run)");
    }
    SkSkeleton* skeleton = chain();
    {
      std::unique_ptr<AvmDeformableMeshGPU> mesh = gridMesh<AvmDeformableMeshGPU>(100, skeleton);
      mesh->meshVisible = true;
      mesh->dynamicMeshes[0]->visible(true);
      auto* root = new GmSnGroup;
      root->add(mesh->dynamicMeshes[0]);
      viewer.root(root);
      AvmShaderManager& shaders = AvmShaderManager::singleton();
      shaders.setViewer(&viewer);
      AvmDeformableMeshGPU::useGPUDeformableMesh = gpu;
      auto frame = [&](int n) {
        skeleton->joints()[1]->quat()->value(GmQuat(GmVec(0, 0, 1), 0.001f * float(n % 100)));
        skeleton->invalidate_global_matrices();
        if (!gpu) mesh->update();
        viewer.render();
        if (gpu) mesh->update();
        glFinish();
      };
      mesh->update();
      viewer.view_all();
      for (int n = 0; n < 3; n++) frame(n);  // registers, compiles and uploads on the GPU path
      if (gpu && mesh->dynamicMeshes[0]->visible()) state.SkipWithError("the GPU path did not draw");
      std::vector<unsigned char> rgba;
      viewer.readPixels(rgba);
      size_t drawn = 0;
      for (size_t p = 0; p < rgba.size(); p += 4) drawn += !(rgba[p] == 255 && rgba[p + 1] == 0 && rgba[p + 2] == 255);
      state.counters["pixels"] = double(drawn);
      size_t allocations = 0;
      int n = 0;
      for (auto _ : state) {
        bench_allocations::Scope scope;
        frame(n++);
        allocations = scope.count();
      }
      state.counters["allocations"] = double(allocations);
      AvmDeformableMeshGPU::useGPUDeformableMesh = false;
      viewer.root(nullptr);
      shaders.setViewer(nullptr);
    }
    skeleton->unref();
  }
  AvmShaderManager::destroy_singleton();
  AvmSkinningShaders::shaderProgramsAdded = false;
  AvScene::destroyScene();
}
BENCHMARK(BM_SkinnedFrame)->Arg(0)->Arg(1)->ArgNames({"gpu"})->Unit(benchmark::kMillisecond);

}  // namespace
