// Ten characters' mini brains tracking a hundred moving pawns: one frame moves every pawn and
// updates every brain; the figure is per character-frame, pawn moves included. The characters
// have no controllers, so the brains track and choose but send no gaze.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench_allocation_counter.h"
#include "bml/mini_brain.h"
#include "scene/av_character.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"

namespace {

void BM_MiniBrainUpdate(benchmark::State& state) {
  AvScene::destroyScene();
  AvScene* scene = AvScene::getScene();
  scene->setBoolAttribute("enableConsoleLogging", false);
  std::vector<AvCharacter*> characters;
  std::vector<MiniBrain> brains(10);
  for (int i = 0; i < 10; ++i) {
    characters.push_back(scene->createCharacter("c" + std::to_string(i), ""));
    characters.back()->set_world_offset(float(i), 0, 0, 0, 0, 0);
  }
  std::vector<AvPawn*> pawns;
  for (int i = 0; i < 100; ++i) pawns.push_back(scene->createPawn("p" + std::to_string(i)));
  MiniBrain::setWarmUpCount(MiniBrain::kWarmUpCalls);
  AvSimulationManager* clock = scene->getSimulationManager();
  const double dt = 1.0 / 60.0;
  double time = 0;
  auto frame = [&]() {
    time += dt;
    clock->setTime(time);
    for (size_t k = 0; k < pawns.size(); ++k) {
      const float phase = float(time) + float(k);
      pawns[k]->set_world_offset(5 * std::sin(phase), 0, 5 + 5 * std::cos(phase), 0, 0, 0);
    }
    for (AvCharacter* c : characters) {
      float x, y, z, h, p, r;
      c->get_world_offset(x, y, z, h, p, r);
      c->set_world_offset(x, y, z, h, p, r);
    }
    for (size_t i = 0; i < brains.size(); ++i) brains[i].update(characters[i], time, dt);
  };
  // Every record exists and every cache is full before measuring.
  for (int i = 0; i < 10; ++i) frame();
  std::size_t allocations = 0;
  long characterFrames = 0;
  for (auto _ : state) {
    bench_allocations::Scope counted;
    frame();
    allocations += counted.count();
    characterFrames += long(brains.size());
  }
  state.SetItemsProcessed(characterFrames);
  state.counters["allocations_per_character_frame"] =
      double(allocations) / double(characterFrames);
  state.counters["ns_per_character_frame"] = benchmark::Counter(
      double(characterFrames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  AvScene::destroyScene();
}
BENCHMARK(BM_MiniBrainUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
