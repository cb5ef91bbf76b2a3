// MeCtMotion evaluated once per frame in a character's tree: the controller every played motion
// goes through. Skeletons of 60 joints (63 channels) and of 100 channels, forward playback and
// random times, plain, looping with events, and on a character with a retargeting to look up.
// Each run reports heap allocations per evaluation (the shared counter); the target is 0.
#include <benchmark/benchmark.h>

#include "bench_allocation_counter.h"

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "controllers/me_controller_tree_root.h"
#include "controllers/me_frame_data.h"
#include "scene/avm_pawn.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_retarget_manager.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "synthesis/me_ct_motion.h"
#include "sway_motion.h"


namespace {

const int kFrames = 300;  // ten seconds at 30 frames per second
const float kFrameTime = 1.0f / 30.0f;

// The skeleton every pawn of the retargeted benchmark has; each is a character.
SkSkeleton* g_characterSkeleton = nullptr;

// A chain of joints with a free root, a tree root over it and a sway motion of the same
// channels.
struct Rig {
  explicit Rig(int joints) : skeleton(new AvSkeleton), root(MeControllerTreeRoot::create()) {
    skeleton->setName("bench_character");
    addSwayChain(*skeleton, joints, -1);
    skeleton->resetSearchJoint();
    skeleton->make_active_channels();
    root->ref();
    root->addSkeleton("bench", skeleton);

    motion.setName("sway");
    motion.setMotionSkeletonName("bench_source");
    buildSwayMotion(motion, joints, kFrames, kFrameTime);
    const double d = motion.duration();
    motion.synch_points().set_all(0, 0.2, d / 2, d / 2, d / 2, d - 0.2, d);
  }
  ~Rig() { root->unref(); }

  MeCtMotion* bind(AvmPawn* pawn) {
    controller = new MeCtMotion;
    controller->init(&motion, pawn);
    root->addController(controller, MeControllerTreeRoot::kAppend);
    root->evaluate(0.0);
    return controller;
  }

  AvSkeleton* skeleton;
  MeControllerTreeRoot* root;
  AvMotion motion;
  MeCtMotion* controller = nullptr;
};

// Times of every kind the benchmarks step through.
std::vector<double> forwardTimes(double duration) {
  std::vector<double> times;
  for (double t = 0.001; t < duration; t += 1.0 / 60.0) times.push_back(t);
  return times;
}

std::vector<double> randomTimes(double duration) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> dist(0.001, duration);
  std::vector<double> times(4096);
  for (double& t : times) t = dist(rng);
  return times;
}

void run(benchmark::State& state, Rig& rig, const std::vector<double>& times) {
  {
    const bench_allocations::Scope probe;
    int* probeAllocation = new int(1);
    benchmark::DoNotOptimize(probeAllocation);
    delete probeAllocation;
    if (probe.count() == 0) {
      state.SkipWithError("the allocation counter is not installed");
      return;
    }
  }
  MeFrameData& frame = rig.root->getFrameData();
  // One pass first, so that every lazily made structure exists before counting.
  for (double t : times) rig.controller->evaluate(t, frame);
  size_t i = 0;
  const bench_allocations::Scope allocations;
  for (auto _ : state) {
    rig.controller->evaluate(times[i], frame);
    benchmark::DoNotOptimize(frame.buffer().data());
    if (++i == times.size()) i = 0;
  }
  const double evaluations = double(state.iterations());
  state.counters["allocs_per_eval"] = double(allocations.count()) / evaluations;
  state.counters["channels"] = rig.motion.channels().size();
  state.counters["per_channel"] =
      benchmark::Counter(evaluations * rig.motion.channels().size(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Joint counts: 60 joints make 63 channels; 97 joints make 100.
void BM_MeCtMotionForward(benchmark::State& state) {
  Rig rig(int(state.range(0)));
  rig.bind(nullptr);
  run(state, rig, forwardTimes(rig.motion.duration()));
}

void BM_MeCtMotionRandom(benchmark::State& state) {
  Rig rig(int(state.range(0)));
  rig.bind(nullptr);
  run(state, rig, randomTimes(rig.motion.duration()));
}

// Looping past the end, over events that refill every pass.
void BM_MeCtMotionLoopingWithEvents(benchmark::State& state) {
  Rig rig(int(state.range(0)));
  for (int e = 0; e < 8; e++) rig.motion.addEvent(e * 1.2, "bench", "cue", false);
  rig.bind(nullptr)->loop(true);
  std::vector<double> times;
  for (double t = 0.001; t < rig.motion.duration() * 4; t += 1.0 / 60.0) times.push_back(t);
  run(state, rig, times);
}

// A character whose motion was made for another skeleton: the retargeting is looked up every
// evaluation and every rotation goes through it.
void BM_MeCtMotionRetargetedForward(benchmark::State& state) {
  // Stand-in pawns: the library's own conversions would read them as real pawns (a lifeline
  // read off the stand-in would be stack bytes taken for a heap block).
  MeController::set_pawn_skeleton_resolver([](AvmPawn*) { return g_characterSkeleton; });
  MeController::set_pawn_character_test([](AvmPawn*) { return true; });
  MeController::set_pawn_lifeline_resolver([](AvmPawn*) -> const GmLifeline* { return nullptr; });
  {
    Rig rig(int(state.range(0)));
    g_characterSkeleton = rig.skeleton;
    AvSceneServices::get()->getRetargetManager()->createRetarget("bench_source", "bench_character");
    int token = 0;
    rig.bind(reinterpret_cast<AvmPawn*>(&token));
    run(state, rig, forwardTimes(rig.motion.duration()));
    g_characterSkeleton = nullptr;
  }
  MeController::set_pawn_skeleton_resolver(&AvmPawn::skeletonOf);
  MeController::set_pawn_character_test(&AvmPawn::isCharacter);
  MeController::set_pawn_lifeline_resolver(&AvmPawn::lifelineOf);
}

}  // namespace

BENCHMARK(BM_MeCtMotionForward)->Arg(60)->Arg(97);
BENCHMARK(BM_MeCtMotionRandom)->Arg(60)->Arg(97);
BENCHMARK(BM_MeCtMotionLoopingWithEvents)->Arg(60)->Arg(97);
BENCHMARK(BM_MeCtMotionRetargetedForward)->Arg(60)->Arg(97);
