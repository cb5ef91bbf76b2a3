// The collision service's pass after a frame, per-joint capsules on every character, for
// crowds of characters standing apart (no contacts) and standing in overlapping pairs (every
// pass finds contacts and raises their events), with the heap allocations each pass makes.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_allocation_counter.h"
#include "bench_character_crowd.h"
#include "scene/av_event_handler.h"
#include "scene/av_event_manager.h"
#include "world/av_collision_manager.h"

namespace {

// Counts the "collision" events, as a host's handler would take them.
class CountingHandler : public AvEventHandler {
 public:
  void executeAction(AvEvent* /*event*/) override { events++; }
  long long events = 0;
};

// Characters in rows of ten; with overlap, each odd one stands 5 units beside the even one
// before it, so that their bones cross.
void runAfterUpdate(benchmark::State& state, bool overlap) {
  const int count = int(state.range(0));
  CharacterCrowd crowd;
  crowd.addCharacters(0, count);
  for (int c = 0; c < count; c++) {
    const int place = overlap ? c / 2 : c;
    const float beside = overlap && c % 2 ? 5.0f : 0.0f;
    crowd.scene->getCharacter("c" + std::to_string(c))
        ->setPosition(GmVec(float(place % 10) * 400.0f + beside, 0.0f, float(place / 10) * 400.0f));
  }
  AvCollisionManager* collision = crowd.scene->getCollisionManager();
  if (!collision) {
    state.SkipWithError("no collision service");
    return;
  }
  CountingHandler handler;
  crowd.scene->getEventManager()->addEventHandler("collision", &handler);
  collision->setEnable(true);
  for (int i = 0; i < 3; i++) crowd.frame();
  std::size_t allocations = 0;
  handler.events = 0;
  for (auto _ : state) {
    bench_allocations::Scope scope;
    collision->afterUpdate(crowd.time);
    allocations += scope.count();
  }
  crowd.scene->getEventManager()->removeEventHandler("collision");
  state.counters["allocations_per_pass"] = double(allocations) / double(state.iterations());
  state.counters["events_per_pass"] = double(handler.events) / double(state.iterations());
  if (overlap && handler.events == 0) state.SkipWithError("the pairs never touched");
}

void BM_CollisionAfterUpdatePerJoint(benchmark::State& state) { runAfterUpdate(state, false); }
void BM_CollisionAfterUpdatePerJointWithContacts(benchmark::State& state) {
  runAfterUpdate(state, true);
}
BENCHMARK(BM_CollisionAfterUpdatePerJoint)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollisionAfterUpdatePerJointWithContacts)
    ->Arg(2)
    ->Arg(10)
    ->Arg(50)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
