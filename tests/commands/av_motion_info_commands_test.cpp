/*
 * Checks the commands that print, edit, save and compare registered motions: syncpoint, animation,
 * resetanimation, check and adjustmotion. Motions and characters are built in code by the fixture
 * with values that follow from the frame number, so expected numbers can be worked out by hand.
 * Edits are read back from the registered motion itself and saved files are loaded into a fresh
 * motion. Refused commands are followed by a comparison with values taken beforehand, to show that
 * nothing was half done.
 */
#include "commands/av_motion_info_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "av_motion_command_fixture.h"
#include "gm/gm_input.h"
#include "gm/gm_synch_points.h"
#include "skeleton/av_import_hook.h"

namespace {

class MotionInfoCommandsTest : public AvMotionCommandTest {
 protected:
  void TearDown() override {
    // The adjuster is installed outside the scene and would outlast the test. Removing it here
    // keeps the tests independent of their order, even when one ends early on a failed assertion.
    avInstallColladaMotionAdjuster(nullptr);
    AvMotionCommandTest::TearDown();
  }

  // The motion read back from a .skm file.
  static bool loadSkm(const std::string& path, AvMotion& motion) {
    GmInput in(path.c_str(), "rt", 0);
    return motion.load(in);
  }

  std::string syncPointLine(const char* motion) {
    // Cleared so that the last line belongs to this command. If nothing was logged the result is
    // an empty string, since back() must not be called on an empty list.
    log->lines.clear();
    EXPECT_EQ(manager->execute((std::string("syncpoint ") + motion).c_str()), 0);
    return log->lines.empty() ? std::string() : log->lines.back();
  }
};

TEST_F(MotionInfoCommandsTest, SyncPointPrintsAndSetsAllSevenPoints) {
  AvMotion* wave = addMotion("wave");
  // A motion without sync points prints -1 for each of the seven.
  EXPECT_EQ(syncPointLine("wave"),
            "-1.000000 -1.000000 -1.000000 -1.000000 -1.000000 -1.000000 -1.000000\n");
  EXPECT_EQ(manager->execute("syncpoint wave 0 0.1 0.2 0.3 0.4 0.5 0.6"), 0);
  EXPECT_EQ(syncPointLine("wave"),
            "0.000000 0.100000 0.200000 0.300000 0.400000 0.500000 0.600000\n");
  // The values follow the order in the usage text, so the fourth one, 0.3, is the stroke.
  EXPECT_NEAR(wave->synch_points().get_time(gmSynchPoints::STROKE), 0.3, 1e-6);

  const char* const kUsage =
      "Usage: syncpoint <motion> <start> <ready> <strokestart> <stroke> <strokeend> <relax> <end>";
  // Six values, eight values, a word among them and nan are all refused, and the points set above
  // must survive as a whole.
  for (const char* line : {"syncpoint wave 1 2 3 4 5 6", "syncpoint wave 1 2 3 4 5 6 7 8",
                           "syncpoint wave 1 2 3 four 5 6 7", "syncpoint wave 1 2 3 4 5 6 nan"}) {
    log->lines.clear();
    EXPECT_EQ(manager->execute(line), -1) << line;
    EXPECT_TRUE(logged(kUsage)) << line;
  }
  EXPECT_EQ(syncPointLine("wave"),
            "0.000000 0.100000 0.200000 0.300000 0.400000 0.500000 0.600000\n");

  // An unknown motion is not an error; a missing name prints both usages and goes on.
  log->lines.clear();
  EXPECT_EQ(manager->execute("syncpoint nothing 1 2"), 0);
  EXPECT_TRUE(log->lines.empty());
  EXPECT_EQ(manager->execute("syncpoint"), 0);
  EXPECT_TRUE(logged("Usage: syncpoint <motion>\n"));
  EXPECT_TRUE(logged(kUsage));
}

TEST_F(MotionInfoCommandsTest, AnimationReportsAFrameOrTheSummary) {
  AvMotion* wave = addMotion("wave");
  // The motion was built in code and not read from a file, so the source that the summary prints
  // is set by hand.
  wave->filename("motions/wave.skm");
  EXPECT_EQ(manager->execute("animation wave"), 0);
  EXPECT_EQ(log->lines, (std::vector<std::string>{"Motion name:   wave\n",
                                                  "Motion source: motions/wave.skm\n",
                                                  "Num Frames:    3\n", "Num Channels:  5\n"}));
  log->lines.clear();
  EXPECT_EQ(manager->execute("animation wave frame 1"), 0);
  ASSERT_EQ(log->lines.size(), 2u);
  EXPECT_EQ(log->lines[0], "Motion wave frame 1:\n");
  // Frame 1 has the base at 2 4 6 with the identity rotation 1 0 0 0. The arm is turned 10 degrees
  // about z, giving cos 5 = 0.996195 and sin 5 = 0.0871557.
  EXPECT_EQ(log->lines[1], "2 4 6 1 0 0 0 0.996195 0 0 0.0871557 \n");

  // Valid frames are 0 to 2. A whole number outside that range prints nothing and still answers 0.
  for (const char* line : {"animation wave frame 3", "animation wave frame -1"}) {
    log->lines.clear();
    EXPECT_EQ(manager->execute(line), 0) << line;
    EXPECT_TRUE(log->lines.empty()) << line;
  }
  // A missing, fractional or non-numeric frame is a usage error, unlike a number out of range.
  for (const char* line :
       {"animation wave frame", "animation wave frame 1.5", "animation wave frame x"}) {
    log->lines.clear();
    EXPECT_EQ(manager->execute(line), -1) << line;
    EXPECT_TRUE(logged("Usage: animation <motion> frame <framenum>")) << line;
  }
}

TEST_F(MotionInfoCommandsTest, AnimationEditsTheRegisteredMotion) {
  AvMotion* wave = addMotion("wave");
  // A copy, because the commands below change the motion in place.
  const std::vector<float> before = frameValues(wave, 2);

  EXPECT_EQ(manager->execute("animation wave scale 2"), 0);
  std::vector<float> expected = before;
  // Scaling applies to the three position floats and leaves the rotations alone: 3 6 9 becomes 6
  // 12 18.
  for (int i = 0; i < 3; i++) expected[i] *= 2.0f;
  EXPECT_EQ(frameValues(wave, 2), expected);

  // Works on the scaled values, so the base goes from 6 12 18 to 7 10 18.5.
  EXPECT_EQ(manager->execute("animation wave translate 1 -2 0.5"), 0);
  expected[0] += 1.0f;
  expected[1] -= 2.0f;
  expected[2] += 0.5f;
  EXPECT_EQ(frameValues(wave, 2), expected);

  EXPECT_EQ(manager->execute("animation wave retime 2"), 0);
  // Keys lie 0.1 apart, so frame 2 moves from 0.2 to 0.4.
  EXPECT_FLOAT_EQ(wave->keytime(2), 0.4f);

  // A quarter turn about y on the base, which starts without rotation.
  EXPECT_EQ(manager->execute("animation wave rotate 0 90 0"), 0);
  // Skips the three position floats; the rotation follows as w, x, y, z.
  const float* q = wave->posture(2) + 3;
  EXPECT_NEAR(q[0], std::sqrt(0.5f), 1e-5f);
  // Just the size of the y part is checked, so the direction of the turn is left open.
  EXPECT_NEAR(std::fabs(q[2]), std::sqrt(0.5f), 1e-5f);

  const std::vector<float> edited = frameValues(wave, 2);
  // A retime factor of 0 would put all keys at time 0 and is refused. Each of these lines must
  // leave the motion as the edits above left it.
  expectCommands({
      {"animation wave scale", -1, "Usage: animation <motion> scale <factor>"},
      {"animation wave scale two", -1, "'two' is not a number"},
      {"animation wave retime", -1, "Usage: animation <motion> retime <factor>"},
      {"animation wave retime 0", -1, "cannot be retimed"},
      {"animation wave translate 1 2", -1, "Usage: animation <motion> translate <x> <y> <z>"},
      {"animation wave translate 1 2 z", -1, "'z' is not a number"},
      {"animation wave rotate 1", -1, "Usage: animation <motion> rotate <x> <y> <z>"},
      {"animation wave spin", -1, "       animation <motion> retime <factor>"},
      {"animation walk scale 2", -1, "Motion walk not found."},
  });
  EXPECT_EQ(frameValues(wave, 2), edited);
  EXPECT_FLOAT_EQ(wave->keytime(2), 0.4f);
  // Without a motion name the usage is printed and the result is 0, whereas a named motion with an
  // unknown word answers -1.
  EXPECT_EQ(manager->execute("animation"), 0);
  EXPECT_TRUE(logged("Usage: animation <motion> save"));
}

TEST_F(MotionInfoCommandsTest, AnimationSavesAMotionThatLoadsBack) {
  AvMotion* wave = addMotion("wave");
  const std::string path = (scratch / "saved.skm").string();
  EXPECT_EQ(manager->execute(("animation wave save " + path).c_str()), 0);
  EXPECT_TRUE(logged("Motion wave saved to " + path));
  AvMotion loaded;
  ASSERT_TRUE(loadSkm(path, loaded));
  // Asserted because frame 2 is read from the loaded motion next.
  ASSERT_EQ(loaded.frames(), 3);
  for (int i = 0; i < loaded.posture_size(); i++)
    EXPECT_NEAR(loaded.posture(2)[i], wave->posture(2)[i], 1e-5f) << i;

  EXPECT_EQ(manager->execute("animation wave save"), -1);
  EXPECT_TRUE(logged("Usage: animation <motion> save"));
  // The folders do not exist and the command is expected to fail, not to create them.
  const std::string unwritable = (scratch / "no" / "such" / "dir.skm").string();
  EXPECT_EQ(manager->execute(("animation wave save " + unwritable).c_str()), -1);
  EXPECT_TRUE(logged("Cannot write to file " + unwritable));
}

TEST_F(MotionInfoCommandsTest, ResetAnimationPutsTheBaseAtTheOriginInTheLastFrame) {
  AvMotion* wave = addMotion("wave");
  const std::string path = (scratch / "reset.skm").string();
  // The base position of the last frame, 3 6 9, is subtracted from the frames, so frame 0 goes
  // from 1 2 3 to -2 -4 -6. Both the registered motion and the saved file must hold the result.
  EXPECT_EQ(manager->execute(("resetanimation wave " + path).c_str()), 0);
  EXPECT_TRUE(logged("Motion saved to " + path));
  // Frames 0 and 2 were at (1, 2, 3) and (3, 6, 9).
  EXPECT_EQ(std::vector<float>(wave->posture(2), wave->posture(2) + 3),
            (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(std::vector<float>(wave->posture(0), wave->posture(0) + 3),
            (std::vector<float>{-2, -4, -6}));
  AvMotion loaded;
  ASSERT_TRUE(loadSkm(path, loaded));
  // The file has the shifted value, 2 - 6 = -4.
  EXPECT_NEAR(loaded.posture(0)[1], -4.0f, 1e-5f);
}

TEST_F(MotionInfoCommandsTest, ResetAnimationRefusalsLeaveAnExistingFileIntact) {
  addMotion("wave");
  addMotion("empty", 0);
  // A motion whose base has no position channels.
  AvMotion* still = addMotion("still");
  // Channels 0 to 2 are the base's positions. Renaming them leaves the base with a rotation alone,
  // which is the case the command has to refuse.
  still->channels().name(0, "hips");
  still->channels().name(1, "hips");
  still->channels().name(2, "hips");
  // Opening a file for writing would empty it, so the refusals have to come before the output is
  // opened.
  const std::string path = writeFile("keep.skm", "precious\n");
  // The last row names a folder that does not exist. The command must find out that it cannot
  // write before it shifts the motion, or these values would change.
  const std::vector<float> before = frameValues(scene->getAssetManager()->getMotion("wave"), 2);
  // The two spaces in the first message are where the missing name is printed.
  expectCommands({
      {"resetanimation", -1, "No motion named  found. Usage: resetanim <motion> <outputfile>"},
      {"resetanimation wave", -1, "No output file name entered."},
      {"resetanimation walk " + path, -1,
       "Motion walk not found. Cannot reset motion to origin."},
      {"resetanimation still " + path, -1,
       "No base position found in motion still, cannot register."},
      {"resetanimation empty " + path, -1, "Motion empty has no frames"},
      {"resetanimation wave " + (scratch / "missing" / "x.skm").string(), -1,
       "Cannot write to file"},
  });
  EXPECT_EQ(readFile(path), "precious\n");
  // A file that cannot be written leaves the motion as it was.
  EXPECT_EQ(frameValues(scene->getAssetManager()->getMotion("wave"), 2), before);
}

TEST_F(MotionInfoCommandsTest, CheckReportsMatchingChannelsAndNonZeroValuesAndFails) {
  // The skeleton has no joint called tail. It has a hand, but the hand carries a rotation and no
  // XPos channel, so neither extra channel gets a plus sign.
  AvMotion* wave = addMotion("wave", 3, {{"tail", SkChannel::Quat}, {"hand", SkChannel::XPos}});
  addCharacter("doctor");
  // Frame 1: the arm is turned (w 0.996), the base moved, the tail left at the identity.
  EXPECT_EQ(manager->execute("check motion doctor wave 1"), -1);
  const std::vector<std::string> report(log->lines.begin(), log->lines.end());
  // Values are listed for channels that differ from rest: a position of 0 or an identity rotation
  // is left out, so base/Quat and hand/XPos do not appear. The spelling is the command's own
  // output and has to match to the letter.
  const std::vector<std::string> expected = {
      "Channels in motion wave's channel matching doctor's skeleton are preceeded with '+'\n",
      "motion wave's Channel Info:\n",
      "Channel Size: 7\n",
      "+ 0: base (XPos)\n",
      "+ 1: base (YPos)\n",
      "+ 2: base (ZPos)\n",
      "+ 3: base (Quat)\n",
      "+ 4: arm (Quat)\n",
      "  5: (No mathing joint)\n",
      "  6: hand (XPos)\n",
      "Channel base/XPos has non-zero value: 2.000000.\n",
      "Channel base/YPos has non-zero value: 4.000000.\n",
      "Channel base/ZPos has non-zero value: 6.000000.\n",
      "Channel arm/Quat has non-zero value: 0.996195 0.000000 0.000000 0.087156.\n",
  };
  EXPECT_EQ(report, expected);
  // Matching against the skeleton must not leave the motion connected to it.
  EXPECT_EQ(wave->connected_skeleton(), nullptr);

  log->lines.clear();
  // This direction lists the skeleton's channels and marks those the motion has. The hand's
  // rotation stays unmarked, as the motion moves the hand in XPos alone. No frame is given, so no
  // values are printed.
  EXPECT_EQ(manager->execute("check skeleton doctor wave"), -1);
  EXPECT_TRUE(logged("character doctor's Channel Info:"));
  EXPECT_TRUE(logged("+ 0: base (XPos)"));
  EXPECT_TRUE(logged("  5: hand (Quat)"));
  EXPECT_FALSE(logged("non-zero value"));

  // Frame 3 is one past the last of three frames, and a word in place of the number gets the same
  // message.
  expectCommands({
      {"check motion doctor wave 3", -1, "rvc_check_func ERR: Frame Number not Exist!"},
      {"check motion doctor wave one", -1, "rvc_check_func ERR: Frame Number not Exist!"},
      {"check pose doctor wave", -1, "rvc_check_func ERR: Mode pose not FOUND!"},
      {"check motion doctor walk", -1, "rvc_check_func ERR: Motion walk NOT EXIST!"},
      {"check motion nurse wave", -1, "rvc_check_func ERR: Character nurse NOT EXIST!"},
  });
}

TEST_F(MotionInfoCommandsTest, AdjustMotionNeedsTheImportLayer) {
  AvMotion* wave = addMotion("wave");
  addCharacter("doctor");
  // Both names are valid here, so the failure comes from the adjuster that is not installed.
  // Unknown names get their own messages even then.
  EXPECT_EQ(manager->execute("adjustmotion wave doctor"), -1);
  EXPECT_TRUE(logged("COLLADA import is not available yet"));
  EXPECT_EQ(manager->execute("adjustmotion walk doctor"), -1);
  EXPECT_TRUE(logged("rvc_adjust_motion_function ERR: motion walk not found!"));
  EXPECT_EQ(manager->execute("adjustmotion wave nurse"), -1);
  EXPECT_TRUE(logged("rvc_adjust_motion_function ERR: character nurse not found!"));

  // Static, so that the lambda below can write it without a capture.
  static SkMotion* adjusted = nullptr;
  avInstallColladaMotionAdjuster([](SkMotion& motion, SkChannelArray&, SkSkeleton&) {
    adjusted = &motion;
    return true;
  });
  EXPECT_EQ(manager->execute("adjustmotion wave doctor"), 0);
  // The hook receives the registered motion itself and not a copy, and its true becomes the result
  // 0.
  EXPECT_EQ(adjusted, wave);
}

}  // namespace
