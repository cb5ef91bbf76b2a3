// MeCtParamAnimation evaluated once per frame on a character of 60 joints: 1-D, 2-D and 3-D
// states of 2, 4 and 8 motions, playing steadily and in the middle of a cross-fade between two
// such states. A state of d parameters weighs at most d + 1 of its motions at any point (the
// ends of a segment, the corners of a triangle or a tetrahedron), so that many carry weight;
// the rest are measured for their base only. Reports ns per evaluation, per motion, and heap
// allocations per evaluation (the shared counter); the target is 0.
#include <benchmark/benchmark.h>

#include "bench_allocation_counter.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_channel_writer.h"
#include "controllers/me_frame_data.h"
#include "scene/avm_pawn.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "synthesis/av_animation_blend.h"
#include "synthesis/av_animation_blend_manager.h"
#include "synthesis/me_ct_param_animation.h"
#include "synthesis/pa_scene_hooks.h"
#include "synthesis/pa_transition_manager.h"
#include "sway_motion.h"

namespace {

const int kJoints = 60;
const int kFrames = 31;  // one-second cycles at 30 frames per second
const float kFrameTime = 1.0f / 30.0f;
const double kStep = 1.0 / 30.0;

AvAnimationBlendManager* g_blends = nullptr;
SkSkeleton* g_skeleton = nullptr;

// A character skeleton: world_offset, then the chain joint0 (the base, free position) to
// joint59; its tree with a world-offset writer first, as a pawn's; a blend manager of its own.
struct Rig {
  Rig() : skeleton(new AvSkeleton), root(MeControllerTreeRoot::create()) {
    skeleton->setName("bench_character");
    SkJoint* world = skeleton->add_joint(SkJoint::TypeQuat, -1);
    world->name("world_offset");
    world->quat()->active(true);
    for (int axis = 0; axis < 3; axis++) world->pos()->limits(axis, false);
    addSwayChain(*skeleton, kJoints, 0);
    skeleton->resetSearchJoint();
    skeleton->make_active_channels();
    root->ref();
    root->addSkeleton("bench", skeleton);

    g_blends = &blends;
    g_skeleton = skeleton;
    PASceneHooks hooks;
    hooks.blendManager = []() { return g_blends; };
    previousHooks = PASceneHooks::install(hooks);
    // A stand-in pawn: the library's own conversions would read it as a real pawn.
    MeController::set_pawn_object_resolver([](AvmPawn*) -> AvObject* { return nullptr; });
    MeController::set_pawn_skeleton_resolver([](AvmPawn*) { return g_skeleton; });

    SkChannelArray offset;
    offset.add("world_offset", SkChannel::XPos);
    offset.add("world_offset", SkChannel::YPos);
    offset.add("world_offset", SkChannel::ZPos);
    offset.add("world_offset", SkChannel::Quat);
    writer = new MeCtChannelWriter;
    writer->init(nullptr, offset);
    const float identity[7] = {0, 0, 0, 1, 0, 0, 0};
    writer->set_data(identity);
    root->addController(writer, MeControllerTreeRoot::kAppend);
    controller = new MeCtParamAnimation(reinterpret_cast<AvmPawn*>(&token), writer);
    controller->setBaseJointName("joint0");
    root->addController(controller, MeControllerTreeRoot::kAppend);
  }

  ~Rig() {
    root->unref();
    MeController::set_pawn_object_resolver(&AvmPawn::asObject);
    MeController::set_pawn_skeleton_resolver(&AvmPawn::skeletonOf);
    PASceneHooks::install(previousHooks);
    g_blends = nullptr;
    g_skeleton = nullptr;
  }

  // A state of that dimension over motions of their own; the weights put equal shares on the
  // first dimension + 1 motions.
  PABlend* state(const std::string& name, int dimension, int motionCount,
                 std::vector<double>& weights) {
    AvAnimationBlend* blend = nullptr;
    if (dimension == 1) blend = blends.createBlend1D(name);
    if (dimension == 2) blend = blends.createBlend2D(name);
    if (dimension == 3) blend = blends.createBlend3D(name);
    AvAssetManager* assets = AvSceneServices::get()->getAssetManager();
    // The asset store outlives the rig: every run's motions get names of their own.
    static int made = 0;
    for (int m = 0; m < motionCount; m++) {
      auto* motion = new AvMotion;
      motion->setName(name + "_" + std::to_string(made++));
      buildSwayMotion(*motion, kJoints, kFrames, kFrameTime);
      assets->addMotion(motion);
      const float p = float(m);
      if (dimension == 1) static_cast<AvAnimationBlend1D*>(blend)->addMotion(motion->getName(), p);
      if (dimension == 2)
        static_cast<AvAnimationBlend2D*>(blend)->addMotion(motion->getName(), p, p * p);
      if (dimension == 3)
        static_cast<AvAnimationBlend3D*>(blend)->addMotion(motion->getName(), p, p * p, -p);
    }
    blend->validateState();
    const int active = std::min(dimension + 1, motionCount);
    weights.assign(size_t(motionCount), 0.0);
    for (int m = 0; m < active; m++) weights[size_t(m)] = 1.0 / active;
    return blend;
  }

  void frame() {
    time += kStep;
    root->evaluate(time);
  }

  AvSkeleton* skeleton;
  MeControllerTreeRoot* root;
  AvAnimationBlendManager blends;
  MeCtChannelWriter* writer = nullptr;
  MeCtParamAnimation* controller = nullptr;
  int token = 0;
  double time = 0.0;
  PASceneHooks previousHooks;
};

bool counterInstalled(benchmark::State& state) {
  const bench_allocations::Scope probe;
  int* probeAllocation = new int(1);
  benchmark::DoNotOptimize(probeAllocation);
  delete probeAllocation;
  if (probe.count() != 0) return true;
  state.SkipWithError("the allocation counter is not installed");
  return false;
}

void measure(benchmark::State& state, Rig& rig, int motionCount) {
  MeFrameData& frame = rig.root->getFrameData();
  const bench_allocations::Scope allocations;
  for (auto _ : state) {
    rig.frame();
    benchmark::DoNotOptimize(frame.buffer().data());
  }
  const double evaluations = double(state.iterations());
  state.counters["allocs_per_eval"] = double(allocations.count()) / evaluations;
  state.counters["per_motion"] = benchmark::Counter(
      evaluations * motionCount, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Arguments: dimension, motions per state.
void BM_ParamAnimationSteady(benchmark::State& state) {
  if (!counterInstalled(state)) return;
  Rig rig;
  const int dimension = int(state.range(0));
  const int motionCount = int(state.range(1));
  std::vector<double> weights;
  PABlend* playing = rig.state("playing", dimension, motionCount, weights);
  rig.controller->schedule(playing, weights, PABlendData::Loop, PABlendData::Now,
                           PABlendData::Overwrite, "", true);
  // Two passes over the cycle first, so that every buffer exists and the loop has wrapped.
  for (int f = 0; f < 2 * kFrames; f++) rig.frame();
  if (rig.controller->getCurrentPABlendData() == nullptr) {
    state.SkipWithError("the state did not start");
    return;
  }
  measure(state, rig, motionCount);
}

// Between two such states, in a fade that lasts far longer than the benchmark.
void BM_ParamAnimationCrossFade(benchmark::State& state) {
  if (!counterInstalled(state)) return;
  Rig rig;
  const int dimension = int(state.range(0));
  const int motionCount = int(state.range(1));
  std::vector<double> from, to;
  PABlend* first = rig.state("first", dimension, motionCount, from);
  PABlend* second = rig.state("second", dimension, motionCount, to);
  rig.controller->schedule(first, from, PABlendData::Loop, PABlendData::Now,
                           PABlendData::Overwrite, "", true);
  for (int f = 0; f < kFrames; f++) rig.frame();
  rig.controller->schedule(second, to, PABlendData::Loop, PABlendData::Now,
                           PABlendData::Overwrite, "", true, 0.0, 0.0, 0.0, 1e9);
  for (int f = 0; f < 2 * kFrames; f++) rig.frame();
  PATransitionManager* transition = rig.controller->getTransitionManager();
  if (!transition || !transition->active() || !transition->blending()) {
    state.SkipWithError("the cross-fade did not start");
    return;
  }
  measure(state, rig, 2 * motionCount);
}

}  // namespace

BENCHMARK(BM_ParamAnimationSteady)
    ->ArgsProduct({{1, 2, 3}, {2, 4, 8}})
    ->ArgNames({"dims", "motions"});
BENCHMARK(BM_ParamAnimationCrossFade)
    ->ArgsProduct({{1, 2, 3}, {2, 4, 8}})
    ->ArgNames({"dims", "motions"});
