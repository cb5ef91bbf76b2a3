#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "bench_allocation_counter.h"
#include "bench_humanoid_skeleton.h"
#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_gaze.h"
#include "gm/gm_vec.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

namespace {

const int kJoints = 60;
// Spine1 to spine5, the skull base and both eyeballs.
const int kGazeJoints = 8;

// The benchmarks' 60-joint character: the gaze chain from the hips to the eyes, arms with hands
// and fingers, legs, and a few face joints.
SkSkeleton* make_skeleton() {
  SkSkeleton* skeleton = makeBenchSkeleton();
  skeleton->updateGlobalMatricesZero();
  return skeleton;
}

struct GazeScene {
  GazeScene() : skeleton(make_skeleton()), root(MeControllerTreeRoot::create()) {
    root->ref();
    root->addSkeleton("bench", skeleton);
    gaze = new MeCtGaze;
    gaze->init(MeCtGaze::KeyBack, MeCtGaze::KeyEyes, skeleton, nullptr);
    root->addController(gaze, MeControllerTreeRoot::kAppend);
  }
  ~GazeScene() { root->unref(); }

  // A target circling in front of the character, so every joint keeps turning.
  void frame(bool apply) {
    time += 1.0 / 60.0;
    const double a = time * 0.7;
    gaze->set_target(float(std::sin(a) * 120.0), float(160.0 + std::sin(a * 1.3) * 30.0),
                     float(100.0 + std::cos(a) * 40.0));
    root->evaluate(time);
    if (apply) root->applyBufferToAllSkeletons();
  }

  SkSkeleton* skeleton;
  MeControllerTreeRoot* root;
  MeCtGaze* gaze = nullptr;
  double time = 0.0;
};

void run(benchmark::State& state, bool apply) {
  GazeScene scene;
  if (scene.skeleton->joints().size() != size_t(kJoints)) {
    state.SkipWithError("the skeleton does not have 60 joints");
    return;
  }
  for (int i = 0; i < 120; i++) scene.frame(true);
  const bench_allocations::Scope allocations_scope;
  for (auto _ : state) scene.frame(apply);
  const std::size_t allocations = allocations_scope.count();
  state.counters["allocs_per_eval"] =
      benchmark::Counter(double(allocations) / double(state.iterations()));
  state.counters["joints"] = kGazeJoints;
  // The whole evaluation shared over the joints the gaze turns.
  state.counters["per_joint"] =
      benchmark::Counter(double(state.iterations()) * kGazeJoints,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (allocations != 0) state.SkipWithError("the steady state allocated");
}

// One gaze controller over the whole key range (spine to eyes) evaluated in its tree.
void BM_MeCtGazeEvaluate(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_MeCtGazeEvaluate);

// The same, with the buffer written into the 60-joint skeleton as the frame loop does, so every
// evaluation reads a pose that moved.
void BM_MeCtGazeEvaluateAndApply(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_MeCtGazeEvaluateAndApply);

}  // namespace
