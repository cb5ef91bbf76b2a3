// One BML block through "vrAgentBML": parsed, scheduled and realized, for each of 10
// characters with the standard controllers. The blocks end (and their tracks go) between
// rounds, outside the timing, so every round starts from the same state.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_allocation_counter.h"
#include "bench_humanoid_skeleton.h"
#include "bml/av_gesture_map.h"
#include "bml/av_gesture_map_manager.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "commands/av_command_manager.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "gm/gm_synch_points.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "bml/swing_test_motion.h"

namespace {

constexpr int kCharacters = 10;

AvSkeleton* headSkeleton() {
  auto* skeleton = new AvSkeleton;
  const char* const names[] = {"base", "spine1", "spine2", "spine3", "spine4", "spine5",
                               "skullbase", "eyeball_left", "eyeball_right"};
  for (int i = 0; i < 9; i++) {
    SkJoint* joint = skeleton->add_joint(SkJoint::TypeQuat, i < 7 ? i - 1 : 6);
    joint->name(names[i]);
    joint->quat()->active(true);
  }
  skeleton->resetSearchJoint();
  skeleton->make_active_channels();
  return skeleton;
}

AvMotion* turningMotion(const std::string& name, const std::vector<const char*>& joints,
                        float rate) {
  return swingTestMotion(name, rate, 0.0f, joints);
}

// Gesture candidates: four arm swings, all mapped to the lexeme BEAT.
void addGestures(AvScene* scene) {
  AvGestureMap* map = scene->getGestureMapManager()->createGestureMap("bench");
  for (int k = 0; k < 4; ++k) {
    const std::string name = "beat" + std::to_string(k);
    scene->getAssetManager()->addMotion(
        turningMotion(name, {"l_shoulder", "r_shoulder"}, 0.5f + 0.25f * float(k)));
    map->addGestureMapping(name, "BEAT", "RHYTHM", "BOTH_HANDS", "", "");
  }
}

void runBlocks(benchmark::State& state, const std::string& body, bool humanoid = false) {
  AvScene::destroyScene();
  AvScene* scene = AvScene::getScene();
  scene->setBoolAttribute("enableConsoleLogging", false);
  std::vector<std::string> names;
  for (int c = 0; c < kCharacters; c++) {
    names.push_back("c" + std::to_string(c));
    AvSkeleton* skeleton = humanoid ? makeBenchSkeleton() : headSkeleton();
    skeleton->ref();
    AvCharacter* character = scene->createCharacter(names.back(), "");
    character->initCharacter(skeleton, nullptr, nullptr, "");
    character->setStringAttribute("gestureMap", "bench");
    character->setStringAttribute("gesturePolicy", "first");
    skeleton->unref();
  }
  addGestures(scene);
  // The animation of the mixed block: a short wave of the head joints.
  AvMotion* wave = turningMotion("wave", {"spine4", "spine5", "skullbase"}, 0.0f);
  scene->getAssetManager()->addMotion(wave);
  AvCommandManager* commands = scene->getCommandManager();
  AvSimulationManager* clock = scene->getSimulationManager();
  const std::string block = " request <act><bml>" + body + "</bml></act>";
  std::string line;
  long id = 0;
  double time = 0.0;
  std::size_t allocations = 0;
  long blocks = 0;
  double nanoseconds = 0.0;
  for (auto _ : state) {
    bench_allocations::Scope counted;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& name : names) {
      char number[24];
      std::snprintf(number, sizeof number, " m%ld", id++);
      line.assign(name).append(number).append(block);
      commands->execute("vrAgentBML", line.c_str());
    }
    nanoseconds +=
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    allocations += counted.count();
    blocks += kCharacters;
    state.PauseTiming();
    // Every block ends and is cleaned up before the next round.
    for (int k = 0; k < 2; k++) {
      time += 1.5;
      clock->setTime(time);
      scene->update();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(blocks);
  state.counters["us_per_block"] = nanoseconds * 1e-3 / double(blocks);
  state.counters["allocations_per_block"] = double(allocations) / double(blocks);
  AvScene::destroyScene();
}

// A gaze, a head nod, a gesture and an animation: the gaze, not realized yet, is read and
// skipped.
void BM_BmlBlockMixed(benchmark::State& state) {
  runBlocks(state, "<gaze target=\"c1\"/><head id=\"h1\" type=\"nod\"/>"
                   "<gesture lexeme=\"BEAT\" stroke=\"h1:stroke\"/><animation name=\"wave\"/>");
}
BENCHMARK(BM_BmlBlockMixed)->Unit(benchmark::kMicrosecond);

// 1, 10 and 50 head nods in one block, each after the one before.
void BM_BmlBlockNods(benchmark::State& state) {
  std::string body;
  for (int k = 0; k < int(state.range(0)); k++) {
    body += "<head id=\"h" + std::to_string(k) + "\" type=\"nod\"";
    if (k > 0) body += " start=\"h" + std::to_string(k - 1) + ":relax\"";
    body += "/>";
  }
  runBlocks(state, body);
  state.counters["behaviours"] = double(state.range(0));
}
BENCHMARK(BM_BmlBlockNods)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

// Five overlapping gestures of four candidates each on a humanoid: the transition pass
// measures every candidate's wrists and joins each gesture to the one before.
void BM_BmlBlockGestureTransitions(benchmark::State& state) {
  std::string body;
  for (int k = 0; k < 5; ++k)
    body += "<gesture lexeme=\"BEAT\" start=\"" + std::to_string(0.5 * k) + "\"/>";
  runBlocks(state, body, true);
}
BENCHMARK(BM_BmlBlockGestureTransitions)->Unit(benchmark::kMicrosecond);

}  // namespace
