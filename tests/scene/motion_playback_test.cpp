/*
 * Plays motions on a scene character: a motion controller is scheduled on the character's
 * controller tree, and each frame sets the simulation time and then updates the scene. One test
 * compares the resulting joints with the clip sampled directly on a second skeleton, during the
 * fade-in, at full weight and after the end. The other checks that an event inside a motion
 * reaches a handler of the scene's event manager. actor() must run before anything is scheduled,
 * because it creates the scheduler both tests use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_scheduler2.h"
#include "scene/av_character.h"
#include "scene/av_event_handler.h"
#include "scene/av_event_manager.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "scene/scene_test_support.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_event.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "synthesis/me_ct_motion.h"

namespace {

const char* const kClip = "/usr/share/assimp/models/BVH/01_01.bvh";

class MotionPlaybackTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    scene = AvScene::getScene();
  }

  void frame(double t) {
    scene->getSimulationManager()->setTime(t);
    scene->update();
  }

  // A character of the clip's skeleton with a scheduler on its tree root.
  AvCharacter* actor(const std::string& skeletonName) {
    AvCharacter* character = scene->createCharacter("actor", "default");
    character->setSkeleton(scene->getAssetManager()->createSkeleton(skeletonName));
    scheduler = new MeCtScheduler2;
    scheduler->stays_active(true);
    character->ct_tree_root()->addController(scheduler, MeControllerTreeRoot::kAppend);
    return character;
  }

  AvScene* scene = nullptr;
  MeCtScheduler2* scheduler = nullptr;
};

// Every joint the clip drives, as the frame loop left it on the character, against the clip
// sampled directly on a copy of its skeleton at the same time.
void expectPose(AvMotion& clip, SkSkeleton& character, SkSkeleton& reference, double t) {
  // Writes the sample into the skeleton the clip is connected to, so the caller must have
  // connected it to the reference first.
  clip.apply(float(t));
  SkChannelArray& channels = clip.channels();
  int compared = 0;
  for (int i = 0; i < channels.size(); i++) {
    SkJoint* mine = character.search_joint(channels.name(i));
    SkJoint* theirs = reference.search_joint(channels.name(i));
    ASSERT_TRUE(mine && theirs) << channels.name(i);
    const SkChannel::Type type = channels.type(i);
    if (type == SkChannel::Quat) {
      const GmQuat a = mine->quat()->value();
      const GmQuat b = theirs->quat()->value();
      EXPECT_NEAR(a.w, b.w, 1e-5) << channels.name(i) << " at " << t;
      EXPECT_NEAR(a.x, b.x, 1e-5) << channels.name(i) << " at " << t;
      EXPECT_NEAR(a.y, b.y, 1e-5) << channels.name(i) << " at " << t;
      EXPECT_NEAR(a.z, b.z, 1e-5) << channels.name(i) << " at " << t;
    } else {
      // The other channels must be positions, since the type itself serves as the axis index into
      // pos().
      ASSERT_LE(type, SkChannel::ZPos) << channels.name(i);
      EXPECT_NEAR(mine->pos()->value(type), theirs->pos()->value(type), 1e-5)
          << channels.name(i) << " at " << t;
    }
    compared++;
  }
  // Keeps the test from passing on a clip with few or no channels, where the loop would compare
  // next to nothing.
  EXPECT_GE(compared, 30);
}

TEST_F(MotionPlaybackTest, CharacterPlaysAPackagedClipThroughTheScheduler) {
  if (!std::filesystem::exists(kClip))
    GTEST_SKIP() << "assimp-testmodels is not installed: " << kClip << " is missing";
  AvAssetManager* assets = scene->getAssetManager();
  assets->loadAsset(kClip);
  AvMotion* clip = assets->getMotion("01_01");
  ASSERT_NE(clip, nullptr);
  AvCharacter* character = actor(kClip);

  auto* controller = new MeCtMotion;
  ASSERT_TRUE(controller->init(clip, character));
  const double duration = controller->controller_duration();
  ASSERT_GT(duration, 2.0);
  ASSERT_TRUE(scheduler->schedule(controller, 0.0, duration, 0.5f, 0.5f));

  AvSkeleton* reference = assets->createSkeleton(kClip);
  reference->ref();
  // Direct apply() calls from here on pose this copy, leaving the character to the scheduler.
  clip->connect(reference);
  SkSkeleton* body = character->getSkeleton();
  SkJoint* hips = body->search_joint("Hips");
  ASSERT_NE(hips, nullptr);

  bool blended = false;
  // Ten frames a second, running past the end: a duration of 2.75 s gives 27, so the last frames
  // are at 2.8, 2.9 and 3.0 s and reach the faded-out check.
  const int frames = int(duration * 10.0);
  for (int f = 0; f <= frames + 3; f++) {
    const double t = f / 10.0;
    frame(t);
    // Full weight lies between the two half-second blends; for 2.75 s that is 0.5 to 2.2 s in
    // tenths. The fade-out itself is not compared.
    if (t >= 0.5 && t <= duration - 0.5) {
      expectPose(*clip, *body, *reference, t);
      // A failed ASSERT in expectPose returns only from that function, so the loop has to stop
      // itself.
      if (HasFailure()) break;
    } else if (t > 0.0 && t < 0.5) {
      // Fading in: between the rest pose and the clip.
      clip->apply(float(t));
      const GmQuat half = hips->quat()->value();
      const GmQuat full = reference->search_joint("Hips")->quat()->value();
      // One fade-in frame whose hips differ from the clip is enough; without any blending this
      // would stay false.
      blended = blended || std::fabs(half.w - full.w) > 1e-4f;
    } else if (t > duration) {
      // Faded out: the character's channels are back at rest.
      const GmQuat rest = hips->quat()->value();
      EXPECT_NEAR(rest.w, 1.0f, 1e-6) << "at " << t;
    }
  }
  EXPECT_TRUE(blended);
  clip->disconnect();
  reference->unref();
}

// Counts the events of one type that reach the scene's event manager.
class CountingHandler : public AvEventHandler {
 public:
  void executeAction(AvEvent* event) override { parameters.push_back(event->getParameters()); }
  std::vector<std::string> parameters;
};

TEST_F(MotionPlaybackTest, MotionEventsReachTheScenesEventManager) {
  AvAssetManager* assets = scene->getAssetManager();
  auto* skeleton = new AvSkeleton;
  skeleton->setName("stick");
  SkJoint* root = skeleton->add_joint(SkJoint::TypeQuat, -1);
  root->name("root");
  root->quat()->active(true);
  skeleton->resetSearchJoint();
  skeleton->make_active_channels();
  assets->addSkeleton(skeleton);
  auto* motion = new AvMotion;
  motion->setName("nod");
  SkChannelArray channels;
  channels.add("root", SkChannel::Quat);
  motion->init(channels);
  for (int f = 0; f < 3; f++) {
    motion->insert_frame(f, float(f));
    const float identity[4] = {1, 0, 0, 0};
    std::copy(identity, identity + 4, motion->posture(f));
  }
  motion->synch_points().set_all(0, 0.5, 1, 1, 1, 1.5, 2);
  motion->addEvent(1.0, "cue", "halfway", false);
  assets->addMotion(motion);

  CountingHandler handler;
  scene->getEventManager()->addEventHandler("cue", &handler);
  actor("stick");
  auto* controller = new MeCtMotion;
  ASSERT_TRUE(controller->init(motion, scene->getCharacter("actor")));
  scheduler->schedule(controller, 0.0, 2.0, 0.0f, 0.0f);
  // No frame falls on 1.0, so the event has to be caught by the step from 0.9 to 1.1, and the
  // frame at 1.5 must not send it again.
  for (double t : {0.0, 0.5, 0.9, 1.1, 1.5}) frame(t);
  EXPECT_EQ(handler.parameters, (std::vector<std::string>{"halfway"}));
  // The handler lives on the stack and was registered by address, so it leaves the manager before
  // the test returns.
  scene->getEventManager()->removeEventHandler("cue");
}

}  // namespace
