/*
 * Checks a player that holds a pawn at one chosen frame of a registered motion. The fixture
 * registers two motions, adds the player to a test tree and evaluates it once. Tests then pick a
 * motion and frame through init, switch the player with setActive and call show, which fills the
 * buffer with a marker before evaluating. A slot that still holds the marker afterwards was not
 * written.
 */
#include "synthesis/me_ct_motion_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "synthesis/me_ct_motion.h"
#include "synthesis/synthesis_test_support.h"

namespace {

// The 31-frame motion "clip" spans 1 s; "pose" has one frame.
class MeCtMotionPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<double> times;
    // Frame f lies at f / 30 s, so frame 15 is at 0.5 s and frame 30, the last, at 1 s.
    for (int f = 0; f <= 30; f++) times.push_back(f / 30.0);
    scope.services().assets.addMotion(synthesisTestMotion(times, "clip"));
    scope.services().assets.addMotion(synthesisTestMotion({2.0}, "pose"));
    pawn = scope.services().addPawn(tree.skeleton, true);
    player = tree.add(new MeCtMotionPlayer(pawn));
    tree.evaluate(0.0);
  }

  // Evaluates over a buffer filled with a marker value.
  void show(double time = 0.0) {
    tree.fill(kMarker);
    tree.evaluate(time);
  }

  // A float holds 0.25 exactly, so untouched slots can be compared with EXPECT_EQ.
  static constexpr float kMarker = 0.25f;
  SynthesisTestScope scope;
  SynthesisTestTree tree;
  AvTestLogCapture log;
  AvmPawn* pawn = nullptr;
  MeCtMotionPlayer* player = nullptr;
};

TEST_F(MeCtMotionPlayerTest, ShowsTheChosenFrameWhileActive) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    double frame;
    double shown;  // negative: nothing written
  };
  // Frame 15.5 falls between two keys and shows the motion at 15.5 / 30 s, about 0.517. Numbers
  // past the end, 40 and even 1e30, hold the last frame, while a negative number or NaN is
  // accepted by init but writes nothing.
  const std::vector<Row> rows = {
      {15, 0.5}, {15.5, 15.5 / 30}, {0, 0.0}, {30, 1.0}, {40, 1.0}, {1e30, 1.0}, {-1, -1},
      {nan, -1},
  };
  player->setActive(true);
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "frame " << row.frame);
    ASSERT_TRUE(player->init(pawn, "clip", row.frame));
    show();
    EXPECT_TRUE(player->active());
    if (row.shown < 0) {
      EXPECT_EQ(*tree.value("base", SkChannel::XPos), kMarker);
      continue;
    }
    EXPECT_NEAR(*tree.value("base", SkChannel::XPos), baseX(row.shown), 1e-4);
    EXPECT_TRUE(sameQuat(tree.rotation("r_wrist"), rightRotation(row.shown)));
  }
}

// The only key lies at 2.0 s, yet baseX(0.0) is expected, because the motion's values count from
// its first key.
TEST_F(MeCtMotionPlayerTest, OneFrameMotionShowsThatFrameForAnyFrameNumber) {
  player->setActive(true);
  for (double frame : {0.0, 3.0, 100.0}) {
    ASSERT_TRUE(player->init(pawn, "pose", frame));
    show();
    EXPECT_NEAR(*tree.value("base", SkChannel::XPos), baseX(0.0), 1e-6) << frame;
  }
}

TEST_F(MeCtMotionPlayerTest, InactiveOrEmptyPlayerWritesNothing) {
  // Writing needs both a motion and the active state. init alone does not activate the player, and
  // setActive(true) then shows frame 15 without another init.
  show();
  EXPECT_FALSE(player->active());
  ASSERT_TRUE(player->init(pawn, "clip", 15));
  show();
  EXPECT_EQ(*tree.value("base", SkChannel::XPos), kMarker);
  player->setActive(true);
  show();
  EXPECT_NEAR(*tree.value("base", SkChannel::XPos), baseX(0.5), 1e-4);
  player->setActive(false);
  show();
  EXPECT_EQ(*tree.value("base", SkChannel::XPos), kMarker);
  EXPECT_FALSE(player->active());
}

TEST_F(MeCtMotionPlayerTest, SameMotionOnlyMovesTheFrame) {
  ASSERT_TRUE(player->init(pawn, "clip", 3));
  MeCtMotion* child = player->motion_controller();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->getName(), "motion player for clip");
  const int map = child->channel_map()[0];
  ASSERT_TRUE(player->init(pawn, "clip", 20));
  EXPECT_EQ(player->motion_controller(), child);
  EXPECT_EQ(child->channel_map()[0], map);
  EXPECT_EQ(player->getFrame(), 20.0);
  ASSERT_TRUE(player->init(pawn, "pose", 0));
  EXPECT_NE(player->motion_controller(), child);
  EXPECT_EQ(player->getMotionName(), "pose");
}

TEST_F(MeCtMotionPlayerTest, UnknownMotionKeepsTheCurrentOne) {
  ASSERT_TRUE(player->init(pawn, "clip", 15));
  MeCtMotion* child = player->motion_controller();
  // The failed call must also leave frame 15 in place and not take over the 2 passed with the
  // unknown name.
  EXPECT_FALSE(player->init(pawn, "nosuch", 2));
  EXPECT_TRUE(logged(log, "ERROR: MeCtMotionPlayer::init: no motion named 'nosuch'"));
  EXPECT_EQ(player->motion_controller(), child);
  EXPECT_EQ(player->getMotionName(), "clip");
  EXPECT_EQ(player->getFrame(), 15.0);
  player->setActive(true);
  show();
  EXPECT_NEAR(*tree.value("base", SkChannel::XPos), baseX(0.5), 1e-4);
}

TEST_F(MeCtMotionPlayerTest, HidesItsMotionControllerFromTheFramework) {
  ASSERT_TRUE(player->init(pawn, "clip", 15));
  // The child exists, as motion_controller shows below, but code that walks the tree through
  // count_children and child does not meet it.
  EXPECT_EQ(player->count_children(), 0);
  EXPECT_EQ(player->child(0), nullptr);
  EXPECT_EQ(player->controller_type(), "MeCtMotionPlayer");
  EXPECT_EQ(player->container_context()->context_type(), "MeCtMotionPlayer::Context");
  EXPECT_EQ(player->controller_duration(), -1.0);
  EXPECT_EQ(player->controller_channels().size(), 4);
  // The motion is connected to the character's skeleton.
  EXPECT_EQ(scope.services().assets.getMotion("clip")->connected_skeleton(), tree.skeleton);
  MeCtMotion* child = player->motion_controller();
  EXPECT_EQ(child->context(), player->container_context());
  // A replaced motion controller leaves the player's context.
  child->ref();
  // The reference taken above keeps the old child alive through this init, so its context can
  // still be read afterwards.
  ASSERT_TRUE(player->init(pawn, "pose", 0));
  EXPECT_EQ(child->context(), nullptr);
  child->unref();
}

}  // namespace
