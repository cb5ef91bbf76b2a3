/*
 * Checks the eye sub-commands of "char" (gazefade, blink, eyelid and softeyes) by running them on
 * bob and reading the outcome from his controllers. SetUp makes bob and fetches his eyelid
 * regulator, while gazes and the soft-eyes controller are added by the tests that need them.
 * Blinks and fade weights move only when a frame runs, so the times passed to frame() and their
 * order around each command matter. Refused lines are checked by result and message, and in places
 * by the values they must leave alone.
 */
#include "commands/av_character_eye_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "av_face_command_fixture.h"
#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_channel_writer.h"
#include "controllers/me_ct_eyelid.h"
#include "controllers/me_ct_eyelid_regulator.h"
#include "controllers/me_ct_gaze.h"
#include "controllers/me_ct_scheduler2.h"

namespace {

using Lines = std::vector<std::string>;

class EyeCommandTest : public AvFaceCommandTest {
 protected:
  void SetUp() override {
    AvFaceCommandTest::SetUp();
    bob = makeCharacter("bob");
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can use
    // bob and the regulator without checking them again.
    ASSERT_NE(bob, nullptr);
    regulator = bob->getEyelidRegulator();
    ASSERT_NE(regulator, nullptr);
  }

  // A gaze on bob's gaze scheduler from start on.
  MeCtGaze* scheduleGaze(const std::string& name, double start) {
    auto* gaze = new MeCtGaze;
    gaze->setName(name);
    gaze->init(MeCtGaze::KeyEyes, MeCtGaze::KeyEyes, bob);
    // The end lies 100 seconds after the start, far beyond the frames run here, so no gaze runs
    // out during a test.
    bob->getGazeScheduler()->schedule(gaze, start, start + 100.0, 0.0f, 0.0f);
    return gaze;
  }

  AvCharacter* bob = nullptr;
  MeCtEyeLidRegulator* regulator = nullptr;
};

TEST_F(EyeCommandTest, GazeFadeReachesStartedGazesOnly) {
  // Puts the scene at time 1.0, which makes a gaze from 0.5 a started one and a gaze from 5.0 a
  // later one.
  frame(1.0);
  MeCtGaze* started = scheduleGaze("started", 0.5);
  MeCtGaze* later = scheduleGaze("later", 5.0);
  // A gaze without a blend counts as started; a track of another kind is no gaze.
  auto* bare = new MeCtGaze;
  bare->setName("bare");
  bob->getGazeScheduler()->create_track(nullptr, nullptr, bare);
  bob->getGazeScheduler()->create_track(nullptr, nullptr, new MeCtChannelWriter);

  EXPECT_EQ(linesOf("char bob gazefade print"),
            (Lines{"char 'bob' gaze tracks:\n", " started\n", " bare\n"}));
  // Printing only lists the gazes; it does not begin a fade.
  EXPECT_EQ(started->fade_mode(), MeCtGaze::FadeNone);

  ASSERT_EQ(run("char bob gazefade out 0.5"), 0);
  EXPECT_EQ(started->fade_mode(), MeCtGaze::FadeOut);
  EXPECT_EQ(bare->fade_mode(), MeCtGaze::FadeOut);
  EXPECT_EQ(later->fade_mode(), MeCtGaze::FadeNone);

  // The frame loop fades it; fading in turns it round.
  frames(1.1, 1.3, 0.1);
  EXPECT_LT(started->fade_weight(), 1.0f);
  ASSERT_EQ(run("char bob gazefade in 0.5"), 0);
  EXPECT_EQ(started->fade_mode(), MeCtGaze::FadeIn);
  EXPECT_EQ(later->fade_mode(), MeCtGaze::FadeNone);

  // An unknown direction ends in the dispatcher's general answer, whereas a bad interval gets a
  // message of its own.
  expectCommands({
      {"char bob gazefade sideways", -1, "char 'bob' or cmd 'gazefade' NOT FOUND"},
      {"char bob gazefade out soon", -1, "interval 'soon' is not a number"},
  });
}

TEST_F(EyeCommandTest, BlinkRestartsTheBlinkCycleAtTheNextFrame) {
  frame(10.0);
  frame(10.5);
  const double cycleStart = regulator->blink_start();
  frame(11.0);
  // A frame without the command leaves the start alone, so the change seen at 11.5 comes from the
  // blink.
  EXPECT_EQ(regulator->blink_start(), cycleStart);
  ASSERT_EQ(run("char bob blink"), 0);
  frame(11.5);
  EXPECT_EQ(regulator->blink_start(), 11.5);
}

// Early in the scene's clock, before the first period (4 s at the least) has passed, a blink
// asked for starts at the next frame all the same.
TEST_F(EyeCommandTest, BlinkStartsAtTheNextFrameBeforeTheFirstPeriodHasPassed) {
  frame(0.5);
  frame(1.0);
  ASSERT_EQ(run("char bob blink"), 0);
  frame(1.25);
  EXPECT_EQ(regulator->blink_start(), 1.25);
  frame(1.5);
  // One request gives one restart: the frame at 1.5 must not start the cycle again.
  EXPECT_EQ(regulator->blink_start(), 1.25);
}

TEST_F(EyeCommandTest, EyelidTunesTheRegulator) {
  const Lines forms = linesOf("char bob eyelid");
  ASSERT_EQ(forms.size(), 7u);
  EXPECT_EQ(forms.front(), "char <> eyelid <command>:\n");
  EXPECT_EQ(forms.back(), " eyelid delay <upper-delay> [<upper-delay>]\n");

  // A pitch other than 0, so that the check for 0 further down proves that switching tracking off
  // cleared it.
  regulator->upper_left().set_eye_pitch(12.0f);
  // "pitch" without a value only reports the state and returns 0. In the range row one bad value,
  // the fourth, refuses the whole line, including the three good ones.
  expectCommands({
      {"char bob eyelid pitch", 0, "MeCtEyeLidRegulator: pitch tracking ENABLED"},
      {"char bob eyelid pitch on", -1, "switch 'on' is not a whole number"},
      {"char bob eyelid range 10", -1, "Use: char bob eyelid range <upper-min> <upper-max>"},
      {"char bob eyelid range 1 2 3 x", -1, "angle 'x' is not a number"},
      {"char bob eyelid close", -1, "Use: char bob eyelid close <closed-angle>"},
      {"char bob eyelid squint", -1, "char 'bob' or cmd 'eyelid' NOT FOUND"},
  });
  // Settings that succeed log nothing. The order counts for the two delay lines: the first sets
  // upper 0.1 and lower 0.2, the second changes only the upper to 0.05.
  for (const char* line : {"char bob eyelid pitch 0", "char bob eyelid range -20 30 -10",
                           "char bob eyelid close 25", "char bob eyelid tight 0.4 0.2",
                           "char bob eyelid delay 0.1 0.2", "char bob eyelid delay 0.05"})
    EXPECT_EQ(linesOf(line), Lines{}) << line;
  expectCommands({
      {"char bob eyelid pitch", 0, "MeCtEyeLidRegulator: pitch tracking DISABLED"},
      {"char bob eyelid print", 0, "close_angle: 25.000000"},
  });
  EXPECT_FALSE(regulator->pitch_tracking());
  EXPECT_EQ(regulator->upper_left().eye_pitch(), 0.0f) << "switching tracking off clears it";
  EXPECT_EQ(regulator->upper_left().base_angle(), -20.0f);
  EXPECT_EQ(regulator->upper_left().full_angle(), 30.0f);
  // The lower range needs both of its values; a line with a bad value changes nothing.
  EXPECT_EQ(regulator->lower_left().base_angle(), 20.0f);
  EXPECT_EQ(regulator->lower_left().close_angle(), 25.0f);
  EXPECT_FLOAT_EQ(regulator->tight_upper(), 0.4f);
  EXPECT_FLOAT_EQ(regulator->tight_lower(), 0.2f);
  EXPECT_FLOAT_EQ(regulator->delay_upper(), 0.05f);
  EXPECT_FLOAT_EQ(regulator->delay_lower(), 0.2f);

  ASSERT_EQ(run("char bob eyelid range -20 30 -10 15"), 0);
  // The lids read their pairs the opposite way round: for the upper lid -20 is the base and 30 the
  // full angle, while for the lower lid -10 is the full angle and 15 the base.
  EXPECT_EQ(regulator->lower_left().base_angle(), 15.0f);
  EXPECT_EQ(regulator->lower_right().full_angle(), -10.0f);
  // No value is 0.
  ASSERT_EQ(run("char bob eyelid tight"), 0);
  // Unlike "range" and "close", "tight" accepts a missing value. It sets the upper one to 0, and
  // the lower one keeps its 0.2.
  EXPECT_EQ(regulator->tight_upper(), 0.0f);
  EXPECT_FLOAT_EQ(regulator->tight_lower(), 0.2f);

  // Without a regulator the eye forms fail silently.
  scene->createCharacter("ann", "");
  for (const char* line : {"char ann eyelid pitch", "char ann blink"})
    EXPECT_EQ(linesOf(line, -1), Lines{}) << line;
}

TEST_F(EyeCommandTest, SoftEyesSwitchesTheFlagAndTheEyelidController) {
  // bob starts without this controller, so the test first sees the error and then adds one itself.
  expectCommands(
      {{"char bob softeyes", -1,
        "ERROR: AvmCharacter::parse_character_command(..): character \"bob\" has no eyelid_ct."}});
  auto* eyelid = new MeCtEyeLid;
  eyelid->setName("bob_softEyes");
  bob->ct_tree_root()->addController(eyelid, MeControllerTreeRoot::kAppend);
  bob->setEyelidController(eyelid);

  // Whole lines are compared, trailing blanks and six decimals included, so any change to the
  // printed text has to be made here too.
  EXPECT_EQ(linesOf("char bob softeyes"),
            (Lines{"softeyes params: DISABLED\n", " eyelid weight: { 0.200000, 1.000000 }\n",
                   " eyelid upper trans: { -0.788000, 0.372000 }\n",
                   " eyelid lower trans: { -0.200000, 0.200000 }\n",
                   " eyeball pitch: { 35.000000, -30.000000 }\n", "commmands:\n",
                   " char <> softeyes [on|off] \n", " char <> softeyes weight <lower> <upper>\n",
                   " char <> softeyes upperlid|lowerlid|eyepitch <lower-lim> <upper-lim>\n"}));

  // Flag and controller are opposites: soft eyes on disables the eyelid controller, and off
  // enables it again.
  ASSERT_EQ(run("char bob softeyes on"), 0);
  EXPECT_TRUE(bob->isSoftEyes());
  EXPECT_FALSE(eyelid->enabled());
  EXPECT_EQ(linesOf("char bob softeyes").front(), "softeyes params: ENABLED\n");
  ASSERT_EQ(run("char bob softeyes off"), 0);
  EXPECT_FALSE(bob->isSoftEyes());
  EXPECT_TRUE(eyelid->enabled());

  // Limits may come in either order: "0.5 -0.5" gives a low of -0.5, and "-10 20" gives a maximum
  // of 20. The weights go by position, lower lid first.
  for (const char* line : {"char bob softeyes weight 0.3 0.9", "char bob softeyes upperlid 0.5 -0.5",
                           "char bob softeyes lowerlid 0.1 -0.3", "char bob softeyes eyepitch -10 20"})
    ASSERT_EQ(run(line), 0) << line;
  EXPECT_FLOAT_EQ(eyelid->lower_lid_weight(), 0.3f);
  EXPECT_FLOAT_EQ(eyelid->upper_lid_weight(), 0.9f);
  EXPECT_FLOAT_EQ(eyelid->upper_lid_low(), -0.5f);
  EXPECT_FLOAT_EQ(eyelid->lower_lid_high(), 0.1f);
  EXPECT_FLOAT_EQ(eyelid->pitch_max(), 20.0f);
  EXPECT_FLOAT_EQ(eyelid->pitch_min(), -10.0f);

  expectCommands({
      {"char bob softeyes squint 1 2", -1, "command 'squint' not recognized"},
      {"char bob softeyes weight 0.3", -1, "second value '' is not a number"},
  });
  // The line with one weight was refused, so the 0.9 set earlier still stands.
  EXPECT_FLOAT_EQ(eyelid->upper_lid_weight(), 0.9f);
}

}  // namespace
