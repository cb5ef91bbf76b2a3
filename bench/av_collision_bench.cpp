// The collision service's pass after a frame, per-joint capsules on every character, for
// crowds of characters standing apart (no contacts), with the heap allocations each pass makes.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_allocation_counter.h"
#include "bench_character_crowd.h"
#include "world/av_collision_manager.h"

namespace {

void BM_CollisionAfterUpdatePerJoint(benchmark::State& state) {
  const int count = int(state.range(0));
  CharacterCrowd crowd;
  crowd.addCharacters(0, count);
  for (int c = 0; c < count; c++)
    crowd.scene->getCharacter("c" + std::to_string(c))->setPosition(GmVec(float(c % 10) * 400.0f, 0.0f, float(c / 10) * 400.0f));
  AvCollisionManager* collision = crowd.scene->getCollisionManager();
  if (!collision) {
    state.SkipWithError("no collision service");
    return;
  }
  collision->setEnable(true);
  for (int i = 0; i < 3; i++) crowd.frame();
  std::size_t allocations = 0;
  for (auto _ : state) {
    bench_allocations::Scope scope;
    collision->afterUpdate(crowd.time);
    allocations += scope.count();
  }
  state.counters["allocations_per_pass"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_CollisionAfterUpdatePerJoint)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
