// One step of the rigid-body simulation, one frame of the physics service over pawn bodies, and
// steps of PD-driven physics characters, with the heap allocations each makes once the scene
// has settled (ODE's own arenas included).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_allocation_counter.h"
#include "commands/av_command_manager.h"
#include "scene/av_character.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "world/av_geom_object.h"
#include "world/av_physics_character.h"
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

// A standing figure in centimetres whose selection gives 20 bodies: pelvis, spine, neck and
// head, arms to the wrists and legs to the ankles.
AvSkeleton* makeTwentyBodySkeleton() {
  auto* skeleton = new AvSkeleton;
  auto add = [skeleton](const std::string& name, int parent, const GmVec& offset) {
    SkJoint* joint = skeleton->add_joint(SkJoint::TypeQuat, parent);
    joint->name(name);
    joint->offset(offset);
    joint->quat()->active(true);
    return joint->index();
  };
  const int root = add("world_offset", -1, GmVec());
  const int base = add("base", root, GmVec(0, 95, 0));
  int spine = base;
  for (const char* name : {"spine1", "spine2", "spine3", "spine4", "skullbase"})
    spine = add(name, spine, GmVec(0, 12, 0));
  add("head", spine, GmVec(0, 15, 0));
  const int chest = skeleton->search_joint("spine3")->index();
  for (int side = 0; side < 2; ++side) {
    const float s = side == 0 ? 1.0f : -1.0f;
    const std::string p = side == 0 ? "l_" : "r_";
    int arm = add(p + "shoulder", chest, GmVec(s * 18, 8, 0));
    for (const char* part : {"elbow", "forearm", "wrist", "hand"})
      arm = add(p + part, arm, GmVec(0, -14, 0));
    int leg = add(p + "hip", base, GmVec(s * 10, -3, 0));
    for (const char* part : {"knee", "ankle", "foot"})
      leg = add(p + part, leg, GmVec(0, part[0] == 'f' ? -8.0f : -42.0f, part[0] == 'f' ? 12.0f : 0.0f));
  }
  skeleton->resetSearchJoint();
  skeleton->make_active_channels();
  return skeleton;
}

// A scene with the given number of PD-driven characters side by side, their roots held by the
// animation, every other body simulated; settled for half a simulated second.
AvScene* makeCharacterScene(int count) {
  AvScene::destroyScene();
  AvScene* scene = AvScene::getScene();
  AvPhysicsManager* physics = scene->getPhysicsManager();
  for (int i = 0; i < count; ++i) {
    const std::string name = "c" + std::to_string(i);
    AvCharacter* character = scene->createCharacter(name, "");
    character->setSkeleton(makeTwentyBodySkeleton());
    character->setPosition(GmVec(float(i) * 100.0f, 0.0f, 0.0f));
    scene->update();
    AvObject* body = physics->createPhysicsCharacterObject(name);
    for (const char* attribute : {"enable", "usePD", "kinematicRoot"})
      body->setBoolAttribute(attribute, true);
  }
  scene->getCommandManager()->execute("physics enable");
  AvPhysicsSim* sim = physics->getPhysicsEngine();
  const double step = sim->getStepLength();
  double time = scene->getSimulationManager()->getTime();
  for (int i = 0; i < 1700; ++i) physics->update(time += step);
  return scene;
}

// One step of a 20-body character and the frame's pass that sets each body's mode.
void BM_PDCharacterStepAndModePass(benchmark::State& state) {
  AvScene* scene = makeCharacterScene(1);
  AvPhysicsManager* physics = scene->getPhysicsManager();
  auto* character =
      dynamic_cast<AvPhysicsCharacter*>(physics->getPhysicsCharacter("c0"));
  const double step = physics->getPhysicsEngine()->getStepLength();
  double time = physics->getPhysicsTime();
  std::size_t allocations = 0;
  for (auto _ : state) {
    bench_allocations::Scope scope;
    physics->update(time += step);
    allocations += scope.count();
  }
  state.counters["bodies"] = double(character ? character->getJointObjMap().size() : 0);
  state.counters["allocations_per_step"] =
      benchmark::Counter(double(allocations) / double(state.iterations()));
  AvScene::destroyScene();
}
BENCHMARK(BM_PDCharacterStepAndModePass)->Unit(benchmark::kMicrosecond);

// Simulated seconds per wall second at the default step, for 1, 5 and 20 characters.
void BM_PDCharactersSimulatedSecondsPerSecond(benchmark::State& state) {
  AvScene* scene = makeCharacterScene(int(state.range(0)));
  AvPhysicsSim* sim = scene->getPhysicsManager()->getPhysicsEngine();
  const float step = sim->getStepLength();
  for (auto _ : state) sim->updateSimulation(step);
  state.counters["simulated_s_per_s"] =
      benchmark::Counter(double(step) * double(state.iterations()), benchmark::Counter::kIsRate);
  AvScene::destroyScene();
}
BENCHMARK(BM_PDCharactersSimulatedSecondsPerSecond)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace
