#pragma once

// The headline scene, shared by its benchmark and by the test that holds its poses to a recording:
// characters built as "char init" builds them, each a 60-joint skeleton with the standard tree of
// twenty controllers, playing a looping body motion, gazing at a pawn, blinking, breathing and
// holding 10 visemes.

#include <cmath>
#include <string>
#include <vector>

#include "bench_humanoid_skeleton.h"
#include "controllers/av_face_definition.h"
#include "controllers/me_ct_gaze.h"
#include "controllers/me_ct_scheduler2.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "scene/av_character.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "synthesis/me_ct_motion.h"

inline constexpr int kVisemes = 10;

// Two seconds at 30 frames per second over every joint of the body but the eyes and the face.
inline AvMotion* makeBodyMotion(AvSkeleton* skeleton) {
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
inline AvMotion* makeFacePose(const std::string& name, int pose) {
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

inline std::string visemeName(int v) { return "viseme" + std::to_string(v); }

// A scene of characters, each set up as a host would: built by initCharacter, then given its
// body motion, its gaze, its breathing and its visemes.
class CharacterCrowd {
 public:
  CharacterCrowd() {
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
    target = scene->createPawn("target");
    target->setPosition(GmVec(40.0f, 160.0f, 200.0f));
  }
  ~CharacterCrowd() { AvScene::destroyScene(); }

  void frame() {
    time += 1.0 / 60.0;
    clock->setTime(time);
    scene->update();
  }

  // Characters c<first> .. c<first + count - 1>, then the frame that lays out their trees' buffers.
  void addCharacters(int first, int count) {
    for (int c = first; c < first + count; c++) add(c);
    frame();
  }

  AvScene* scene;
  AvSimulationManager* clock;
  AvPawn* target;
  double time = 0.0;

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
