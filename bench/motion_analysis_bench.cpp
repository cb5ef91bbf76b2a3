#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "synthesis/body_motion_frame.h"
#include "synthesis/me_ct_ik_tree_node.h"
#include "synthesis/me_ct_ik_tree_scenario.h"
#include "synthesis/motion_analysis.h"
#include "../tests/synthesis/walk_test_support.h"

// The foot fix runs every frame of a locomotion state: it must make no heap allocation once
// running.
#include "bench_allocation_counter.h"

namespace {

// A two-motion locomotion state over the leg skeleton, analysed, and a character skeleton
// whose IK tree the fix solves.
struct FootFixBench {
  FootFixBench() : state("WalkLocomotion") {
    AvSceneServices* services = AvSceneServices::get();
    if (!services->getAssetManager()) services->setAssetManager(new AvAssetManager);
    assets = services->getAssetManager();
    assets->addSkeleton(walkTestSkeleton("legs"));
    WalkSpec slow, fast;
    fast.speed = 1.3;
    for (const auto& walk : {std::make_pair("slow", slow), std::make_pair("fast", fast)}) {
      assets->addMotion(walkTestMotion(walk.first, walk.second));
      state.addMotion(walk.first, walk.first[0] == 's' ? 0.0f : 1.0f);
      tagWalk(&state, walk.first, walk.second);
    }
    state.buildMotionAnalysis("legs", "base", {"slow", "fast"}, "");
    skeleton = walkTestSkeleton("legs");
    skeleton->ref();
    scenario.buildIKTreeFromJointRoot(skeleton->search_joint("base"), {"spine1"});
    input.jointQuat.resize(scenario.nodes().size());
    pose = assets->getMotion("slow");
    pose->channels().connect(skeleton);
  }
  ~FootFixBench() {
    pose->disconnect();
    skeleton->unref();
  }

  void frame(double t) {
    times[0] = std::fmod(t, 1.0);
    times[1] = times[0];
    // Both clocks run together, as the state keeps them; the pose is the heavier walk's, so
    // the legs have the lighter one's share to move by.
    pose->apply(float(times[0]));
    const std::vector<MeCtIKTreeNode*>& nodes = scenario.nodes();
    for (size_t i = 0; i < nodes.size(); i++) input.jointQuat[i] = nodes[i]->joint->quat()->value();
    const SkJointPos* base = nodes[0]->joint->pos();
    input.rootPos = GmVec(base->value(0), base->value(1), base->value(2));
    state.getMotionAnalysis()->applyIKFix(nullptr, times, scenario, weights, GmVec(0, 0, 1.1f),
                                          GmMat(), input, output);
  }

  AvAssetManager* assets = nullptr;
  AvAnimationBlend1D state;
  AvSkeleton* skeleton = nullptr;
  AvMotion* pose = nullptr;
  MeCtIKTreeScenario scenario;
  BodyMotionFrame input, output;
  std::vector<double> times = {0.0, 0.0};
  std::vector<double> weights = {0.7, 0.3};
};

void BM_MotionAnalysisFootFix(benchmark::State& state) {
  FootFixBench bench;
  double t = 0.0;
  bench.frame(t);
  bench_allocations::Scope allocations;
  std::size_t calls = 0;
  for (auto _ : state) {
    t += 1.0 / 60.0;
    bench.frame(t);
    benchmark::DoNotOptimize(bench.output.jointQuat.data());
    calls++;
  }
  state.counters["allocs_per_call"] =
      benchmark::Counter(double(allocations.count()) / double(calls ? calls : 1));
}
BENCHMARK(BM_MotionAnalysisFootFix);

}  // namespace
