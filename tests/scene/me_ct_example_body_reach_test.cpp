#include "scene/me_ct_example_body_reach.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controllers/me_controller_tree_root.h"
#include "pawn_test_support.h"
#include "scene_test_support.h"
#include "scene/av_character.h"
#include "scene/av_pawn.h"
#include "synthesis/me_ct_reach_engine.h"
#include "synthesis/reach_context.h"
#include "synthesis/reach_state.h"
#include "synthesis/reach_test_support.h"

namespace {

// bob, a standing body with two arms and their reach engines, reaching through a body reach
// controller at the end of his tree; he stands at the origin facing +z, so his right is -x.
class BodyReachTest : public PawnSceneTest {
 protected:
  void SetUp() override {
    PawnSceneTest::SetUp();
    scene->setCommandManager(nullptr, &commands);
    scene->setSteeringSpace(&steering);
    makeBob();
  }
  // A fresh bob: his engines keep their reach state from one controller to the next.
  void makeBob() {
    if (bob) {
      dropReach();
      scene->removeCharacter("bob");
    }
    bob = scene->createCharacter("bob", "");
    ASSERT_EQ(bob->initCharacter(reachTestSkeleton(), nullptr, nullptr, ""), 0);
    ASSERT_EQ(bob->getReachEngines().size(), 4u);
    reachDistance = 0.35f * bob->getHeight();
    ASSERT_GT(reachDistance, 10.0f);
  }
  void TearDown() override {
    // As a scheduler track would be: gone before the character's engines.
    dropReach();
    scene->removeCharacter("bob");
    scene->setSteeringSpace(nullptr);
    scene->setCommandManager(nullptr, nullptr);
    PawnSceneTest::TearDown();
  }

  void makeReach(int defaultType = -1) {
    reach = new MeCtExampleBodyReach(MeCtExampleBodyReach::enginesOf(*bob), defaultType);
    reach->ref();
    reach->init(bob);
    bob->ct_tree_root()->addController(reach, MeControllerTreeRoot::kAppend);
  }
  void dropReach() {
    if (!reach) return;
    bob->ct_tree_root()->removeController(reach);
    reach->unref();
    reach = nullptr;
  }
  void frame() {
    step(time);
    time += 1.0 / 30.0;
  }
  std::string state() { return reach->getCurrentEngine()->getCurrentState()->stateName(); }
  // A goal at that distance ahead of bob, at chest height.
  GmVec ahead(float distance) { return GmVec(0.0f, 120.0f, distance); }

  CommandRecorder commands;
  FakeSteeringSpace steering;
  AvCharacter* bob = nullptr;
  MeCtExampleBodyReach* reach = nullptr;
  float reachDistance = 0.0f;
  double time = 0.0;
};

}  // namespace

TEST_F(BodyReachTest, NearGoalsAndPointsAreReachedInPlace) {
  struct Row {
    const char* name;
    bool useLocomotion;
    int handAction;
    float distance;
    bool steeringRuns;
    bool logsInPlace;
  };
  const Row rows[] = {
      {"locomotion off, far goal", false, 1, 5.0f, true, false},
      {"a point, far goal", true, 3, 5.0f, true, false},
      {"near goal", true, 1, 0.5f, true, true},
      {"exactly at the reach distance", true, 1, 1.0f, true, true},
      {"far goal without steering", true, 1, 5.0f, false, true},
  };
  for (const Row& row : rows) {
    makeBob();
    makeReach();
    steering.running = row.steeringRuns;
    reach->setUseLocomotion(row.useLocomotion);
    reach->setHandActionKind(row.handAction);
    reach->setReachTargetPos(ahead(row.distance * reachDistance));
    listener.lines.clear();
    frame();
    EXPECT_TRUE(commands.commands.empty()) << row.name;
    EXPECT_EQ(listener.logged("reach in place"), row.logsInPlace) << row.name;
    EXPECT_EQ(state(), "Start") << row.name;
    EXPECT_FALSE(reach->isLocomotionPending()) << row.name;
  }
}

TEST_F(BodyReachTest, AFarGoalIsWalkedToFirst) {
  makeReach();
  reach->setUseLocomotion(true);
  reach->setReachTargetPos(GmVec(-150.5f, 100.0f, 200.25f));
  frame();
  EXPECT_EQ(commands.commands,
            std::vector<std::string>{"bml char bob <locomotion target=\"-150.5 200.25\"/>"});
  EXPECT_TRUE(reach->isLocomotionPending());
  EXPECT_EQ(state(), "Idle");

  // Waiting: no arrival, nothing more.
  frame();
  EXPECT_EQ(commands.commands.size(), 1u);
  EXPECT_EQ(state(), "Idle");

  // Arrived next to the goal.
  bob->setPosition(GmVec(-150.0f, 0.0f, 190.0f));
  frame();
  bob->beginSteeringStep();
  bob->setSteeringArrived(true);
  frame();
  EXPECT_TRUE(listener.logged("reach after locomotion"));
  EXPECT_FALSE(reach->isLocomotionPending());
  frame();
  EXPECT_EQ(state(), "Start");
  EXPECT_EQ(commands.commands.size(), 1u);
}

TEST_F(BodyReachTest, ALocomotionThatStopsShortEndsTheRequest) {
  makeReach();
  reach->setUseLocomotion(true);
  reach->setReachTargetPos(ahead(2.0f * reachDistance));
  frame();
  ASSERT_TRUE(reach->isLocomotionPending());
  // Exactly the reach distance away is still too far.
  bob->setPosition(GmVec(0.0f, 0.0f, reachDistance));
  frame();
  bob->beginSteeringStep();
  bob->setSteeringArrived(true);
  frame();
  EXPECT_TRUE(listener.logged("[Reach Controller] Warning : Locomotion can not reach the target"));
  EXPECT_FALSE(reach->isLocomotionPending());
  EXPECT_FALSE(reach->getStartRequest());
  // An arrival that lasts is not a new one.
  bob->beginSteeringStep();
  bob->setSteeringArrived(true);
  frame();
  EXPECT_EQ(state(), "Idle");
}

TEST_F(BodyReachTest, TheArmIsChosenByTheSideOfTheTarget) {
  struct Row {
    const char* name;
    GmVec target;
    int defaultType;
    int engine;
  };
  const Row rows[] = {
      {"to the right", GmVec(-40, 120, 30), -1, MeCtReachEngine::Right},
      {"to the left", GmVec(40, 120, 30), -1, MeCtReachEngine::Left},
      {"to the left, right by default", GmVec(40, 120, 30), MeCtReachEngine::RightJump,
       MeCtReachEngine::RightJump},
  };
  for (const Row& row : rows) {
    makeBob();
    makeReach(row.defaultType);
    reach->setReachTargetPos(row.target);
    frame();
    EXPECT_EQ(reach->getCurrentEngine()->reachType(), row.engine) << row.name;
    EXPECT_EQ(bob->getCurrentReachType(), row.engine) << row.name;
    // The request went over with the goal.
    EXPECT_EQ(state(), "Start") << row.name;
    EXPECT_EQ(reach->getCurrentContext()->goal.getTargetTransform().translation, row.target);
  }
}

TEST_F(BodyReachTest, APutDownUsesTheHandThatHolds) {
  scene->createPawn("cup");
  bob->getReachEngine(MeCtReachEngine::Left)->getContext()->effector.attachedPawnName = "cup";
  makeReach();
  reach->setHandActionKind(2);
  // On the right, but the left hand holds the cup.
  reach->setReachTargetPos(GmVec(-40, 120, 30));
  frame();
  EXPECT_EQ(reach->getCurrentEngine()->reachType(), MeCtReachEngine::Left);
  EXPECT_EQ(reach->getHandActionKind(), 2);
  EXPECT_EQ(reach->getAttachedPawn(), scene->getPawn("cup"));
}

TEST_F(BodyReachTest, SpeedsAndSettingsReachTheContext) {
  EXPECT_EQ(bob->getDoubleAttribute("reach.autoReturnDuration"), -1.0);
  EXPECT_EQ(bob->getDoubleAttribute("reach.velocityScale"), 1.0);
  EXPECT_TRUE(bob->getBoolAttribute("reach.footIK"));
  EXPECT_FALSE(bob->getBoolAttribute("reach.useRetiming"));
  bob->setDoubleAttribute("reach.velocityScale", 2.0);
  bob->setDoubleAttribute("reach.autoReturnDuration", 3.0);
  makeReach();
  EXPECT_EQ(reach->getVelocityScale(), 2.0f);
  ReachContext* context = reach->getCurrentContext();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->controller, static_cast<FadingControl*>(reach));

  reach->setGrabVelocity(0.0f);
  frame();
  EXPECT_EQ(context->grabSpeed, 50.0f);
  EXPECT_EQ(context->reachSpeed, reach->getCurrentEngine()->getDefaultReachSpeed() * 2.0f);
  EXPECT_EQ(context->autoReturnTime, 3.0f);
  reach->setGrabVelocity(30.0f);
  reach->setReachVelocity(12.0f);
  frame();
  EXPECT_EQ(context->grabSpeed, 30.0f);
  EXPECT_EQ(context->reachSpeed, 12.0f);

  // The engines outlive the controller and forget it.
  dropReach();
  EXPECT_EQ(context->controller, nullptr);
}

namespace {

// A body reach made outside a scheduler from the character's engines, kept after the engines
// went (bob is removed and made afresh): it stops reaching the old ones.
TEST_F(BodyReachTest, AReachKeptPastItsEnginesDoesNothing) {
  auto* kept = new MeCtExampleBodyReach(MeCtExampleBodyReach::enginesOf(*bob));
  kept->ref();
  ASSERT_NE(kept->getCurrentEngine(), nullptr);
  makeBob();
  kept->setReachTargetPos(ahead(reachDistance));
  kept->setHandActionKind(1);
  EXPECT_EQ(kept->getHandActionKind(), -1);
  EXPECT_EQ(kept->getCurrentEngine(), nullptr);
  EXPECT_TRUE(kept->getEngines().empty());
  kept->unref();
}

}  // namespace
