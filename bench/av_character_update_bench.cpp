// The engine's headline figure: the whole frame loop over characters built as "char init" builds
// them, each a 60-joint skeleton with the standard tree of twenty controllers, playing a looping
// body motion, gazing at a pawn, blinking, breathing and holding 10 visemes. Reports
// character-frames per second, ns per character-frame, heap bytes per character and heap
// allocations per frame; a long run checks that the heap stays flat over 10^5 frames.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <string>
#include <vector>

#include "bench_allocation_counter.h"
#include "bench_humanoid_skeleton.h"
#include "controllers/av_face_definition.h"
#include "controllers/me_ct_gaze.h"
#include "controllers/me_ct_scheduler2.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "synthesis/me_ct_motion.h"

namespace {

const int kVisemes = 10;

// Two seconds at 30 frames per second over every joint of the body but the eyes and the face.
AvMotion* makeBodyMotion(AvSkeleton* skeleton) {
  SkChannelArray channels;
  channels.add("base", SkChannel::XPos);
  channels.add("base", SkChannel::ZPos);
  std::vector<std::string> turned;
  for (SkJoint* joint : skeleton->joints()) {
    const std::string& name = joint->name();
    if (name.compare(0, 7, "eyeball") == 0) continue;
    bool face = false;
    for (const char* f : kBenchFaceJoints) face = face || name == f;
    if (face) continue;
    channels.add(name, SkChannel::Quat);
    turned.push_back(name);
  }
  auto* motion = new AvMotion;
  motion->setName("sway");
  motion->init(channels);
  for (int f = 0; f <= 60; f++) {
    motion->insert_frame(f, float(f) / 30.0f);
    float* p = motion->posture(f);
    const float phase = float(f) / 60.0f * 6.2831855f;
    *p++ = 5.0f * std::sin(phase);
    *p++ = 2.0f * std::cos(phase);
    for (size_t j = 0; j < turned.size(); j++) {
      const GmQuat q(GmVec(1.0f, 0.3f, 0.1f * float(j % 4)), 0.05f * std::sin(phase + float(j)));
      *p++ = q.w;
      *p++ = q.x;
      *p++ = q.y;
      *p++ = q.z;
    }
  }
  return motion;
}

// A one-frame face pose over the face joints; pose 0 is the neutral face.
AvMotion* makeFacePose(const std::string& name, int pose) {
  SkChannelArray channels;
  for (const char* joint : kBenchFaceJoints) channels.add(joint, SkChannel::Quat);
  auto* motion = new AvMotion;
  motion->setName(name);
  motion->init(channels);
  motion->insert_frame(0, 0.0f);
  float* p = motion->posture(0);
  for (int i = 0; i < 5; i++) {
    const GmQuat q(GmVec(1.0f, 0.2f * float(i), 0.0f), 0.03f * float(pose + i));
    *p++ = q.w;
    *p++ = q.x;
    *p++ = q.y;
    *p++ = q.z;
  }
  return motion;
}

std::string visemeName(int v) { return "viseme" + std::to_string(v); }

// A scene of characters, each set up as a host would: built by initCharacter, then given its
// body motion, its gaze, its breathing and its visemes.
class CharacterCrowd {
 public:
  explicit CharacterCrowd(int characters) {
    AvScene::destroyScene();
    scene = AvScene::getScene();
    clock = scene->getSimulationManager();
    AvAssetManager* assets = scene->getAssetManager();
    AvSkeleton* asset = makeBenchSkeleton();
    assets->addSkeleton(asset);
    assets->addMotion(makeBodyMotion(asset));
    assets->addMotion(makeFacePose("neutral", 0));
    AvFaceDefinition* face = scene->createFaceDefinition("bench");
    face->setFaceNeutral("neutral");
    for (int v = 0; v < kVisemes; v++) {
      assets->addMotion(makeFacePose("pose" + std::to_string(v), v + 1));
      face->setViseme(visemeName(v), "pose" + std::to_string(v));
    }
    scene->createPawn("target")->setPosition(GmVec(40.0f, 160.0f, 200.0f));

    const bench_allocations::Scope allocations;
    const long long liveBefore = bench_allocations::g_live;
    for (int c = 0; c < characters; c++) add(c);
    frame();  // the first frame lays out every tree's buffer
    bytesPerCharacter = double(bench_allocations::g_live - liveBefore) / characters;
  }
  ~CharacterCrowd() { AvScene::destroyScene(); }

  void frame() {
    time += 1.0 / 60.0;
    clock->setTime(time);
    scene->update();
  }

  AvScene* scene;
  AvSimulationManager* clock;
  double time = 0.0;
  double bytesPerCharacter = 0.0;

 private:
  void add(int c) {
    const std::string name = "c" + std::to_string(c);
    AvCharacter* character = scene->createCharacter(name, "bench");
    AvAssetManager* assets = scene->getAssetManager();
    character->initCharacter(assets->createSkeleton("bench.sk"), scene->getFaceDefinition("bench"),
                             &scene->getGeneralParameters(), "bench");
    character->setPosition(GmVec(float(c % 20) * 100.0f, 0.0f, float(c / 20) * 100.0f));
    character->setBoolAttribute("breathing.useBlendChannels", true);

    auto* motion = new MeCtMotion;
    motion->init(assets->getMotion("sway"), character);
    motion->loop(true);
    character->getMotionScheduler()->schedule(motion, 0.0, 1.0, 0.0f, 0.0f);

    auto* gaze = new MeCtGaze;
    gaze->init(character);
    gaze->set_target_pawn("target", 0.0f, 0.0f, 0.0f);
    character->getGazeScheduler()->schedule(gaze, 0.0, MeCtScheduler2::BlendKey{0.0f, 1.0f},
                                            MeCtScheduler2::BlendKey{1.0f, 1.0f});
    for (int v = 0; v < kVisemes; v++)
      character->setViseme(visemeName(v).c_str(), 0.1f + 0.05f * float(v), 0.2f, 0.0);
  }
};

// The frame loop over 1 to 500 characters.
void BM_CharacterSceneUpdate(benchmark::State& state) {
  const int characters = int(state.range(0));
  CharacterCrowd crowd(characters);
  for (int i = 0; i < 60; i++) crowd.frame();
  const bench_allocations::Scope allocations;
  for (auto _ : state) {
    crowd.frame();
    benchmark::ClobberMemory();
  }
  // Before the counters, which allocate themselves.
  const std::size_t allocated = allocations.count();
  const double frames = double(state.iterations());
  state.SetItemsProcessed(state.iterations() * characters);
  state.counters["char_frames_per_s"] =
      benchmark::Counter(frames * characters, benchmark::Counter::kIsRate);
  // The rate of nanoseconds, inverted: nanoseconds per character-frame.
  state.counters["ns_per_char_frame"] =
      benchmark::Counter(frames * characters * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["KiB_per_char"] = crowd.bytesPerCharacter / 1024.0;
  state.counters["allocs_per_frame"] = double(allocated) / frames;
  if (allocated != 0) state.SkipWithError("the steady state allocated");
}
BENCHMARK(BM_CharacterSceneUpdate)->Arg(1)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

// 10^5 frames of 10 characters: the heap holds as many bytes at the end as after the first
// second, and the loop allocates nothing in between.
void BM_CharacterSceneLongRun(benchmark::State& state) {
  const int characters = 10;
  const int frames = 100000;
  for (auto _ : state) {
    CharacterCrowd crowd(characters);
    for (int i = 0; i < 60; i++) crowd.frame();
    const long long liveAtStart = bench_allocations::g_live;
    const bench_allocations::Scope allocations;
    for (int i = 0; i < frames; i++) crowd.frame();
    const std::size_t allocated = allocations.count();
    const long long growth = bench_allocations::g_live - liveAtStart;
    state.counters["live_bytes_growth"] = double(growth);
    state.counters["allocs_per_frame"] = double(allocated) / frames;
    state.counters["simulated_s"] = crowd.time;
    if (growth != 0 || allocated != 0) state.SkipWithError("the heap grew over the run");
  }
}
BENCHMARK(BM_CharacterSceneLongRun)->Iterations(1)->Unit(benchmark::kSecond);

// The soak a host that never prunes runs: 10^5 frames of 10 characters, each replaying a
// half-second motion and changing a viseme every 100 frames. The frame loop's own prune keeps
// the heap and the frame time flat: the heap between the 10^4th frame and the last, and the
// frame time of the first and the last 5 000 frames, are reported.
void BM_CharacterSceneSoakWithoutPrune(benchmark::State& state) {
  const int characters = 10;
  const int frames = int(state.range(0));
  const int window = 5000;
  for (auto _ : state) {
    CharacterCrowd crowd(characters);
    AvMotion* sway = crowd.scene->getAssetManager()->getMotion("sway");
    auto stir = [&](int frame) {
      for (int c = 0; c < characters; c++) {
        AvCharacter* character = crowd.scene->getCharacter("c" + std::to_string(c));
        auto* replay = new MeCtMotion;
        replay->init(sway, character);
        character->getMotionScheduler()->schedule(replay, crowd.time,
                                                  MeCtScheduler2::BlendKey{0.0f, 1.0f},
                                                  MeCtScheduler2::BlendKey{0.5f, 0.0f});
        const int v = (frame / 100 + c) % kVisemes;
        character->setViseme(visemeName(v).c_str(), 0.2f + 0.05f * float(v), 0.1f, 0.0);
      }
    };
    long long liveAfterWarmUp = 0;
    double firstWindow = 0.0, lastWindow = 0.0;
    for (int i = 0; i < frames; i++) {
      if (i % 100 == 0) stir(i);
      const auto start = std::chrono::steady_clock::now();
      crowd.frame();
      const double spent =
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
              .count();
      if (i < window) firstWindow += spent;
      if (i >= frames - window) lastWindow += spent;
      if (i == 10000) liveAfterWarmUp = bench_allocations::g_live;
    }
    const long long growth = bench_allocations::g_live - liveAfterWarmUp;
    int tracks = 0;
    for (int c = 0; c < characters; c++) {
      AvCharacter* character = crowd.scene->getCharacter("c" + std::to_string(c));
      for (MeCtScheduler2* scheduler : {character->getMotionScheduler(), character->getHeadScheduler()})
        tracks += scheduler ? scheduler->track_count() : 0;
    }
    state.counters["tracks_at_end"] = tracks;
    state.counters["live_KiB_at_1e4"] = double(liveAfterWarmUp) / 1024.0;
    state.counters["live_KiB_growth_after"] = double(growth) / 1024.0;
    state.counters["us_per_frame_first"] = firstWindow / window;
    state.counters["us_per_frame_last"] = lastWindow / window;
    // Flat: at most the few tracks per character the loop lets pile up before it prunes.
    if (growth > 1024 * 1024) std::fprintf(stderr, "the heap grew over the soak\n");
  }
}
BENCHMARK(BM_CharacterSceneSoakWithoutPrune)->Arg(20000)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
