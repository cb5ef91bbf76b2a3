#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../synthesis/walk_test_support.h"
#include "commands/av_command_test_fixture.h"
#include "scene/av_character.h"
#include "scene/av_event_handler.h"
#include "scene/av_event_manager.h"
#include "scene/av_scene.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_event.h"
#include "synthesis/av_animation_blend.h"
#include "synthesis/av_animation_blend_manager.h"
#include "world/av_steer_manager.h"
#include "world/ppr_ai_steering_agent.h"

namespace {

class LocomotionRecorder : public AvEventHandler {
 public:
  void executeAction(AvEvent* event) override { events.push_back(event->getParameters()); }
  std::vector<std::string> events;
};

// A character on the leg skeleton whose states are built from generated straight walks at 0.5,
// 1 and 2 m/s (the scene's unit is the metre), walking with the built-in engine's command.
class ExampleWalkTest : public AvCommandTest {
 protected:
  void SetUp() override {
    AvCommandTest::SetUp();
    scene->setScale(1.0f);
    scene->getEventManager()->addEventHandler("locomotion", &recorder);
    const struct {
      const char* name;
      double speed;
    } walks[] = {{"walk05", 0.5}, {"walk1", 1.0}, {"walk1b", 1.0}, {"walk2", 2.0},
                 {"stand0", 0.0}, {"stand1", 0.0}};
    for (const auto& w : walks) {
      WalkSpec spec;
      spec.speed = w.speed;
      scene->getAssetManager()->addMotion(walkTestMotion(w.name, spec));
    }
    AvAnimationBlendManager* blends = scene->getBlendManager();
    AvAnimationBlend3D* locomotion = blends->createBlend3D("annaLocomotion");
    locomotion->addMotion("walk05", 0.5f, 0, 0);
    locomotion->addMotion("walk2", 2.0f, 0, 0);
    locomotion->addMotion("walk1", 1.0f, 45, 0);
    locomotion->addMotion("walk1b", 1.0f, 0, 0.3f);
    locomotion->addTetrahedron("walk05", "walk2", "walk1", "walk1b");
    AvAnimationBlend2D* step = blends->createBlend2D("annaStep");
    step->addMotion("walk05", 0, 0);
    step->addMotion("walk1", 1, 0);
    step->addMotion("walk1b", 0, 1);
    step->addTriangle("walk05", "walk1", "walk1b");
    for (const char* name : {"annaStartingLeft", "annaStartingRight"}) {
      AvAnimationBlend1D* starting = blends->createBlend1D(name);
      starting->addMotion("walk1", 0);
      starting->addMotion("walk1b", 90);
      starting->addMotion("walk05", 180);
    }
    AvAnimationBlend1D* idleTurn = blends->createBlend1D("annaIdleTurn");
    idleTurn->addMotion("stand0", -180);
    idleTurn->addMotion("stand1", 180);

    anna = scene->createCharacter("anna", "");
    AvSkeleton* skeleton = walkTestSkeleton("legs", false);
    skeleton->ref();
    ASSERT_EQ(anna->initCharacter(skeleton, nullptr, nullptr, ""), 0);
    skeleton->unref();
    anna->set_world_offset(0, 0, 0, 0, 0, 0);
    ASSERT_EQ(run("steer start"), 0);
    ASSERT_EQ(run("steer type anna example"), 0);
    ASSERT_EQ(anna->getSteerType(), 1);
  }
  void TearDown() override {
    scene->getEventManager()->removeEventHandler("locomotion");
    AvCommandTest::TearDown();
  }
  GmVec where() {
    float x, y, z, h, p, r;
    anna->get_world_offset(x, y, z, h, p, r);
    return GmVec(x, y, z);
  }

  LocomotionRecorder recorder;
  AvCharacter* anna = nullptr;
  double now = 1.0;
};

TEST_F(ExampleWalkTest, ACharacterWalksToItsGoalAndStopsThere) {
  ASSERT_EQ(run("steer move anna normal 0 0 6"), 0);
  GmVec atArrival;
  float furthest = 0.0f;
  for (int i = 0; i < 60 * 20 && recorder.events.empty(); ++i) {
    frame(now += 1.0 / 60.0 + 1e-6);
    furthest = std::max(furthest, where().z);
    atArrival = where();
  }
  ASSERT_EQ(recorder.events, std::vector<std::string>{"anna success"});
  EXPECT_LT(std::hypot(atArrival.x, atArrival.z - 6.0f), 0.3f + 0.05f);
  for (int i = 0; i < 120; ++i) frame(now += 1.0 / 60.0 + 1e-6);
  EXPECT_EQ(recorder.events.size(), 1u);
  EXPECT_NEAR(where().z, 6.0f, 0.6f);
  EXPECT_NEAR(where().x, 0.0f, 0.3f);
}

TEST_F(ExampleWalkTest, WithPathFollowingTheCharacterWalksItsPathAndStopsAtTheEnd) {
  anna->setBoolAttribute("steering.pathFollowingMode", true);
  ASSERT_EQ(run("steer move anna normal 0 0 6"), 0);
  PPRAISteeringAgent* agent = scene->getSteerManager()->getSteeringAgent("anna");
  bool walked = false;
  for (int i = 0; i < 60 * 20 && recorder.events.empty(); ++i) {
    frame(now += 1.0 / 60.0 + 1e-6);
    walked = walked || agent->locomotionParameters[0] > 0.5f;
  }
  EXPECT_TRUE(walked);
  ASSERT_EQ(recorder.events, std::vector<std::string>{"anna success"});
  // Finished within the end distance and below the stop speed, the path cleared.
  EXPECT_LT(std::fabs(where().z - 6.0f), 1.8f);
  EXPECT_NEAR(where().x, 0.0f, 0.05f);
  EXPECT_TRUE(agent->getSteerPath().getPoints().empty());
}

TEST_F(ExampleWalkTest, ABmlLocomotionBlockWalksTheCharacterToItsTarget) {
  PPRAISteeringAgent* agent = scene->getSteerManager()->getSteeringAgent("anna");
  ASSERT_NE(agent, nullptr);
  ASSERT_EQ(run("bml char anna <locomotion target=\"0 6\" manner=\"walk\" proximity=\"0.5\"/>"),
            0);
  for (int i = 0; i < 60 * 20 && recorder.events.empty(); ++i) frame(now += 1.0 / 60.0 + 1e-6);
  EXPECT_FLOAT_EQ(agent->desiredSpeed, 1.2f);
  EXPECT_FLOAT_EQ(agent->pathMaxSpeed, 1.2f);
  EXPECT_FLOAT_EQ(agent->distThreshold, 0.5f);
  ASSERT_EQ(recorder.events, std::vector<std::string>{"anna success"});
  EXPECT_NEAR(where().z, 6.0f, 0.6f);
}

}  // namespace
