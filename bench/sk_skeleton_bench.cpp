// SkSkeleton::update_global_matrices for 60 and 120 joints, per call.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "gm/gm_quat.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

namespace {

// A humanoid-like tree: a spine, and limbs of five joints hanging off it.
void build_skeleton(SkSkeleton& sk, int joints) {
  SkJoint* root = sk.add_joint(SkJoint::TypeQuat);
  root->quat()->active(true);
  root->pos()->limits(0, false);
  int spine = 0;
  while (int(sk.joints().size()) < joints) {
    const int parent = (int(sk.joints().size()) % 6 == 1) ? spine : -1;
    SkJoint* j = sk.add_joint(SkJoint::TypeQuat, parent);
    j->offset(GmVec(0.01f * float(sk.joints().size() % 7), 0.1f, 0.02f));
    j->quat()->active(true);
    if (parent == spine) spine = j->index();
  }
  sk.make_active_channels();
}

void set_pose(SkSkeleton& sk, float t) {
  int i = 0;
  for (SkJoint* j : sk.joints()) j->quat()->value(GmQuat(GmVec(0, 0, 1), 0.3f * std::sin(t + 0.1f * float(i++))));
}

}  // namespace

// Matrices recomputed from unchanged local matrices: the cost of the tree walk itself.
static void BM_SkSkeletonUpdateGlobalMatrices(benchmark::State& state) {
  SkSkeleton sk;
  build_skeleton(sk, int(state.range(0)));
  set_pose(sk, 0.5f);
  sk.update_global_matrices();
  for (auto _ : state) {
    sk.invalidate_global_matrices();
    sk.update_global_matrices();
    benchmark::DoNotOptimize(sk.joints().back()->gmat().e);
  }
  state.counters["per_joint"] = benchmark::Counter(double(state.iterations()) * double(state.range(0)),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SkSkeletonUpdateGlobalMatrices)->Arg(60)->Arg(120);

// As in a frame: every joint gets a new rotation, so each local matrix is rebuilt as well.
static void BM_SkSkeletonPoseAndUpdate(benchmark::State& state) {
  SkSkeleton sk;
  build_skeleton(sk, int(state.range(0)));
  float t = 0;
  for (auto _ : state) {
    set_pose(sk, t);
    sk.update_global_matrices();
    benchmark::DoNotOptimize(sk.joints().back()->gmat().e);
    t += 0.01f;
  }
  state.counters["per_joint"] = benchmark::Counter(double(state.iterations()) * double(state.range(0)),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SkSkeletonPoseAndUpdate)->Arg(60)->Arg(120);
