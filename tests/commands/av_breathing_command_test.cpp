/*
 * Drives the breathing command with option text and checks its result code, its messages and the
 * state it leaves in the character's breathing controller. Many options have two outcomes: a
 * change is made at once or is left pending for the next breath, so tests read both the current
 * and the pending value. Most tests look at the controller without running frames, so pending
 * changes stay pending; the last one runs the frame loop and reads the joint that the breathing
 * moves.
 */
#include "commands/av_breathing_command.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../controllers/me_ct_breathing_test_support.h"
#include "av_command_test_fixture.h"
#include "commands/gm_arg_buffer.h"
#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_breathing.h"
#include "controllers/me_ct_breathing_cycle.h"
#include "scene/av_character.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_pos.h"

namespace {

// A scene character "bob" with a breathing controller in its tree (as the character's standard
// controllers will have it), a registered breathing motion "lungs", and "ann" without breathing.
class BreathingCommandTest : public AvCommandTest {
 public:
  using AvCommandTest::logged;

 protected:
  void SetUp() override {
    AvCommandTest::SetUp();
    bob = scene->createCharacter("bob", "");
    bob->setSkeleton(makeBreathingTestSkeleton<AvSkeleton>());
    breathing = new MeCtBreathing;
    breathing->setName("bob_breathingController");
    // The controller is attached twice: in the tree, and below as bob's breathing controller. ann
    // gets neither, which the error test relies on.
    bob->ct_tree_root()->addController(breathing, MeControllerTreeRoot::kAppend);
    bob->setBreathingController(breathing);
    // release() gives up the holder's claim so that the motion outlives this function; lungs is
    // kept to compare pointers with what the command finds by name.
    lungs = makeLungsMotion(0.0f, "lungs").release();
    scene->getAssetManager()->addMotion(lungs);
    scene->createCharacter("ann", "");
  }

  // The text starts at the option: the character's name is passed separately and is not among the
  // arguments.
  int run(const std::string& text, const std::string& character = "bob") {
    gmArgBuffer args(text.c_str());
    return character_breathing(character, args, manager);
  }
  MinMaxBreathCycle* defaultCycle() { return breathing->get_default_breath_cycle(); }
  // Null when no layer is waiting. The cycle belongs to the controller's layer, so tests only look
  // at it.
  BreathCycle* pendingCycle() {
    BreathLayer* layer = breathing->get_pending_breath_layer();
    return layer ? layer->cycle : nullptr;
  }

 public:
  AvCharacter* bob = nullptr;
  MeCtBreathing* breathing = nullptr;
  AvMotion* lungs = nullptr;
};

TEST_F(BreathingCommandTest, OptionsSetTheControllerAndAnswerTheirResult) {
  struct Row {
    std::string text;
    int result;
    std::function<void(BreathingCommandTest&)> check;
  };
  // The rows run in order on one controller, so a check may rest on an earlier row: a bare "bpm"
  // fails and finds the 20 set by "bpm 20 yes". Reordering or removing rows changes what later
  // ones should expect.
  const std::vector<Row> rows = {
      {"useblendchannels", 0,
       [](BreathingCommandTest& t) { EXPECT_TRUE(t.breathing->get_use_blend_channels()); }},
      {"useblendchannels false", 0,
       [](BreathingCommandTest& t) { EXPECT_FALSE(t.breathing->get_use_blend_channels()); }},
      {"useblendchannels true", 0,
       [](BreathingCommandTest& t) { EXPECT_TRUE(t.breathing->get_use_blend_channels()); }},
      {"useblendchannels maybe", -1,
       [](BreathingCommandTest& t) {
         EXPECT_TRUE(t.logged("Usage: char bob breathing usechannels true|false"));
         // A refused value leaves the true set by the row before.
         EXPECT_TRUE(t.breathing->get_use_blend_channels());
       }},
      {"bpm 30", 0,
       [](BreathingCommandTest& t) {
         // Without a flag the new rate waits: the current one stays at its initial 15 while 30 is
         // pending.
         EXPECT_EQ(t.breathing->get_bpm(), 15.0f);
         EXPECT_EQ(t.breathing->get_pending_bpm(), 30.0f);
       }},
      {"bpm 12 false", 0,
       [](BreathingCommandTest& t) {
         // Any flag other than true, such as "yes" below, applies the rate at once; -1 then means
         // that no rate is pending.
         EXPECT_EQ(t.breathing->get_bpm(), 12.0f);
         EXPECT_EQ(t.breathing->get_pending_bpm(), -1.0f);
       }},
      {"bpm 20 yes", 0, [](BreathingCommandTest& t) { EXPECT_EQ(t.breathing->get_bpm(), 20.0f); }},
      {"bpm 18 true", 0,
       [](BreathingCommandTest& t) { EXPECT_EQ(t.breathing->get_pending_bpm(), 18.0f); }},
      {"bpm", -1, [](BreathingCommandTest& t) { EXPECT_EQ(t.breathing->get_bpm(), 20.0f); }},
      {"bpm 1,5 false", -1,
       [](BreathingCommandTest& t) {
         EXPECT_EQ(t.breathing->get_bpm(), 20.0f);
         EXPECT_TRUE(t.logged("rate '1,5' is not a number"));
       }},
      {"incremental false", 0,
       [](BreathingCommandTest& t) { EXPECT_FALSE(t.breathing->get_additive()); }},
      {"incremental true", 0,
       [](BreathingCommandTest& t) { EXPECT_TRUE(t.breathing->get_additive()); }},
      {"incremental yes", 0,
       [](BreathingCommandTest& t) { EXPECT_FALSE(t.breathing->get_additive()); }},
      {"pop", 0, [](BreathingCommandTest& t) { EXPECT_TRUE(t.breathing->is_pop_pending()); }},
      {"dance", -1, [](BreathingCommandTest&) {}},
      {"", -1, [](BreathingCommandTest&) {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // Cleared for each row, so a message logged by an earlier row cannot satisfy a later check.
    log->lines.clear();
    EXPECT_EQ(run(row.text), row.result);
    row.check(*this);
  }
}

TEST_F(BreathingCommandTest, MinAndMaxMoveTheBoundsOfALinearOrSineTopCycleOnly) {
  EXPECT_EQ(run("min 0.2"), 0);
  EXPECT_EQ(run("max 0.5 2"), 0);
  // The transitions run on the cycle's own elapsed time from their first sample: one second of
  // the min's default second, half of the max's two.
  defaultCycle()->value(3.0, 0.0);
  // The sample at 3.0 starts both transitions and this one is a second later. The min has arrived
  // at 0.2; the max is halfway from 1.0 to 0.5, at 0.75.
  defaultCycle()->value(4.0, 0.0);
  EXPECT_FLOAT_EQ(defaultCycle()->min(), 0.2f);
  EXPECT_FLOAT_EQ(defaultCycle()->max(), 0.75f);
  EXPECT_EQ(run("max high"), -1);
  EXPECT_EQ(run("min 0.1 soon"), -1);

  // Pushed with false, this cycle takes over at once instead of waiting. It has no bounds to move,
  // so the min command below answers 0 yet changes nothing.
  auto* keyframe = new KeyframeBreathCycle;
  keyframe->add_key(1.0f, 1.0f);
  keyframe->update();
  breathing->push_breath_cycle(keyframe, -1, false);
  EXPECT_EQ(run("min 0.3 0"), 0);
  // Samples the default cycle again, so that a transition wrongly begun on it would show in its
  // min.
  defaultCycle()->value(9.0, 0.0);
  EXPECT_FLOAT_EQ(defaultCycle()->min(), 0.2f);
  breathing->clear_breath_cycles();
  EXPECT_EQ(run("max 0.3"), 0);
}

TEST_F(BreathingCommandTest, MotionIsSetAtOnceThenWaitsForTheNextBreath) {
  // The not-found message goes to standard output, not to the log, so it has to be captured.
  testing::internal::CaptureStdout();
  EXPECT_EQ(run("motion breeze"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Breathing motion 'breeze' NOT FOUND in motion map\n");
  EXPECT_EQ(breathing->get_motion(), nullptr);
  EXPECT_EQ(run("motion lungs"), 0);
  EXPECT_EQ(breathing->get_motion(), lungs);
  EXPECT_EQ(breathing->get_pending_motion(), nullptr);
  // A motion is now in place, so even the same one given again is queued instead of replacing it
  // at once.
  EXPECT_EQ(run("motion lungs"), 0);
  EXPECT_EQ(breathing->get_pending_motion(), lungs);
}

TEST_F(BreathingCommandTest, PushesWaitForTheNextBreath) {
  EXPECT_EQ(run("push linear"), 0);
  // A linear push queues the controller's own default cycle, not a new one.
  EXPECT_EQ(pendingCycle(), defaultCycle());
  EXPECT_EQ(breathing->get_pending_breath_layer()->cyclesRemaining, -1);

  // A new sine cycle takes its bounds from the default cycle, so the changed min of 0.25 must turn
  // up in it.
  defaultCycle()->min(0.25f);
  EXPECT_EQ(run("push sine"), 0);
  auto* sine = dynamic_cast<SineBreathCycle*>(pendingCycle());
  ASSERT_NE(sine, nullptr);
  EXPECT_EQ(sine->min(), 0.25f);
  EXPECT_EQ(sine->max(), 1.0f);

  // The pairs are (2, 0), (0, 0) and (1, 1), out of order on purpose: the keys come out sorted by
  // time as 0, 1, 2, with the highest value at time 1.
  EXPECT_EQ(run("push keyframe 2 0 0 0 1 1"), 0);
  auto* keyframe = dynamic_cast<KeyframeBreathCycle*>(pendingCycle());
  ASSERT_NE(keyframe, nullptr);
  ASSERT_EQ(keyframe->keys().size(), 3u);
  EXPECT_EQ(keyframe->keys()[0].time, 0.0f);
  EXPECT_EQ(keyframe->keys()[2].time, 2.0f);
  EXPECT_EQ(keyframe->time_of_maximum(), 1.0f);

  // Knots at (0, 0), (1.5, 2) and (3, 0): the peak is at 1.5 and the last knot's time gives the
  // duration, 3.
  EXPECT_EQ(run("push spline 0 0 1.5 2 3 0"), 0);
  auto* spline = dynamic_cast<SplineBreathCycle*>(pendingCycle());
  ASSERT_NE(spline, nullptr);
  EXPECT_EQ(spline->spline().num_knots(), 3);
  EXPECT_EQ(spline->time_of_maximum(), 1.5f);
  EXPECT_EQ(spline->duration(), 3.0f);

  // No pairs at all is an even count, so an empty keyframe cycle is accepted and becomes the
  // waiting one.
  EXPECT_EQ(run("push keyframe"), 0);
  keyframe = dynamic_cast<KeyframeBreathCycle*>(pendingCycle());
  ASSERT_NE(keyframe, nullptr);
  EXPECT_TRUE(keyframe->keys().empty());

  // Refused pushes leave the waiting cycle alone.
  for (const char* bad :
       {"push keyframe 0 0 1", "push spline 1", "push keyframe 0 zero", "push spline 0 0 1 nan"}) {
    SCOPED_TRACE(bad);
    log->lines.clear();
    EXPECT_EQ(run(bad), -1);
    EXPECT_EQ(pendingCycle(), keyframe);
  }
  log->lines.clear();
  EXPECT_EQ(run("push keyframe 0 0 1"), -1);
  EXPECT_TRUE(logged("Number of arguments should be even. Try 'breathing <name> help'."));
  // An unknown cycle type answers 0, unlike bad numbers, but it queues nothing either.
  EXPECT_EQ(run("push triangle"), 0);
  EXPECT_EQ(pendingCycle(), keyframe);
  // No breath has passed, so the queued cycles have not joined the active ones.
  EXPECT_EQ(breathing->get_breath_cycle_count(), 1);
}

TEST_F(BreathingCommandTest, PrintAndHelpReport) {
  EXPECT_EQ(run("print"), 0);
  EXPECT_TRUE(logged("MeCtBreathing \"bob_breathingController\", motion=NULL, bpm=15"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(run("help"), 0);
  const std::string help = testing::internal::GetCapturedStdout();
  // Searching backwards from position 0 can match only there, so this checks that the help begins
  // with the text.
  EXPECT_EQ(help.rfind("Sintax: breathing <controller_name> <options>\nOptions:\n help\n\tSets the "
                       "breaths-per-minute rate.\n",
                       0),
            0u);
  EXPECT_NE(help.find(" push keyframe <time1> <value1> <time2> <value2> ...\n"), std::string::npos);
  EXPECT_NE(help.find(" print\n\tPrints the controller's state"), std::string::npos);
}

TEST_F(BreathingCommandTest, UnknownCharactersAndCharactersWithoutBreathingFail) {
  EXPECT_EQ(run("bpm 10", "nobody"), -1);
  EXPECT_TRUE(logged("rvc_character_breathing ERR: Character 'nobody' NOT FOUND"));
  EXPECT_EQ(run("bpm 10", "ann"), -1);
  EXPECT_TRUE(logged("Character 'ann' has no breathing controller."));
  // The character form, as the character command calls it.
  gmArgBuffer args("bpm 10 false");
  // This overload gets the character itself, so no name lookup takes place; the false flag makes
  // the rate readable at once.
  EXPECT_EQ(character_breathing(*bob, args, manager), 0);
  EXPECT_EQ(breathing->get_bpm(), 10.0f);
}

TEST_F(BreathingCommandTest, TheFrameLoopBreathesWhatTheCommandsSet) {
  ASSERT_EQ(run("motion lungs"), 0);
  ASSERT_EQ(run("incremental false"), 0);
  // Without false the rate would wait for the next breath and the first one would run at the
  // initial 15.
  ASSERT_EQ(run("bpm 30 false"), 0);
  const SkJoint* chest = bob->getSkeleton()->search_joint("chest");
  // At 30 breaths a minute a breath lasts 60 / 30 = 2 seconds: the chest's x climbs to 10 in the
  // first second and returns to 0 in the next. Time 2.25 is a quarter second into the second
  // breath, hence 2.5.
  struct Row {
    double time;
    float x;
  };
  // Two seconds a breath.
  for (const Row& row :
       std::vector<Row>{{0.0, 0.0f}, {0.5, 5.0f}, {1.0, 10.0f}, {1.5, 5.0f}, {2.25, 2.5f}}) {
    SCOPED_TRACE(row.time);
    frame(row.time);
    EXPECT_NEAR(chest->pos()->value(0), row.x, 1e-4);
  }
}

}  // namespace
