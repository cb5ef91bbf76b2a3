// Ten characters' mini brains tracking a hundred moving pawns: one frame moves every pawn and
// updates every brain; the figure is per character-frame, pawn moves included. The characters
// have no controllers, so the brains track and choose but send no gaze.
// Also the speech report of a spoken block with ten grouped gestures, per block.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench_allocation_counter.h"
#include "bench_humanoid_skeleton.h"
#include "bml/behavior_sync_points.h"
#include "bml/bml_processor.h"
#include "bml/bml_request.h"
#include "bml/gesture_request.h"
#include "bml/mini_brain.h"
#include "scene/av_character.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "scene/hesk.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "synthesis/me_ct_motion.h"

namespace {

// Two benchmarks on a freshly made global scene, which both tear down at the end. The first runs a
// frame lambda ten times untimed, then times it while summing the allocations counted around it.
// The second builds one block by hand, a silent speech behavior followed by gestures, and has the
// block report itself to a stub handler again and again. That stub adds up the names it receives,
// and the total is checked after the loop, so a report that drops gestures fails the run.
void BM_MiniBrainUpdate(benchmark::State& state) {
  AvScene::destroyScene();
  AvScene* scene = AvScene::getScene();
  scene->setBoolAttribute("enableConsoleLogging", false);
  std::vector<AvCharacter*> characters;
  // Brains and characters pair up by index, so both lists must keep the same length.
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
  // The order matters: the clock moves first, then pawns and characters, and the brains last, so
  // that a brain sees the positions of its own frame.
  auto frame = [&]() {
    time += dt;
    clock->setTime(time);
    for (size_t k = 0; k < pawns.size(); ++k) {
      // The pawns circle (0, 0, 5) at radius 5, one radian apart in phase: phase 0 gives (0, 0,
      // 10), and z stays between 0 and 10.
      const float phase = float(time) + float(k);
      pawns[k]->set_world_offset(5 * std::sin(phase), 0, 5 + 5 * std::cos(phase), 0, 0, 0);
    }
    for (AvCharacter* c : characters) {
      // The offset is written back unchanged, so a character stays at x = i while the cost of the
      // set call is part of the frame.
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
  // Inverting the rate gives seconds per character-frame, which the console prints with an SI
  // prefix: a 5 us frame of ten characters shows as 500n.
  state.counters["ns_per_character_frame"] = benchmark::Counter(
      double(characterFrames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  AvScene::destroyScene();
}
BENCHMARK(BM_MiniBrainUpdate)->Unit(benchmark::kMicrosecond);

// A one-second swing of one shoulder about z, so each gesture has a faster wrist.
AvMotion* swingMotion(const std::string& name, const char* shoulder) {
  auto* motion = new AvMotion;
  motion->setName(name);
  // One quaternion channel takes four floats of a posture, written below in the order w, x, y, z.
  SkChannelArray channels;
  channels.add(shoulder, SkChannel::Quat);
  channels.count_floats();
  motion->init(channels);
  for (int f = 0; f <= 10; ++f) {
    const float t = 0.1f * float(f);
    motion->insert_frame(f, t);
    // The angle in radians equals the time in seconds, so the last frame, f = 10, stands at 1
    // radian.
    const GmQuat q(GmVec(0, 0, 1), t);
    float* p = motion->posture(f);
    p[0] = q.w;
    p[1] = q.x;
    p[2] = q.y;
    p[3] = q.z;
  }
  // The seven times do not decrease and stay within the clip, whose last frame is at 1.0.
  motion->synch_points().set_all(0.0, 0.2, 0.4, 0.5, 0.6, 0.8, 1.0);
  return motion;
}

// Accepts a speech request without speaking and adds the number of names to a running total, which
// is never reset between blocks.
class QuietHesk : public Hesk {
 public:
  bool executeSpeechRequest(std::vector<std::string> names, std::vector<std::string>,
                            std::vector<float>, std::vector<std::string>,
                            std::vector<std::string>) override {
    entries += names.size();
    return true;
  }
  std::size_t entries = 0;
};

// Counts as speech for the block but does nothing when realized or unscheduled, so that the report
// can be measured without audio.
class SpokenBehavior : public BML::BehaviorRequest {
 public:
  SpokenBehavior(const BML::BehaviorSyncPoints& points) : BehaviorRequest("s1", "s1", points) {}
  void realize_impl(const std::shared_ptr<BML::BmlRequest>&, AvScene*) override {}
  void unschedule(AvScene*, const std::shared_ptr<BML::BmlRequest>&, double) override {}
  bool isSpeech() const override { return true; }
};

void BM_SpeechGestureReport(benchmark::State& state) {
  AvScene::destroyScene();
  AvScene* scene = AvScene::getScene();
  scene->setBoolAttribute("enableConsoleLogging", false);
  AvSkeleton* skeleton = makeBenchSkeleton();
  // This reference keeps the skeleton alive through initCharacter and is given back right after
  // it.
  skeleton->ref();
  AvCharacter* anna = scene->createCharacter("anna", "");
  anna->initCharacter(skeleton, nullptr, nullptr, "");
  skeleton->unref();
  QuietHesk hesk;
  anna->setHesk(&hesk);
  BML::Processor* processor = BML::Processor::ofScene(scene);
  BML::BmlRequestPtr block = processor->createBmlRequest(
      anna, "anna", BML::Processor::buildRequestKey(anna, "b1"), "b1", nullptr);
  BML::BehaviorSyncPoints speechPoints;
  speechPoints.parseStandardSyncPoints(nullptr, "s1", block);
  block->speech_request = std::make_shared<SpokenBehavior>(speechPoints);
  // The speech is both the block's speech_request and an ordinary entry of its behaviors, ahead of
  // the gestures.
  block->behaviors.push_back(block->speech_request);
  for (int i = 0; i < 10; ++i) {
    const std::string id = "g" + std::to_string(i);
    // Even gestures swing the right shoulder and odd ones the left. With the group number i / 2
    // below, g4 and g5 form group2, one gesture per arm.
    AvMotion* motion = swingMotion(id, i % 2 ? "l_shoulder" : "r_shoulder");
    auto* controller = new MeCtMotion();
    // The local reference covers the time until the gesture has been built around the controller,
    // and is released after that.
    controller->ref();
    controller->init(motion, anna);
    motion->retire();  // the controller holds it from here
    BML::BehaviorSyncPoints points;
    points.parseStandardSyncPoints(nullptr, id, block);
    auto gesture = std::make_shared<BML::GestureRequest>(
        id, id, controller, anna->getMotionScheduler(), points, std::vector<std::string>(), "",
        0.0f, 0.0f, 0, 0);
    controller->unref();
    gesture->setGroup("group" + std::to_string(i / 2));
    block->behaviors.push_back(gesture);
  }
  long blocks = 0;
  for (auto _ : state) {
    block->speechRequestProcess();
    ++blocks;
  }
  // Ten names are due per block, so 1000 blocks must leave exactly 30 fewer than 10030, that is
  // 10000 entries.
  if (hesk.entries != std::size_t(blocks) * 10) state.SkipWithError("gestures went unreported");
  state.SetItemsProcessed(blocks);
  // The handler lives on this function's stack, so the character must let go of it before the
  // function returns.
  anna->setHesk(nullptr);
  block.reset();
  AvScene::destroyScene();
}
// One iteration is one block: its time is the figure in us per block.
BENCHMARK(BM_SpeechGestureReport)->Unit(benchmark::kMicrosecond);

}  // namespace
