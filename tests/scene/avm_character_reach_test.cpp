/*
 * Checks several separate services of a character: its ordered reach motions, facing direction,
 * foot steps, skeleton file output, joint listing and steering setup. SetUp only creates bob;
 * tests that need a skeleton call initCharacter themselves, which lets one of them shape the
 * joints beforehand. Results are read from return values, from the written file, or from what the
 * listener and the fake steering recorded.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "character_test_support.h"
#include "pawn_test_support.h"
#include "scene/av_character.h"
#include "skeleton/av_motion.h"
#include "synthesis/av_animation_blend_manager.h"
#include "support/scratch_dir.h"

namespace {

class CharacterReachTest : public PawnSceneTest {
 protected:
  void SetUp() override {
    PawnSceneTest::SetUp();
    bob = scene->createCharacter("bob", "");
  }
  AvCharacter* bob = nullptr;
};

// Binary mode keeps the line ends as they were written, so the text can be compared byte for byte.
// A file that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// An entry is a pair of hand type and motion. Three different pairs go in and the repeated (1,
// reach1) is refused, which leaves three; index 2 is then the only pair of type 1.
TEST_F(CharacterReachTest, ReachMotionPairsAreKeptOnceInHandTypeOrder) {
  AvMotion reach1, reach2;
  EXPECT_TRUE(bob->addReachMotion(1, &reach1));
  EXPECT_TRUE(bob->addReachMotion(0, &reach2));
  EXPECT_TRUE(bob->addReachMotion(0, &reach1));  // one motion under two hand types
  EXPECT_FALSE(bob->addReachMotion(1, &reach1));
  EXPECT_EQ(bob->getReachMotionSet().size(), 3u);
  // Hand type 0 first; within it the order of the motions' identities.
  EXPECT_EQ(bob->getReachMotion(2), &reach1);
  // Which of the two type 0 motions comes first depends on their addresses, so only its presence
  // can be checked. Index 3 is one past the end.
  EXPECT_NE(bob->getReachMotion(0), nullptr);
  EXPECT_EQ(bob->getReachMotion(3), nullptr);
  EXPECT_EQ(bob->getReachMotion(-1), nullptr);
  EXPECT_TRUE(bob->removeReachMotion(0, &reach2));
  EXPECT_FALSE(bob->removeReachMotion(0, &reach2));

  bob->getGrabHandMotions().insert({1, &reach2});
  EXPECT_EQ(AvmCharacter::findHandMotion(bob->getGrabHandMotions(), 1), &reach2);
  EXPECT_EQ(AvmCharacter::findHandMotion(bob->getGrabHandMotions(), 0), nullptr);
}

// Heading turns from +Z towards +X, so the facing is (sin h, 0, cos h): 90 degrees gives (1, 0,
// 0).
TEST_F(CharacterReachTest, TheFacingDirectionFollowsTheHeading) {
  struct Row {
    float heading;
    GmVec facing;
  };
  for (const Row& row : {Row{0.0f, GmVec(0, 0, 1)}, Row{90.0f, GmVec(1, 0, 0)},
                         Row{180.0f, GmVec(0, 0, -1)}, Row{-90.0f, GmVec(-1, 0, 0)}}) {
    bob->setHPR(GmVec(row.heading, 0.0f, 0.0f));
    const GmVec facing = bob->getFacingDirection();
    EXPECT_NEAR(facing.x, row.facing.x, 1e-5) << row.heading;
    EXPECT_NEAR(facing.y, row.facing.y, 1e-5) << row.heading;
    EXPECT_NEAR(facing.z, row.facing.z, 1e-5) << row.heading;
  }
}

TEST_F(CharacterReachTest, FootStepsOfAnyOtherSideAreTheLeftOnes) {
  // Written through the returned reference and read back by a second call, which shows that the
  // character's own steps are changed and not a copy.
  bob->getFootSteps(1)[2] = GmVec(1.0f, 2.0f, 3.0f);
  EXPECT_EQ(bob->getFootSteps(1)[2].y, 2.0f);
  EXPECT_EQ(&bob->getFootSteps(7), &bob->getFootSteps(0));
  EXPECT_NE(&bob->getFootSteps(1), &bob->getFootSteps(0));
}

TEST_F(CharacterReachTest, WrittenSkeletonsListOnlyFreeAxes) {
  AvSkeleton* skeleton = makeChainSkeleton({"spine1"});
  SkJoint* spine = skeleton->search_joint("spine1");
  // The file is written with scale 2.0, so this offset appears as 25 and -4.
  spine->offset(GmVec(0.0f, 12.5f, -2.0f));
  spine->pos()->limits(1, true);
  spine->pos()->setLimits(1, -1.0f, 1.0f);  // limited yet free
  ASSERT_EQ(bob->initCharacter(skeleton, nullptr, nullptr, ""), 0);

  ScratchDir dir("write_skeleton");
  ASSERT_EQ(bob->writeSkeleton(dir.file("bob.sk"), 2.0), 0);
  const std::string text = readFile(dir.file("bob.sk"));
  // rfind with position 0 can match only at the very start, so this tests a prefix without
  // searching the rest.
  EXPECT_EQ(text.rfind("set_name bob\n\nskeleton\nroot world_offset\n{\n\toffset 0 0 0\n", 0), 0u)
      << text;
  // spine1 under base under world_offset: two tabs inside its block; its x and z are frozen.
  EXPECT_NE(text.find("\t\tjoint spine1\n\t\t{\n\t\t\toffset 0 25 -4\n\t\t\tchannel YPos 0 free\n"
                      "\t\t\tchannel Quat\n\n\t\t}\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\tjoint base\n\t{\n\t\toffset 0 0 0\n\t\tchannel XPos 0 free\n"
                      "\t\tchannel YPos 0 free\n\t\tchannel ZPos 0 free\n\t\tchannel Quat\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.substr(text.size() - 7), "}\n\nend\n");
  EXPECT_TRUE(listener.logged("Wrote file '" + dir.file("bob.sk") + "'."));

  // The parent directory does not exist, so opening fails, and the call reports it by -1 and a log
  // line.
  EXPECT_EQ(bob->writeSkeleton(dir.file("missing/dir/bob.sk"), 1.0), -1);
  EXPECT_TRUE(listener.logged("Cannot open file '" + dir.file("missing/dir/bob.sk") +
                              "' for writing .sk file."));
}

TEST_F(CharacterReachTest, TheJointHierarchyIsLoggedIndented) {
  ASSERT_EQ(bob->initCharacter(makeChainSkeleton({"spine1"}), nullptr, nullptr, ""), 0);
  // Drops what initCharacter logged, since the checks below count lines from 0.
  listener.lines.clear();
  bob->printJointHierarchy(bob->skeleton()->search_joint("base"), 1);
  bob->printJointHierarchy(nullptr, 0);
  ASSERT_GE(listener.lines.size(), 4u);
  EXPECT_EQ(listener.lines[0], " \n");
  EXPECT_EQ(listener.lines[1], "base\n\n");
  EXPECT_EQ(listener.lines[4], "spine1\n\n");
}

TEST_F(CharacterReachTest, SteeringConfigurationFollowsTheBlendsThatExist) {
  FakeSteering steering;
  scene->setCharacterSteering(&steering);
  AvAnimationBlendManager* blends = scene->getBlendManager();
  EXPECT_FALSE(bob->checkSteeringConfig());  // no agent, no blends
  EXPECT_TRUE(listener.logged(
      "bob: Steering cannot work under example mode, reverting back to basic mode"));

  // The agent and these four blends make the minimal configuration, passed on as 0; adding the
  // idle turn raises it to standard, passed on as 1.
  steering.agents["bob"] = true;
  for (const char* name : {"bobLocomotion", "bobStep", "bobStartingLeft", "bobStartingRight"})
    blends->createBlend0D(name);
  EXPECT_TRUE(bob->checkSteeringConfig());
  EXPECT_TRUE(listener.logged("bob: Steering works under minimal config."));
  EXPECT_EQ(steering.calls, (std::vector<std::string>{"names bob", "config bob 0"}));

  steering.calls.clear();
  blends->createBlend0D("bobIdleTurn");
  EXPECT_TRUE(bob->checkSteeringConfig());
  EXPECT_TRUE(listener.logged("bob: Steering works under standard config."));
  EXPECT_EQ(steering.calls, (std::vector<std::string>{"names bob", "config bob 1"}));

  // A prefix of its own replaces the character's name in the blend names.
  bob->setSteerStateNamePrefix("walker");
  // Blends are now looked up as "walker..." while those that exist begin with "bob", so not even
  // the minimal set is found.
  EXPECT_FALSE(bob->checkSteeringConfig());
  // The fake is a local of this test and the scene outlives it, so the scene must let go of it
  // first.
  scene->setCharacterSteering(nullptr);
}
