/*
 * Checks "handmotion" and "reachmotion", which store motions on a character as pairs of a reach
 * type number and a motion. The tests compare those sets directly after each command, while "play"
 * is judged by the request text that the fixture records. An index given to "play" counts in the
 * order of the set, not in the order of adding.
 */
#include "commands/av_character_reach_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "av_face_command_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class ReachCommandTest : public AvFaceCommandTest {
 protected:
  void SetUp() override {
    AvFaceCommandTest::SetUp();
    bob = makeCharacter("bob");
    ASSERT_NE(bob, nullptr);
  }
  SkMotion* motion(const std::string& name) { return scene->getAssetManager()->getMotion(name); }

  AvCharacter* bob = nullptr;
};

TEST_F(ReachCommandTest, HandMotionFillsTheSetOfItsKind) {
  // Case does not matter, so the first two lines give the same pair. "right" is stored as 0 and
  // "leftjump" as 3, and leaving the type out gives 0.
  for (const char* line : {"char bob handmotion grabhand grasp_r right",
                           "char bob handmotion grabhand grasp_r RIGHT",
                           "char bob handmotion reachhand grasp_r leftjump",
                           "char bob handmotion releasehand open"})
    ASSERT_EQ(run(line), 0) << line;
  using Set = AvmCharacter::HandMotionSet;
  EXPECT_EQ(bob->getGrabHandMotions(), (Set{{0, motion("grasp_r")}})) << "a pair is kept once";
  EXPECT_EQ(bob->getReachHandMotions(), (Set{{3, motion("grasp_r")}}));
  EXPECT_EQ(bob->getReleaseHandMotions(), (Set{{0, motion("open")}}));

  expectCommands({
      {"char bob handmotion pointhand grasp_r right", -1, "cmd 'handmotion' NOT FOUND"},
      {"char bob handmotion grabhand nosuch right", -1,
       "AvmCharacter::parse_character_command ERR: motion 'nosuch' not found"},
  });
  EXPECT_EQ(bob->getGrabHandMotions().size(), 1u);
  ASSERT_EQ(run("char bob handmotion grabhand open middle"), 0);
  EXPECT_EQ(bob->getGrabHandMotions(), (Set{{0, motion("grasp_r")}, {0, motion("open")}}))
      << "a word that names no type counts as the right arm";
}

TEST_F(ReachCommandTest, ReachMotionAddsListsAndPlaysExamples) {
  ASSERT_EQ(run("char bob reachmotion add wide Left"), 0);
  ASSERT_EQ(run("char bob reachmotion add open"), 0);
  EXPECT_EQ(bob->getReachMotionSet(),
            (AvmCharacter::HandMotionSet{{0, motion("open")}, {1, motion("wide")}}));
  EXPECT_EQ(linesOf("char bob reachmotion list"), (Lines{"open\n", "wide\n"}));

  // Index 1 is "wide" although it was added first: it is stored as 1 (left) and so sorts after
  // "open", stored as 0.
  ASSERT_EQ(run("char bob reachmotion play 1"), 0);
  EXPECT_EQ(recordedTexts(), Lines{"char bob <body posture=\"wide\"/>"});
  // No such example: nothing runs.
  EXPECT_EQ(run("char bob reachmotion play 99"), 0);
  EXPECT_EQ(recordedTexts().size(), 1u);

  expectCommands({
      {"char bob reachmotion add nosuch right", -1, "motion 'nosuch' not found"},
      {"char bob reachmotion play first", -1, "index 'first' is not a whole number"},
      {"char bob reachmotion sideways", -1, "Use: char bob reachmotion add"},
      // test.sk has no hands, so bob has no reach engines.
      {"char bob reachmotion build", -1, "character bob, reach engine is not initialized."},
  });
  // None of the refused lines above added an example.
  EXPECT_EQ(bob->getReachMotionSet().size(), 2u);

  // Engines exist for a skeleton with hands, and learn from the examples.
  AvSkeleton* hands = makeChainSkeleton({"spine", "r_wrist"});
  hands->setName("hands.sk");
  scene->getAssetManager()->addSkeleton(hands);
  AvCharacter* hal = nullptr;
  ASSERT_EQ(run("char hal init hands.sk man"), 0);
  hal = scene->getCharacter("hal");
  ASSERT_FALSE(hal->getReachEngines().empty());
  // The example has to be there before "build", which learns from it.
  ASSERT_EQ(run("char hal reachmotion add wide right"), 0);
  EXPECT_EQ(run("char hal reachmotion build"), 0);
}

TEST_F(ReachCommandTest, PlayQuotesAndEscapesTheNamesItPutsInTheRequest) {
  AvCharacter* big = scene->createCharacter("big bob", "");
  // The name holds all five characters that XML escapes, and each must come out as its entity
  // inside the attribute.
  big->addReachMotion(0, addPose("a\"b<c>&'d"));
  ASSERT_EQ(run("char \"big bob\" reachmotion play 0"), 0);
  EXPECT_EQ(recordedTexts(),
            Lines{"char \"big bob\" <body posture=\"a&quot;b&lt;c&gt;&amp;&apos;d\"/>"});

  // Drops big bob's request so that the next comparison sees only bob's.
  records().clear();
  // The types 2 and 3 fix the order: index 0 is the name with the line break, index 1 the one with
  // the bell.
  bob->addReachMotion(2, addPose("two\nlines"));
  bob->addReachMotion(3, addPose("bell\x07"));
  ASSERT_EQ(run("char bob reachmotion play 0"), 0);
  EXPECT_EQ(recordedTexts(), Lines{"char bob <body posture=\"two&#10;lines\"/>"});
  // XML 1.0 has no way to write the bell character, not even as a numeric reference, so the line
  // is refused and no request goes out.
  expectCommands(
      {{"char bob reachmotion play 1", -1, "cannot be named in a BML request"}});
  EXPECT_EQ(recordedTexts().size(), 1u);
}

}  // namespace
