// CPU skinning of a 10,000-vertex mesh with 4 influences per vertex over a 60-joint skeleton, and
// the skeleton drawing's per-frame update; allocations per frame are counted.
#include <benchmark/benchmark.h>

#include <cmath>

#include "assets/sk_skin_weight.h"
#include "bench_allocation_counter.h"
#include "gm/gm_quat.h"
#include "render/deformable_mesh.h"
#include "render/sk_scene.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

namespace {

// Three benchmarks share one skeleton builder, a pose step and a frame loop: the mesh's own
// skinning, an instance skinning from a shared mesh, and the skeleton drawing. Before each frame
// the joints are turned and the global matrices invalidated, so the update has new transforms to
// work with. The two skinning cases use the same generated mesh and weights, and run one update
// before the loop to leave first-time setup out.
constexpr int kJoints = 60;
constexpr int kVertices = 10000;
constexpr int kInfluences = 4;

// Four chains of 15 joints from one root, bent a little each frame.
SkSkeleton* makeSkeleton() {
  auto* skeleton = new SkSkeleton;
  skeleton->ref();
  for (int i = 0; i < kJoints; i++) {
    // Joints 1 to 4 hang from the root and later ones from the joint four before: 5 from 1, 59
    // from 55.
    const int parent = i == 0 ? -1 : (i <= 4 ? 0 : i - 4);
    SkJoint* j = skeleton->add_joint(SkJoint::TypeQuat, parent);
    j->name("j" + std::to_string(i));
    j->offset(GmVec(float(i % 4) * 0.1f, 3.0f, 0.0f));
    j->quat()->active(true);
  }
  skeleton->updateJointMap();
  // fill() takes the bind poses from these matrices, so they must be up to date before any pose is
  // applied.
  skeleton->update_global_matrices();
  return skeleton;
}

void pose(SkSkeleton* skeleton, int frame) {
  for (size_t i = 0; i < skeleton->joints().size(); i++) {
    // Angles run from 0 to 0.49 radians and wrap: at frame 49 joint 0 has 0.49 and joint 1 is back
    // at 0.
    skeleton->joints()[i]->quat()->value(GmQuat(GmVec(0, 0, 1), 0.01f * float((frame + int(i)) % 50)));
  }
  skeleton->invalidate_global_matrices();
}

void fill(DeformableMesh& mesh, SkSkeleton* skeleton) {
  mesh.setSkeleton(skeleton);
  mesh.meshVisible = true;
  auto* rest = new GmSnShape<GmModel>;
  rest->shape().name = "Body";
  for (int v = 0; v < kVertices; v++) rest->shape().vertices.push_back(GmVec(float(v % 100), float(v / 100), 0.5f));
  auto* skinned = new GmSnShape<GmModel>;
  skinned->shape() = rest->shape();
  mesh.addMeshPair(rest, skinned);
  auto* b = new SkinWeight;
  // The same name as the rest shape above, which ties the weights to that mesh.
  b->sourceMesh = "Body";
  for (SkJoint* j : skeleton->joints()) {
    b->jointNames.push_back(j->name());
    b->joints.push_back(j);
    // The inverse of the rest matrix cancels the joint's transform in the rest pose, so an unposed
    // skeleton leaves the vertices where they are.
    b->bindPoseMats.push_back(j->gmat().inverse());
  }
  for (int v = 0; v < kVertices; v++) {
    b->influenceCounts.push_back(kInfluences);
    for (int k = 0; k < kInfluences; k++) {
      // Steps of 7 give a vertex four different joints: vertex 50 uses 50, 57, 4 and 11.
      b->jointIndices.push_back((v + k * 7) % kJoints);
      // Taken before the push below, so it is the index of the weight about to be added: vertex 2,
      // influence 1 gets 9. Four weights of 0.25 sum to 1.
      b->weightIndices.push_back(int(b->weights.size()));
      b->weights.push_back(0.25f);
    }
  }
  mesh.skinWeights.push_back(b);
}

// Poses the skeleton anew each frame and times frame() alone, counting what it allocates.
template <class Frame>
void timeFrames(benchmark::State& state, SkSkeleton* skeleton, Frame frame) {
  int n = 0;
  size_t allocations = 0;
  for (auto _ : state) {
    pose(skeleton, n++);
    // Opened after the pose, so allocations made by posing are not counted.
    bench_allocations::Scope scope;
    frame();
    // Assigned rather than added: the counter shows the last frame's count.
    allocations = scope.count();
  }
  state.counters["allocations"] = double(allocations);
}

// Argument 1: the vertex loop chosen at run time (AVX2/FMA where the processor has it);
// 0: the portable loop.
void BM_MeshUpdate(benchmark::State& state) {
  // The switch outlives this benchmark, so its starting value is kept and put back at the end.
  const bool initial = skinningAvx2();
  state.counters["avx2"] = setSkinningAvx2(state.range(0) != 0 && initial) ? 1 : 0;
  SkSkeleton* skeleton = makeSkeleton();
  DeformableMesh mesh;
  fill(mesh, skeleton);
  mesh.update();
  timeFrames(state, skeleton, [&] {
    mesh.update();
    benchmark::DoNotOptimize(mesh.dynamicMeshes[0]->shape().vertices.data());
  });
  state.counters["ns_per_vertex"] =
      benchmark::Counter(double(kVertices), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  skeleton->unref();
  setSkinningAvx2(initial);
}
BENCHMARK(BM_MeshUpdate)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_InstanceUpdate(benchmark::State& state) {
  SkSkeleton* skeleton = makeSkeleton();
  DeformableMesh mesh;
  fill(mesh, skeleton);
  // Declared after the mesh and so destroyed before it, which keeps the mesh pointer it was given
  // valid.
  DeformableMeshInstance instance;
  instance.setSkeleton(skeleton);
  instance.setDeformableMesh(&mesh, nullptr);
  instance.setVisibility(1);
  instance.update();
  timeFrames(state, skeleton, [&] {
    instance.update();
    benchmark::DoNotOptimize(instance.meshNodes[0]->shape().vertices.data());
  });
  skeleton->unref();
}
BENCHMARK(BM_InstanceUpdate)->Unit(benchmark::kMicrosecond);

void BM_SkeletonDrawingUpdate(benchmark::State& state) {
  SkSkeleton* skeleton = makeSkeleton();
  auto* drawing = new SkScene;
  drawing->ref();
  drawing->init(skeleton);
  timeFrames(state, skeleton, [&] { drawing->update(); });
  drawing->unref();
  skeleton->unref();
}
BENCHMARK(BM_SkeletonDrawingUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
