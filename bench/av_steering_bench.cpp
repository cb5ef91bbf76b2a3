// One update of the steering service: 100 characters steering round 20 boxes and each other
// with the built-in engine, with the heap allocations each update makes in steady state.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_allocation_counter.h"
#include "bench_humanoid_skeleton.h"
#include "commands/av_command_manager.h"
#include "scene/av_character.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/sk_channel_array.h"
#include "synthesis/av_animation_blend.h"
#include "synthesis/av_animation_blend_manager.h"
#include "synthesis/me_ct_param_animation.h"
#include "synthesis/pa_blend_data.h"
#include "world/av_steer_manager.h"
#include "world/ppr_ai_steering_agent.h"

namespace {

// The measured loop: one steering update per iteration, the clock a step further each time,
// with the heap allocations counted.
void measureUpdates(benchmark::State& state, AvSteerManager* steering, AvSimulationManager* clock,
                    double& time, double step) {
  std::size_t allocations = 0;
  for (auto _ : state) {
    clock->setTime(time += step);
    bench_allocations::Scope scope;
    steering->update(time);
    allocations += scope.count();
  }
  state.counters["allocations_per_update"] =
      benchmark::Counter(double(allocations) / double(state.iterations()));
}

// Ten rows of ten characters 1.2 m apart in the grid's south half, each sent to the mirror
// place in the north half, past a row of 20 boxes across the middle. The characters stand
// still (no frames run), so every update plans the same crowded scene.
void BM_SteeringUpdateHundredAgentsTwentyBoxes(benchmark::State& state) {
  AvScene::destroyScene();
  AvScene* scene = AvScene::getScene();
  AvCommandManager* commands = scene->getCommandManager();
  for (int i = 0; i < 100; ++i) {
    const std::string name = "c" + std::to_string(i);
    AvCharacter* character = scene->createCharacter(name, "");
    AvSkeleton* skeleton = makeBenchSkeleton();
    skeleton->ref();
    character->initCharacter(skeleton, nullptr, nullptr, "");
    skeleton->unref();
    const float x = float(i % 10 - 5) * 120.0f, z = -300.0f - float(i / 10) * 120.0f;
    character->set_world_offset(x, 0, z, 0, 0, 0);
  }
  commands->execute("steer start");
  for (int i = 0; i < 20; ++i) {
    const std::string name = "b" + std::to_string(i);
    const std::string line = "pawn " + name + " init loc " + std::to_string(i * 150 - 1500) +
                             " 0 0 geom box size 40 type steering";
    commands->execute(line.c_str());
  }
  for (int i = 0; i < 100; ++i) {
    const float x = float(i % 10 - 5) * 120.0f, z = 300.0f + float(i / 10) * 120.0f;
    const std::string line = "steer move c" + std::to_string(i) + " normal " +
                             std::to_string(x) + " 0 " + std::to_string(z);
    commands->execute(line.c_str());
  }
  AvSteerManager* steering = scene->getSteerManager();
  AvSimulationManager* clock = scene->getSimulationManager();
  double time = 1.0;
  const double step = steering->getUpdateInterval() + 1e-6;
  for (int i = 0; i < 10; ++i) {
    clock->setTime(time += step);
    steering->update(time);
  }
  measureUpdates(state, steering, clock, time, step);
  state.counters["agents"] = double(steering->getNumSteerAgents());
  AvScene::destroyScene();
}
BENCHMARK(BM_SteeringUpdateHundredAgentsTwentyBoxes)->Unit(benchmark::kMicrosecond);

// A still motion over the spine.
AvMotion* stillMotion(const std::string& name) {
  auto* motion = new AvMotion;
  motion->setName(name);
  SkChannelArray channels;
  channels.add("spine1", SkChannel::Quat);
  motion->init(channels);
  for (int f = 0; f < 2; ++f) {
    motion->insert_frame(f, float(f));
    float* p = motion->posture(f);
    p[0] = 1;
    p[1] = p[2] = p[3] = 0;
  }
  return motion;
}

// 100 characters of the example type, their states the "walker" blends over still motions,
// each playing Locomotion towards a goal 20 m ahead (or along a two-corner path of its goals
// with path following), in steady state: only the steering update is measured.
void steadyExampleLocomotion(benchmark::State& state, bool pathFollowing) {
  AvScene::destroyScene();
  AvScene* scene = AvScene::getScene();
  scene->setScale(1.0f);
  AvCommandManager* commands = scene->getCommandManager();
  for (int i = 0; i < 4; ++i) scene->getAssetManager()->addMotion(stillMotion("still" + std::to_string(i)));
  AvAnimationBlendManager* blends = scene->getBlendManager();
  AvAnimationBlend3D* locomotion = blends->createBlend3D("walkerLocomotion");
  locomotion->addMotion("still0", 0, 0, 0);
  locomotion->addMotion("still1", 3, 0, 0);
  locomotion->addMotion("still2", 0, 100, 0);
  locomotion->addMotion("still3", 0, 0, 1);
  locomotion->addTetrahedron("still0", "still1", "still2", "still3");
  AvAnimationBlend2D* step = blends->createBlend2D("walkerStep");
  step->addMotion("still0", 0, 0);
  step->addMotion("still1", 1, 0);
  step->addMotion("still2", 0, 1);
  step->addTriangle("still0", "still1", "still2");
  for (const char* name : {"walkerStartingLeft", "walkerStartingRight", "walkerIdleTurn"}) {
    AvAnimationBlend1D* blend = blends->createBlend1D(name);
    for (int k = 0; k < 3; ++k) blend->addMotion("still" + std::to_string(k), float(k * 90));
  }
  for (int i = 0; i < 100; ++i) {
    const std::string name = "c" + std::to_string(i);
    AvCharacter* character = scene->createCharacter(name, "");
    AvSkeleton* skeleton = makeBenchSkeleton();
    skeleton->ref();
    character->initCharacter(skeleton, nullptr, nullptr, "");
    skeleton->unref();
    character->set_world_offset(float(i % 10 - 5) * 1.5f, 0, -15.0f + float(i / 10) * 1.2f, 0, 0, 0);
    commands->execute(("steer stateprefix " + name + " walker").c_str());
    commands->execute(("steer type " + name + " example").c_str());
    if (pathFollowing) character->setBoolAttribute("steering.pathFollowingMode", true);
  }
  commands->execute("steer start");
  AvSteerManager* steering = scene->getSteerManager();
  std::vector<double> weights(4, 0.0);
  locomotion->getWeightsFromParameters(1.0, 0.0, 0.0, weights);
  for (int i = 0; i < 100; ++i) {
    const std::string name = "c" + std::to_string(i);
    const float x = float(i % 10 - 5) * 1.5f, z = -15.0f + float(i / 10) * 1.2f;
    const std::string goals = pathFollowing
                                  ? std::to_string(x) + " 0 " + std::to_string(z + 8) + " " +
                                        std::to_string(x + 3) + " 0 " + std::to_string(z + 12) +
                                        " " + std::to_string(x + 3) + " 0 " + std::to_string(z + 25)
                                  : std::to_string(x) + " 0 " + std::to_string(z + 20);
    commands->execute(("steer move " + name + " normal " + goals).c_str());
    // Already walking: the starting states are not what is measured.
    std::vector<double> w = weights;
    scene->getCharacter(name)->getParamAnimationController()->schedule(
        locomotion, w, MeCtParamAnimation::ScheduleType());
  }
  AvSimulationManager* clock = scene->getSimulationManager();
  double time = 1.0;
  const double step60 = steering->getUpdateInterval() + 1e-6;
  // Frames start the states and hand the goals over; the characters stay where they are (the
  // still motions move nothing), so every update steers the same walk.
  for (int i = 0; i < 20; ++i) {
    clock->setTime(time += step60);
    scene->update();
  }
  int walking = 0;
  for (int i = 0; i < 100; ++i) {
    PABlendData* playing =
        scene->getCharacter("c" + std::to_string(i))->getParamAnimationController()->getCurrentPABlendData();
    walking += playing && playing->stateName() == "walkerLocomotion";
  }
  measureUpdates(state, steering, clock, time, step60);
  state.counters["walking"] = double(walking);
  AvScene::destroyScene();
}

void BM_SteeringUpdateHundredAgentsWalking(benchmark::State& state) {
  steadyExampleLocomotion(state, false);
}
BENCHMARK(BM_SteeringUpdateHundredAgentsWalking)->Unit(benchmark::kMicrosecond);

void BM_SteeringUpdateHundredAgentsFollowingPaths(benchmark::State& state) {
  steadyExampleLocomotion(state, true);
}
BENCHMARK(BM_SteeringUpdateHundredAgentsFollowingPaths)->Unit(benchmark::kMicrosecond);

}  // namespace
