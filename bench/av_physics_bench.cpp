// One step of the rigid-body simulation, and one frame of the physics service over pawn bodies,
// with the heap allocations each makes once the scene has settled (ODE's own arenas included).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_allocation_counter.h"
#include "commands/av_command_manager.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "world/av_geom_object.h"
#include "world/av_physics_manager.h"
#include "world/av_physics_obj.h"
#include "world/ode_physics_sim.h"

namespace {

// 100 boxes of half size 0.5 in a column of 10 x 10 layers, falling into a pile.
void BM_StepSimulationHundredBoxes(benchmark::State& state) {
  ODEPhysicsSim sim;
  sim.setEnable(true);
  std::vector<std::unique_ptr<AvPhysicsObj>> boxes;
  for (int i = 0; i < 100; ++i) {
    auto box = std::make_unique<AvPhysicsObj>();
    box->setGeometry(createGeomObject("box", GmVec(0.5f, 0.5f, 0.5f), GmVec(), GmVec()));
    AvTransform placed;
    placed.translation = GmVec(float(i % 4) * 1.2f, 1.0f + float(i / 4) * 1.1f,
                               float((i / 2) % 2) * 0.3f);
    box->setGlobalTransform(placed);
    sim.addPhysicsObj(box.get());
    sim.enablePhysicsSim(box.get(), true);
    boxes.push_back(std::move(box));
  }
  const float step = 1.0f / 60.0f;
  for (int i = 0; i < 120; ++i) sim.stepSimulation(step);  // into the pile
  std::size_t allocations = 0;
  for (auto _ : state) {
    bench_allocations::Scope scope;
    sim.stepSimulation(step);
    allocations += scope.count();
  }
  state.counters["allocations_per_step"] =
      benchmark::Counter(double(allocations) / double(state.iterations()));
  state.counters["contacts"] = double(sim.getContactCount());
  for (auto& box : boxes) sim.removePhysicsObj(box.get());
}
BENCHMARK(BM_StepSimulationHundredBoxes)->Unit(benchmark::kMicrosecond);

// One frame of the service with 20 pawn bodies resting on the ground, at the default step and
// budget: the steps to the frame's time and the pass that copies poses to the pawns.
void BM_PhysicsServiceFrameTwentyPawns(benchmark::State& state) {
  AvScene::destroyScene();
  AvScene* scene = AvScene::getScene();
  AvCommandManager* commands = scene->getCommandManager();
  for (int i = 0; i < 20; ++i) {
    const std::string line = "pawn b" + std::to_string(i) + " init loc " + std::to_string(i * 3) +
                             " 0.5 0 geom box size 0.5";
    commands->execute(line.c_str());
    scene->getPawn("b" + std::to_string(i))->setBoolAttribute("enablePhysics", true);
  }
  commands->execute("physics enable");
  AvPhysicsManager* physics = scene->getPhysicsManager();
  double time = 0.0;
  for (int i = 0; i < 60; ++i) physics->update(time += 1.0 / 60.0);
  std::size_t allocations = 0;
  for (auto _ : state) {
    bench_allocations::Scope scope;
    physics->update(time += 1.0 / 60.0);
    allocations += scope.count();
  }
  state.counters["allocations_per_frame"] =
      benchmark::Counter(double(allocations) / double(state.iterations()));
  AvScene::destroyScene();
}
BENCHMARK(BM_PhysicsServiceFrameTwentyPawns)->Unit(benchmark::kMicrosecond);

}  // namespace
