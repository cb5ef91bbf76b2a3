// One BML block through "vrAgentBML": parsed, scheduled and realized, for each of 10
// characters with the standard controllers. The blocks end (and their tracks go) between
// rounds, outside the timing, so every round starts from the same state.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_allocation_counter.h"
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

void runBlocks(benchmark::State& state, const std::string& body) {
  AvScene::destroyScene();
  AvScene* scene = AvScene::getScene();
  scene->setBoolAttribute("enableConsoleLogging", false);
  std::vector<std::string> names;
  for (int c = 0; c < kCharacters; c++) {
    names.push_back("c" + std::to_string(c));
    AvSkeleton* skeleton = headSkeleton();
    skeleton->ref();
    scene->createCharacter(names.back(), "")->initCharacter(skeleton, nullptr, nullptr, "");
    skeleton->unref();
  }
  // The animation of the mixed block: a short wave of the head joints.
  auto* wave = new AvMotion;
  wave->setName("wave");
  SkChannelArray channels;
  for (const char* joint : {"spine4", "spine5", "skullbase"}) channels.add(joint, SkChannel::Quat);
  channels.count_floats();
  wave->init(channels);
  for (int f = 0; f < 3; ++f) {
    wave->insert_frame(f, 0.5f * float(f));
    float* p = wave->posture(f);
    for (int j = 0; j < 3; ++j) {
      p[4 * j] = 1.0f;
      p[4 * j + 1] = p[4 * j + 2] = p[4 * j + 3] = 0.0f;
    }
  }
  wave->synch_points().set_all(0.0, 0.1, 0.5, 0.5, 0.5, 0.9, 1.0);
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

// A gaze, a head nod, a gesture and an animation: the tags not realized yet (gaze, gesture)
// are read and skipped.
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

}  // namespace
