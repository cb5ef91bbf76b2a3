// The engine's headline figure: the whole frame loop over characters built as "char init" builds
// them, each a 60-joint skeleton with the standard tree of twenty controllers, playing a looping
// body motion, gazing at a pawn, blinking, breathing and holding 10 visemes. Reports
// character-frames per second, ns per character-frame, heap bytes per character and heap
// allocations per frame; a long run checks that the heap stays flat over 10^5 frames.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench_allocation_counter.h"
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

const int kJoints = 60;
const int kVisemes = 10;
const char* const kFaceJoints[] = {"jaw", "tongue", "lip_upper", "lip_lower", "head_top"};

// The gaze chain from the hips to the eyes, a few face joints, arms with fingers and legs;
// every joint rotates by a quaternion.
AvSkeleton* makeSkeleton() {
  auto* skeleton = new AvSkeleton;
  skeleton->setName("bench.sk");
  auto add = [skeleton](const std::string& name, int parent, const GmVec& offset) {
    SkJoint* joint = skeleton->add_joint(SkJoint::TypeQuat, parent);
    joint->name(name);
    joint->offset(offset);
    joint->quat()->active(true);
    return joint->index();
  };
  const int base = add("base", -1, GmVec(0, 100, 0));
  for (int axis = 0; axis < 3; axis++) skeleton->joints()[size_t(base)]->pos()->limits(axis, false);
  int parent = base;
  const char* spine[] = {"spine1", "spine2", "spine3", "spine4", "spine5", "skullbase"};
  const float rise[] = {10, 10, 10, 15, 5, 5};
  int chest = -1;
  for (int i = 0; i < 6; i++) {
    parent = add(spine[i], parent, GmVec(0, rise[i], 0));
    if (i == 2) chest = parent;
  }
  const int skull = parent;
  add("eyeball_left", skull, GmVec(3.2f, 8, 9));
  add("eyeball_right", skull, GmVec(-3.2f, 8, 9));
  for (const char* face : kFaceJoints) add(face, skull, GmVec(0, 4, 6));
  for (int side = 0; side < 2; side++) {
    const float s = side == 0 ? 1.0f : -1.0f;
    const std::string p = side == 0 ? "l_" : "r_";
    int arm = add(p + "clavicle", chest, GmVec(s * 3, 8, 0));
    for (const char* part : {"shoulder", "elbow", "wrist"})
      arm = add(p + part, arm, GmVec(s * 15, 0, 0));
    for (int finger = 0; finger < 5; finger++) {
      int joint = arm;
      for (int k = 0; k < 3; k++)
        joint = add(p + "finger" + std::to_string(finger) + std::to_string(k), joint,
                    GmVec(s * 2.5f, 0, float(finger) - 2));
    }
    int leg = add(p + "hip", base, GmVec(s * 9, -5, 0));
    for (const char* part : {"knee", "ankle", "toe"})
      leg = add(p + part, leg, GmVec(0, -40, part[0] == 't' ? 10.0f : 0.0f));
  }
  skeleton->resetSearchJoint();
  skeleton->make_active_channels();
  return skeleton;
}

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
    for (const char* f : kFaceJoints) face = face || name == f;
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
  for (const char* joint : kFaceJoints) channels.add(joint, SkChannel::Quat);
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
    AvSkeleton* asset = makeSkeleton();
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

}  // namespace
