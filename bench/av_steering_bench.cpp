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
#include "world/av_steer_manager.h"

namespace {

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
  std::size_t allocations = 0;
  for (auto _ : state) {
    clock->setTime(time += step);
    bench_allocations::Scope scope;
    steering->update(time);
    allocations += scope.count();
  }
  state.counters["allocations_per_update"] =
      benchmark::Counter(double(allocations) / double(state.iterations()));
  state.counters["agents"] = double(steering->getNumSteerAgents());
  AvScene::destroyScene();
}
BENCHMARK(BM_SteeringUpdateHundredAgentsTwentyBoxes)->Unit(benchmark::kMicrosecond);

}  // namespace
