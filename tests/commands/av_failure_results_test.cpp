// Commands that could not do what they were asked fail, with a line saying why, instead of
// answering success.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "av_motion_command_fixture.h"
#include "scene/av_character.h"
#include "synthesis/me_ct_param_animation.h"

namespace {

// Adds characters that have a full set of controllers, which the motion player and parameterised
// animation lines need before they can reach the failure under test.
class FailureResultsTest : public AvMotionCommandTest {
 protected:
  // A character with its standard controllers (a motion player among them).
  AvCharacter* standardCharacter(const std::string& name, AvSkeleton* skeleton) {
    AvCharacter* c = scene->createCharacter(name, "doctor");
    // A nonfatal check is used because gtest's ASSERT macros return without a value and so cannot
    // stand in a function that returns a pointer.
    EXPECT_EQ(c->initCharacter(skeleton, nullptr, nullptr, "doctor"), 0);
    return c;
  }
};

TEST_F(FailureResultsTest, CommandsThatDoNothingAskedOfThemFail) {
  // Three frames give the valid range 0 to 2. Frame 2 is therefore accepted further down, while 3
  // and -0.5 fall just outside it.
  addMotion("wave", 3);
  standardCharacter("bob", makeSkeleton("bob_skeleton"));
  // A skeleton without the "base" joint that parameterised animation carries.
  static const std::vector<AvTestRigJoint> hipsFirst = {{"Hips", "", GmVec(0, 1, 0)},
                                                        {"arm", "Hips", GmVec(0.3f, 0, 0)}};
  standardCharacter("ann", avTestSkeleton("ann_skeleton", hipsFirst));
  // The state has to exist before it is scheduled; ann's schedule line then fails for her missing
  // joint and not for an unknown state.
  ASSERT_EQ(run("panim state s cycle true 1 wave 0"), 0);

  // Each row must answer -1 and also log the reason. A frame has to be a number as a whole, so
  // "1x" fails just like "abc".
  expectCommands({
      {"seq nosuch begin", -1, "'nosuch' NOT FOUND"},
      {"seq nosuch", -1, "'nosuch' NOT FOUND"},
      {"path seq /no/such/folder", -1, "folder '/no/such/folder' does not exist"},
      {"path motion no/such/folder", -1, "folder 'no/such/folder' does not exist"},
      {"motionplayer bob wave abc", -1, "frame 'abc' is not a number"},
      {"motionplayer bob wave 1x", -1, "frame '1x' is not a number"},
      {"motionplayer bob wave 3", -1, "motion 'wave' has frames 0 to 2"},
      {"motionplayer bob wave -0.5", -1, "motion 'wave' has frames 0 to 2"},
      {"motionplayer nobody on", -1, "no character named 'nobody'"},
      {"panim schedule char ann state s loop true playnow true additive false joint arm", -1,
       "character 'ann' has no joint 'base'"},
  });
  // What they could do still succeeds.
  for (const std::string& line :
       {std::string("motionplayer bob wave 2"), std::string("motionplayer bob wave"),
        "path seq " + scratch.string(),
        std::string("panim schedule char bob state s loop true playnow true additive false "
                    "joint base")})
    EXPECT_EQ(run(line), 0) << line;
}

TEST_F(FailureResultsTest, AMotionForAnotherSkeletonIsReportedOnceWithItsCounts) {
  // This motion fits the skeleton and acts as the control: playing it must not raise the warning.
  addMotion("own", 3);
  // Five channels of the character's skeleton and six of joints it does not have.
  addMotion("foreign", 3,
            {{"LeftUpLeg", SkChannel::Quat}, {"LeftLeg", SkChannel::Quat},
             {"LeftFoot", SkChannel::Quat}, {"RightUpLeg", SkChannel::Quat},
             {"RightLeg", SkChannel::Quat}, {"RightFoot", SkChannel::Quat}});
  // With 5 matching channels and 6 foreign ones, the warning has to say 5 of 11.
  standardCharacter("bob", makeSkeleton("bob_skeleton"));
  const auto reports = [&] {
    int n = 0;
    // The comparison yields 0 or 1, so the sum is the number of log lines that contain "binds".
    for (const std::string& line : log->lines) n += line.find("binds") != std::string::npos;
    return n;
  };
  ASSERT_EQ(run("motionplayer bob on"), 0);
  ASSERT_EQ(run("motionplayer bob own 1"), 0);
  // Several frames pass for each motion. The foreign one is applied again and again from 0.6 to
  // 1.0, so a warning raised per frame would push the count above 1.
  frames(0.0, 0.5, 0.1);
  EXPECT_EQ(reports(), 0);
  ASSERT_EQ(run("motionplayer bob foreign 1"), 0);
  frames(0.6, 1.0, 0.1);
  EXPECT_EQ(reports(), 1);
  EXPECT_TRUE(logged("WARNING: Motion 'foreign' binds 5 of its 11 channels to skeleton "
                     "'bob_skeleton'"));
}

TEST_F(FailureResultsTest, AFolderBelowTheMediaPathExists) {
  // The folder is made under scratch, while the command names it only as "motions", so it is found
  // only if relative paths are resolved against the media path.
  std::filesystem::create_directories(scratch / "motions");
  log->lines.clear();
  EXPECT_EQ(run("path motion motions"), 0);
  // An accepted folder logs nothing, hence the clearing just before the command.
  EXPECT_TRUE(log->lines.empty());
}

TEST_F(FailureResultsTest, TheSceneNamesAnUnknownCommandOrName) {
  standardCharacter("bob", makeSkeleton("bob_skeleton"));
  struct Case {
    const char* line;
    const char* logs;
  };
  for (const Case& c : std::vector<Case>{
           {"chr bob init x", "ERROR: no command 'chr'."},
           {"\"no such\" thing", "ERROR: no command 'no such'."},
           {"char bob frobnicate", "bob"},
           {"char nobody reset", "nobody"},
       }) {
    SCOPED_TRACE(c.line);
    log->lines.clear();
    // Here the line goes straight to the scene, which answers with a bool: false for an unknown
    // command as well as for a known one with an unknown name or sub-command.
    EXPECT_FALSE(scene->command(c.line));
    EXPECT_TRUE(logged(c.logs)) << ::testing::PrintToString(log->lines);
  }
}

TEST_F(FailureResultsTest, UnknownCommandsInASequenceAreNamed) {
  // Storing the lines succeeds although neither can run. They are carried out only once the
  // sequence has begun and a frame reaches time 0, and that is when the errors are logged.
  ASSERT_EQ(run("seq s at 0 chr bob init x"), 0);
  ASSERT_EQ(run("seq s at 0 char nobody frobnicate"), 0);
  ASSERT_EQ(run("seq s begin"), 0);
  frame(0.0);
  EXPECT_TRUE(logged("update ERR: ERROR: no command 'chr'."));
  EXPECT_TRUE(logged("char 'nobody' or cmd 'frobnicate' NOT FOUND"));
}

TEST_F(FailureResultsTest, ASequenceFileMayStartWithAByteOrderMark) {
  // Binary mode keeps the bytes as written. The mark is a literal of its own because a hex escape
  // takes in all hex digits that follow, so the "0" of the first line would otherwise become part
  // of the last escape.
  std::ofstream(scratch / "marked.seq", std::ios::binary)
      << "\xEF\xBB\xBF" << "0 rec first\n0.5 rec second\n";
  ASSERT_EQ(run("path seq " + scratch.string()), 0);
  // The clock is moved to 1.0 before the start to show that times in the file count from the
  // start: 0 runs at 1.0 and 0.5 at 1.5.
  frame(1.0);
  ASSERT_EQ(run("seq marked begin"), 0);
  // Steps of 0.25 hit 1.5 exactly in binary floating point, so the recorded times can be compared
  // for equality.
  frames(1.0, 2.0, 0.25);
  EXPECT_EQ(records(), (std::vector<Record>{{1.0, "first"}, {1.5, "second"}}));
}

}  // namespace
