// A hand reaching for a pawn through the character's reach controller, with the scene's own
// collision service answering where the hand rests (computeContactPose) and whether the fingers
// touch (segmentHits).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/av_command_test_fixture.h"
#include "controllers/me_ct_scheduler2.h"
#include "scene/av_basic_handler.h"
#include "scene/av_character.h"
#include "scene/av_event_manager.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "scene/me_ct_example_body_reach.h"
#include "scene/me_ct_hand.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "support/pose_motion.h"
#include "synthesis/me_ct_reach_engine.h"
#include "synthesis/reach_state.h"
#include "synthesis/reach_test_support.h"
#include "world/av_collision_manager.h"
#include "world/av_geom_object.h"

namespace {

// bob (140 units tall, facing +z, his right at -x) and a pawn "crate" within reach of his right
// hand. The reach's requests ("reach" events: the grab requests to the hand) run as commands,
// as a script's handler would run them.
class ReachOnPawnTest : public AvCommandTest {
 protected:
  void SetUp() override {
    AvCommandTest::SetUp();
    runner.setAction("$1");
    scene->getEventManager()->addEventHandler("reach", &runner);
    bob = scene->createCharacter("bob", "");
    ASSERT_EQ(bob->initCharacter(reachTestSkeleton(), nullptr, nullptr, ""), 0);
    // The right middle finger's bones run along -x from the wrist: a turn about +z takes the
    // tip down.
    grasp.reset(makePoseMotion({{"r_middle1", 90.0f}}));
    bob->getGrabHandMotions().insert({0, grasp.get()});
    ASSERT_EQ(run("pawn crate init loc -40 100 35"), 0);
    crate = scene->getPawn("crate");
    collision = scene->getCollisionManager();
    ASSERT_NE(collision, nullptr);
    frame(time);
  }
  void TearDown() override {
    scene->getEventManager()->removeEventHandler("reach");
    AvCommandTest::TearDown();
  }
  void shape(const std::string& type, const GmVec& size) {
    crate->setVec3Attribute("collisionShapeScale", size.x, size.y, size.z);
    crate->setStringAttribute("collisionShape", type);
  }
  void frames(int count) {
    for (int i = 0; i < count; ++i) frame(time += 1.0 / 30.0);
  }
  GmVec joint(const char* name) {
    bob->skeleton()->update_global_matrices();
    return bob->skeleton()->search_joint(name)->gmat().get_translation();
  }
  // The controller of the last track of the scheduler that is of the kind, or null.
  template <class Controller>
  Controller* played(MeCtScheduler2* scheduler) {
    Controller* found = nullptr;
    for (const auto& track : scheduler->tracks())
      if (auto* c = dynamic_cast<Controller*>(track->animation_ct())) found = c;
    return found;
  }
  std::string reachState() {
    auto* reach = played<MeCtExampleBodyReach>(bob->getReachScheduler());
    return reach && reach->getCurrentEngine() ? reach->getCurrentEngine()->getCurrentState()->stateName()
                                              : std::string();
  }

  AvBasicHandler runner;
  AvCharacter* bob = nullptr;
  AvPawn* crate = nullptr;
  AvCollisionManager* collision = nullptr;
  std::unique_ptr<AvMotion> grasp;
  double time = 10.0;
};

}  // namespace

// The hand (the middle finger's base, the reach's effector) rests where the pawn's shape says,
// lifted off its surface by the reach's offset of 0.01 x the height.
TEST_F(ReachOnPawnTest, TheHandRestsWhereThePawnsShapeSays) {
  const float lift = 0.01f * bob->getHeight();
  struct Row {
    const char* type;
    GmVec size;
    GmVec above;  // the resting place from the pawn's centre
  };
  const Row rows[] = {
      {"box", GmVec(10, 6, 8), GmVec(0, 6 + lift, 0)},     // the top face
      {"sphere", GmVec(5, 5, 5), GmVec(0, 5 + lift, 0)},   // the top of the ball
      {"null", GmVec(1, 1, 1), GmVec(0, 0, 0)},            // no shape to rest on: the centre
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    shape(row.type, row.size);
    ASSERT_EQ(collision->getCollisionObject("crate_BV")->geomType(), row.type);
    ASSERT_EQ(run("bml char bob <avm:reach avm:handle=\"r\" target=\"crate\" "
                  "avm:reach-type=\"right\" avm:action=\"touch\"/>"),
              0);
    frames(60);
    EXPECT_EQ(reachState(), "Complete");
    const GmVec hand = joint("r_middle1");
    const GmVec expected = crate->getPosition() + row.above;
    EXPECT_LT((hand - expected).norm(), 0.05f)
        << "hand at " << hand.x << " " << hand.y << " " << hand.z;
    // Back to rest before the next shape.
    ASSERT_EQ(run("bml char bob <avm:reach avm:handle=\"r\" avm:reach-finish=\"true\"/>"), 0);
    frames(90);
  }
}

// The grab: the hand lands on the box's top face, the grab requests reach the hand controller,
// and the finger that touches the box (the arm's pose brings its tip onto the face) is stopped
// there: the grab pose would bend it down by another 90 degrees.
TEST_F(ReachOnPawnTest, AGrabOnABoxLandsOnItsTopFaceAndTheTouchingFingerStops) {
  const GmVec half(10, 6, 8);
  shape("box", half);
  const float topFace = crate->getPosition().y + half.y;
  ASSERT_EQ(run("bml char bob <avm:reach target=\"crate\" avm:reach-type=\"right\"/>"), 0);
  int n = 0;
  while (reachState() != "Complete" && n++ < 90) frames(1);
  ASSERT_EQ(reachState(), "Complete");
  const GmVec base = joint("r_middle1");
  const GmVec tip = joint("r_middle2");
  EXPECT_NEAR(base.y, topFace + 0.01f * bob->getHeight(), 0.05f);
  EXPECT_NEAR(base.x, crate->getPosition().x, 0.05f);
  EXPECT_NEAR(base.z, crate->getPosition().z, 0.05f);

  frames(30);
  MeCtHand* hand = played<MeCtHand>(bob->getGrabScheduler());
  ASSERT_NE(hand, nullptr) << "no grab request reached the hand";
  EXPECT_EQ(hand->grab_target(), "crate");
  EXPECT_TRUE(hand->fingers()[MeCtHand::Middle].done);
  EXPECT_TRUE(hand->node_blocked(hand->hand_tree().findNodeIndex("r_middle1")));
  EXPECT_LT((joint("r_middle2") - tip).norm(), 0.1f);
  EXPECT_LT((joint("r_middle1") - base).norm(), 0.1f);
}
