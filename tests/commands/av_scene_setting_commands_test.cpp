/*
 * These tests run the scene's small setting and listing commands and compare the return value, the
 * stored setting and the log after each line. The tables are sequences, not independent cases: the
 * scene lives through the whole loop, so each row's expected values include what earlier rows set.
 * A refused line must return -1 and leave the settings alone.
 */
#include "commands/av_scene_setting_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "av_command_test_fixture.h"
#include "skeleton/av_asset_manager.h"

namespace {

using SceneSettingCommandsTest = AvCommandTest;

TEST_F(SceneSettingCommandsTest, SyncPolicyReportsAndSetsTheDelayAttribute) {
  const char* const kDelay = "Behavior policy is 'delay'.";
  const char* const kNoDelay = "Behavior policy is 'nodelay'.";
  struct Step {
    const char* line;
    int result;
    bool delayAfter;
    const char* logs;  // null: nothing
  };
  // The first row reads the setting before anything has changed it. The words are case-sensitive:
  // "Delay" is refused, and the attribute stays false from the nodelay row.
  const Step steps[] = {
      {"syncpolicy", 0, true, kDelay},
      {"syncpolicy nodelay", 0, false, nullptr},
      {"syncpolicy", 0, false, kNoDelay},
      {"syncpolicy Delay", -1, false, "Usage: syncpolicy <delay|nodelay>"},
      {"syncpolicy later", -1, false, "Usage: syncpolicy <delay|nodelay>"},
      {"syncpolicy delay", 0, true, nullptr},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    // Without this, a row that expects silence would see the messages of the row before.
    log->lines.clear();
    EXPECT_EQ(manager->execute(step.line), step.result);
    EXPECT_EQ(scene->getBoolAttribute("delaySpeechIfNeeded"), step.delayAfter);
    if (step.logs) {
      EXPECT_TRUE(logged(step.logs));
    } else {
      EXPECT_TRUE(log->lines.empty());
    }
  }
}

TEST_F(SceneSettingCommandsTest, ScalesTakeExactlyOneNumber) {
  AvAssetManager* assets = scene->getAssetManager();
  struct Case {
    const char* line;
    int result;
    double skeletonScale;
    double motionScale;
    const char* logs;  // null: nothing
  };
  // The skeleton scale of 2 from the first row must outlast the refused lines until 1e2 makes it
  // 100. A number must use up its whole word, so 3x and 0,25 fail instead of being read as 3 and
  // 0.
  const Case cases[] = {
      {"skscale 2", 0, 2.0, 1.0, nullptr},
      {"skmscale 0.5", 0, 2.0, 0.5, nullptr},
      {"skscale 1 2", -1, 2.0, 0.5, "Use: skscale <value>"},
      {"skmscale 1 2", -1, 2.0, 0.5, "Use: skmscale <value>"},
      {"skscale", -1, 2.0, 0.5, nullptr},
      {"skmscale", -1, 2.0, 0.5, nullptr},
      {"skscale 3x", -1, 2.0, 0.5, "'3x' is not a number"},
      {"skmscale 0,25", -1, 2.0, 0.5, "'0,25' is not a number"},
      {"skscale 1e2", 0, 100.0, 0.5, nullptr},
  };
  ASSERT_EQ(assets->getGlobalSkeletonScale(), 1.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    log->lines.clear();
    EXPECT_EQ(manager->execute(c.line), c.result);
    EXPECT_EQ(assets->getGlobalSkeletonScale(), c.skeletonScale);
    EXPECT_EQ(assets->getGlobalMotionScale(), c.motionScale);
    if (c.logs) {
      EXPECT_TRUE(logged(c.logs));
    } else {
      EXPECT_TRUE(log->lines.empty());
    }
  }
}

TEST_F(SceneSettingCommandsTest, CharactersAndPawnsAreListedApartInCreationOrder) {
  // Only characters: "pawns" says nothing.
  scene->createCharacter("zoe", "doctor");
  // zoe is made before adam, so a listing sorted by name would fail the check below.
  scene->createCharacter("adam", "patient");
  // Whatever creating the characters logged is dropped, leaving just the output of the command.
  log->lines.clear();
  EXPECT_EQ(manager->execute("pawns"), 0);
  EXPECT_TRUE(log->lines.empty());

  scene->createPawn("table");
  scene->createPawn("chair");
  log->lines.clear();
  EXPECT_EQ(manager->execute("characters"), 0);
  EXPECT_EQ(log->lines, (std::vector<std::string>{"zoe\n", "adam\n"}));
  log->lines.clear();
  EXPECT_EQ(manager->execute("pawns"), 0);
  EXPECT_EQ(log->lines, (std::vector<std::string>{"table\n", "chair\n"}));
}

}  // namespace
