/*
 * Exercises a face definition from its setters through to the script it saves. Motions are looked
 * up by name among those the fixture registers, so setting a unit, viseme or neutral face with an
 * unregistered name takes the failure path, and an empty name means no motion. Many checks read
 * the captured log as well as the stored state, because refusals and replacements are reported
 * there. The last part runs the generated script in a Python interpreter and compares the calls it
 * makes with the values that went in.
 */
#include "controllers/av_face_definition.h"

#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gm/av_test_log_capture.h"
#include "me_ct_face_test_support.h"
#include "support/python_harness.h"
#include "support/scratch_dir.h"

namespace {

class FaceDefinitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These are the resolvable names; tests use others, such as "missing" or "nothing", to provoke
    // a failed lookup.
    for (const char* name : {"a", "b", "m", "neutral", "smile"}) motions.add(name);
  }

  // Searches the lines gathered since the last clear for a substring. An older line can satisfy
  // it, so a test that needs the message from one particular call clears the log first.
  bool logged(const std::string& text) const {
    for (const std::string& line : log.lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  FaceAssets motions;
  AvTestLogCapture log;
  AvFaceDefinition face{"utah"};
};

TEST_F(FaceDefinitionTest, ActionUnitSidesFollowEachSetting) {
  struct Step {
    const char* side;
    const char* motion;
    const char* warning;  // expected log text, or null for none
  };
  struct Case {
    const char* label;
    std::vector<Step> steps;
    const char* finalSide;  // getAUSide(5); empty: no unit
    int channels;
  };
  // Setting one side keeps the opposite side but ends a bilateral unit, and setting both replaces
  // whatever was there. A bilateral unit counts as one channel, and a sided unit as two even when
  // just one side is set. The overwrite warning is not symmetric: going from both to left warns,
  // going from both to right does not.
  const std::vector<Case> cases = {
      {"mixed case is refused", {{"Left", "m", "Unrecognized side 'Left'. Action Unit 5 not added."}}, "", 0},
      {"empty side is both", {{"", "m", nullptr}}, "BOTH", 1},
      {"left then right", {{"left", "a", nullptr}, {"RIGHT", "b", nullptr}}, "LEFTRIGHT", 2},
      {"both then left", {{"both", "a", nullptr}, {"left", "b", "WARNING: Overwritting au #5 left"}}, "LEFT", 2},
      {"both then right, no warning", {{"BOTH", "a", nullptr}, {"right", "b", nullptr}}, "RIGHT", 2},
      {"both over both, no warning", {{"both", "a", nullptr}, {"both", "b", nullptr}}, "BOTH", 1},
      {"both over a sided unit", {{"left", "a", nullptr}, {"both", "b", "WARNING: Overwritting au #5"}}, "BOTH", 1},
      {"left over left", {{"left", "a", nullptr}, {"left", "b", "WARNING: Overwritting au #5 left"}}, "LEFT", 2},
      {"right over right", {{"right", "a", nullptr}, {"right", "b", "WARNING: Overwritting au #5 right"}}, "RIGHT", 2},
      {"unknown motion", {{"left", "nothing", "ERROR: Unknown facial pose \"nothing\"."}}, "", 0},
      {"no motion keeps the side", {{"left", "", nullptr}}, "LEFT", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh definition for each case, so unit 5 is absent before the first step.
    AvFaceDefinition definition;
    for (const Step& step : c.steps) {
      // Cleared before each step so that a warning is credited to the step that caused it, and a
      // silent step is seen to be silent.
      log.lines.clear();
      definition.setAU(5, step.side, step.motion);
      if (step.warning)
        EXPECT_TRUE(logged(step.warning)) << step.side;
      else
        EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    }
    // An empty expected side stands for a unit that was refused and must not exist, not even in a
    // half-made state.
    EXPECT_EQ(definition.hasAU(5), *c.finalSide != '\0');
    if (*c.finalSide) {
      EXPECT_EQ(definition.getAUSide(5), c.finalSide);
    }
    EXPECT_EQ(definition.getNumAUChannels(), c.channels);
    // Every unit satisfies the invariant: bilateral alone, or at least one side.
    if (const ActionUnit* unit = definition.getAU(5)) {
      // Inequality of the two flags is an exclusive or. It fails for a unit that is bilateral and
      // sided at once, and also for one that is neither.
      EXPECT_NE(unit->is_bilateral(), unit->is_left() || unit->is_right());
    }
  }
}

TEST_F(FaceDefinitionTest, ActionUnitMotionsBySide) {
  face.setAU(5, "both", "a");
  // Setting the left side drops the bilateral motion, so afterwards the right and both queries
  // find nothing, although "both" was set first.
  face.setAU(5, "left", "b");
  EXPECT_EQ(face.getAUMotion(5, "LEFT"), motions.assets.getMotion("b"));
  log.lines.clear();
  EXPECT_EQ(face.getAUMotion(5, "right"), nullptr);
  EXPECT_TRUE(logged("Action Unit 5 does not have a RIGHT motion."));
  EXPECT_EQ(face.getAUMotion(5, "both"), nullptr);
  EXPECT_TRUE(logged("Action Unit 5 does not have a BOTH motion."));
  // A side is accepted in lower or upper case, as the queries here show, but mixed case is refused
  // with its own message.
  EXPECT_EQ(face.getAUMotion(5, "Left"), nullptr);
  EXPECT_TRUE(logged("Use: LEFT, RIGHT, BOTH for Action Unit side."));
  EXPECT_EQ(face.getAUMotion(9, "left"), nullptr);
  EXPECT_TRUE(logged("AU 9 not found."));
  EXPECT_EQ(face.getAUSide(9), "");

  face.setAU(7, "", "smile");
  EXPECT_EQ(face.getAUMotion(7, "BOTH"), motions.assets.getMotion("smile"));
  // A bilateral unit answers for a single side too, with the same motion.
  EXPECT_EQ(face.getAU(7)->right_motion(), motions.assets.getMotion("smile"));
  face.setAU(2, "right", "m");
  // The units were added in the order 5, 7, 2 and come back in ascending number, so a position in
  // the list can shift when a unit is added.
  EXPECT_EQ(face.getAUNumbers(), (std::vector<int>{2, 5, 7}));
  EXPECT_EQ(face.getNumAUs(), 3);
  EXPECT_EQ(face.getAUNum(0), 2);
  EXPECT_EQ(face.getAUNum(2), 7);
  // Positions run from 0 to the count less one; one past the end and negative positions both
  // answer -1.
  EXPECT_EQ(face.getAUNum(face.getNumAUs()), -1);
  EXPECT_EQ(face.getAUNum(-1), -1);
  // Units 2 and 5 are sided and take two channels each, unit 7 is bilateral and takes one.
  EXPECT_EQ(face.getNumAUChannels(), 2 + 2 + 1);
}

TEST_F(FaceDefinitionTest, VisemesAndTheirWeights) {
  face.setViseme("blank", "");
  EXPECT_TRUE(face.hasViseme("blank"));
  // A viseme created without a motion starts at weight 0, while one created with a motion starts
  // at 1. An unknown name also reads as 0, so hasViseme is what tells the two apart.
  EXPECT_EQ(face.getVisemeWeight("blank"), 0.0f);
  EXPECT_EQ(face.getVisemeMotion("blank"), nullptr);
  EXPECT_EQ(face.getVisemeWeight("unknown"), 0.0f);

  face.setViseme("Ao", "a");
  EXPECT_EQ(face.getVisemeWeight("Ao"), 1.0f);
  face.setVisemeWeight("Ao", 0.5f);
  EXPECT_TRUE(logged("Viseme 'Ao' now has weight 0.500000"));
  EXPECT_EQ(face.getVisemeWeight("Ao"), 0.5f);
  face.setVisemeWeight("nobody", 2.0f);
  EXPECT_TRUE(logged("Viseme 'nobody' does not exist, cannot set its' weight."));

  // A failed lookup must change nothing: the old motion stays and so does the weight of 0.5 set
  // above.
  face.setViseme("Ao", "missing");
  EXPECT_TRUE(logged("Cannot find viseme named 'Ao'. Viseme named 'missing' not added."));
  EXPECT_EQ(face.getVisemeMotion("Ao"), motions.assets.getMotion("a"));
  EXPECT_EQ(face.getVisemeWeight("Ao"), 0.5f);

  // A new motion resets the weight.
  face.setViseme("Ao", "b");
  EXPECT_TRUE(logged("Viseme 'Ao' with motion 'a' replaced with motion 'b'."));
  EXPECT_EQ(face.getVisemeMotion("Ao"), motions.assets.getMotion("b"));
  EXPECT_EQ(face.getVisemeWeight("Ao"), 1.0f);
  // Taking the motion away from an existing viseme leaves its weight at 1, unlike a viseme that
  // was created empty.
  face.setViseme("Ao", "");
  EXPECT_TRUE(logged("Viseme 'Ao' with motion 'b' replaced with no motion."));
  EXPECT_EQ(face.getVisemeMotion("Ao"), nullptr);
  EXPECT_EQ(face.getVisemeWeight("Ao"), 1.0f);
  // A viseme without motion takes one.
  face.setViseme("blank", "m");
  EXPECT_EQ(face.getVisemeMotion("blank"), motions.assets.getMotion("m"));

  // A failed lookup for a new name leaves no entry behind, so the list still holds two names.
  face.setViseme("ghost", "missing");
  EXPECT_FALSE(face.hasViseme("ghost"));
  // Names come back sorted by character code, not by insertion: "blank" was added first, but upper
  // case sorts ahead of lower case.
  EXPECT_EQ(face.getVisemeNames(), (std::vector<std::string>{"Ao", "blank"}));
  EXPECT_EQ(face.getVisemeName(1), "blank");
  EXPECT_EQ(face.getVisemeName(face.getNumVisemes()), "");
  EXPECT_EQ(face.getVisemeName(-1), "");
}

TEST_F(FaceDefinitionTest, NeutralFace) {
  face.setFaceNeutral("missing");
  EXPECT_TRUE(logged("ERROR: Unknown facial neutral motion \"missing\"."));
  EXPECT_EQ(face.getFaceNeutral(), nullptr);
  face.setFaceNeutral("neutral");
  EXPECT_TRUE(logged("Face neutral motion is now 'neutral'."));
  EXPECT_EQ(face.getFaceNeutral(), motions.assets.getMotion("neutral"));
  // With a neutral motion already set, an unknown name keeps the old one. The same call above,
  // with nothing set, left it null.
  face.setFaceNeutral("missing");
  EXPECT_EQ(face.getFaceNeutral(), motions.assets.getMotion("neutral"));
  // An empty name is a request to clear the neutral face, not an unknown motion.
  face.setFaceNeutral("");
  EXPECT_TRUE(logged("Face neutral motion is now ''."));
  EXPECT_EQ(face.getFaceNeutral(), nullptr);
}

TEST_F(FaceDefinitionTest, ACopyHasWeightsOfOneAndNoName) {
  face.setFaceNeutral("neutral");
  face.setViseme("Ao", "a");
  face.setVisemeWeight("Ao", 0.25f);
  face.setViseme("blank", "");
  face.setAU(1, "left", "a");
  face.setAU(1, "right", "b");
  face.setAU(26, "both", "m");

  // The copy shares the motion pointers but takes neither the name nor the weights. Both weights
  // become 1, whether the source had 0.25 or the 0 of a viseme without motion.
  const AvFaceDefinition copy(&face);
  EXPECT_EQ(copy.getName(), "");
  EXPECT_EQ(copy.getFaceNeutral(), face.getFaceNeutral());
  EXPECT_EQ(copy.getVisemeWeight("Ao"), 1.0f);
  EXPECT_EQ(copy.getVisemeWeight("blank"), 1.0f);
  EXPECT_EQ(copy.getVisemeMotion("Ao"), face.getVisemeMotion("Ao"));
  EXPECT_EQ(copy.getAUSide(1), "LEFTRIGHT");
  EXPECT_EQ(copy.getAUSide(26), "BOTH");
  EXPECT_EQ(copy.getAU(1)->right_motion(), motions.assets.getMotion("b"));
  // The units are the copy's own.
  EXPECT_NE(copy.getAU(1), face.getAU(1));
  // Turning the source's unit bilateral must not reach the copy, which would happen if the two
  // shared one unit object.
  face.setAU(1, "both", "m");
  EXPECT_EQ(copy.getAUSide(1), "LEFTRIGHT");

  // A null source is allowed and gives an empty definition.
  const AvFaceDefinition empty(nullptr);
  EXPECT_EQ(empty.getNumVisemes() + empty.getNumAUs(), 0);
  EXPECT_EQ(empty.getFaceNeutral(), nullptr);
}

TEST_F(FaceDefinitionTest, ScriptOfAnOrdinaryDefinition) {
  face.setFaceNeutral("neutral");
  face.setAU(5, "left", "a");
  face.setAU(5, "right", "b");
  face.setAU(26, "", "m");
  // Added last, yet written first among the units because the script lists them by number. It also
  // shows that a side without a motion is saved, with an empty motion name.
  face.setAU(3, "left", "");
  face.setViseme("EE", "smile");
  face.setViseme("Ao", "a");
  face.setViseme("blank", "");
  // The neutral face comes first, then units by number, then visemes by name. A unit with two
  // sides needs two lines because one setAU call sets one side, and the empty side given for unit
  // 26 is written out as "both".
  EXPECT_EQ(face.saveToString(),
            "# face definition utah\n"
            "# autogenerated by Avatera\n"
            "utah_Face = scene.createFaceDefinition(\"utah\")\n"
            "utah_Face.setFaceNeutral(\"neutral\")\n"
            "utah_Face.setAU(3, \"left\", \"\")\n"
            "utah_Face.setAU(5, \"left\", \"a\")\n"
            "utah_Face.setAU(5, \"right\", \"b\")\n"
            "utah_Face.setAU(26, \"both\", \"m\")\n"
            "utah_Face.setViseme(\"Ao\", \"a\")\n"
            "utah_Face.setViseme(\"EE\", \"smile\")\n"
            "utah_Face.setViseme(\"blank\", \"\")\n");

  // Without a neutral motion no setFaceNeutral line is written, so the script ends after creating
  // the definition.
  AvFaceDefinition bare("plain");
  EXPECT_EQ(bare.saveToString(),
            "# face definition plain\n"
            "# autogenerated by Avatera\n"
            "plain_Face = scene.createFaceDefinition(\"plain\")\n");
}

TEST_F(FaceDefinitionTest, SaveWritesTheScriptAndReportsABadPath) {
  const ScratchDir scratch("face_definition");
  face.setViseme("Ao", "a");
  const std::string path = scratch.file("utah.py");
  EXPECT_TRUE(face.save(path));
  // Binary mode keeps line ends as stored, so the comparison with saveToString is byte for byte.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), face.saveToString());

  // Missing parent folders are not created; the save returns false and names the path in the log.
  const std::string bad = scratch.file("no/such/folder/utah.py");
  EXPECT_FALSE(face.save(bad));
  EXPECT_TRUE(logged("Problem writing to file " + bad + ", face definition was not saved."));
}

// The script, run by the interpreter against a recording scene: what each call received, and
// the globals left behind.
class FaceScriptRoundTripTest : public FaceDefinitionTest {
 protected:
  // Arguments are compared in hex so that a name with line breaks or quotes still fits on one
  // output line.
  static std::string hex(const std::string& text) { return python_hex(text); }

  void SetUp() override {
    // The skip returns from SetUp at once, so the base set-up does not run, and GoogleTest then
    // leaves out the test body.
    if (!python_available()) GTEST_SKIP() << "no /usr/bin/python3";
    FaceDefinitionTest::SetUp();
  }
};

TEST_F(FaceScriptRoundTripTest, HostileNamesComeBackUnchanged) {
  // Each text strains the script differently: a closing quote followed by code, spaces and a
  // semicolon, a backslash before the closing quote, control characters, a leading digit where a
  // variable name is derived, and no text at all.
  const std::vector<std::string> hostile = {
      "plain",
      "x\")\nPWNED = 1\n#",
      "two words; import os",
      "ends in a backslash\\",
      "line\r\nbreak\x01\x7f",
      "9lives",
      "",
  };
  for (const std::string& text : hostile) {
    SCOPED_TRACE(text);
    // Motion names get a prefix: an empty one would mean "no motion".
    const std::string motion = "~" + text;
    motions.add(motion);
    // The same text serves as definition name and viseme name, so it passes through both the
    // derived variable name and the quoted arguments.
    AvFaceDefinition definition(text);
    definition.setFaceNeutral(motion);
    definition.setAU(4, "left", motion);
    definition.setViseme(text, motion);
    int status = 0;
    const std::vector<std::string> lines =
        run_python_harness("controllers/face_script_harness.py", definition.saveToString(), &status);
    EXPECT_EQ(status, 0);
    // Four recorded calls plus the line of globals. The assertion stops here on any other count,
    // before the lines are indexed, and shows the last line received.
    ASSERT_EQ(lines.size(), 5u) << (lines.empty() ? "" : lines.back());
    EXPECT_EQ(lines[0], "createFaceDefinition " + hex(text));
    EXPECT_EQ(lines[1], "setFaceNeutral " + hex(motion));
    EXPECT_EQ(lines[2], "setAU int:4 " + hex("left") + " " + hex(motion));
    EXPECT_EQ(lines[3], "setViseme " + hex(text) + " " + hex(motion));
    // Only the definition's own variable is left.
    EXPECT_EQ(lines[4].find("globals "), 0u);
    // "globals " is eight characters long, so the search starts at the first name. A further space
    // would mean that a second variable was left behind.
    EXPECT_EQ(lines[4].find(' ', 8), std::string::npos) << lines[4];
  }
}

}  // namespace
