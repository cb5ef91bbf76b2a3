/*
 * Sets up and prints face definitions through the "set face" and "print face" commands, then
 * compares the logged lines and the stored definitions. A line with "char <name>" works on the
 * definition of that name, and a line without it on the one called "_default_". Setting creates a
 * missing definition before the remaining words are checked, while printing leaves the number of
 * definitions unchanged. Action units hold a left and a right motion that can be set separately;
 * visemes and the neutral face hold one motion each. The motion names come from the poses that the
 * fixture registers.
 */
#include "commands/av_face_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "av_face_command_fixture.h"
#include "controllers/action_unit.h"
#include "controllers/av_face_definition.h"

namespace {

using Lines = std::vector<std::string>;

class FaceCommandTest : public AvFaceCommandTest {
 protected:
  AvFaceDefinition* definition(const std::string& name) {
    return scene->getFaceDefinition(name);
  }
  // Gives "-" for a null motion, so a missing one shows up as a readable mismatch instead of a
  // crash in getName().
  static std::string motionName(const SkMotion* motion) { return motion ? motion->getName() : "-"; }
};

TEST_F(FaceCommandTest, SetFaceFillsTheDefaultOrTheCharactersDefinition) {
  // The third row reports no missing definition for ann because the first row already made it.
  expectCommands({
      // A new definition is reported missing before it is made.
      {"set face char ann au 12 left smile_l", 0, "Face definition named 'ann' does not exist."},
      {"set face au 12 smile", 0, "Face definition named '_default_' does not exist."},
      {"set face char ann neutral open", 0, "Face neutral motion is now 'open'."},
  });
  // These lines pin down how loosely words are read: "3abc" counts as unit 3, RIGHT works like
  // right, and the word after the motion name is ignored. Unit 7 is filled in two steps, first
  // right and then left, to show that the second side does not wipe the first.
  for (const char* line : {"set face au 3abc smile", "set face char ann au 7 RIGHT smile_r",
                           "set face char ann au 7 left smile_l", "set face au 5 smile extra",
                           "set face char ann viseme A a_pose"})
    EXPECT_EQ(run(line), 0) << line;
  AvFaceDefinition* ann = definition("ann");
  AvFaceDefinition* fallback = definition("_default_");
  // Both pointers are asserted because everything below reads through them.
  ASSERT_NE(ann, nullptr);
  ASSERT_NE(fallback, nullptr);

  const ActionUnit* leftOnly = ann->getAU(12);
  ASSERT_NE(leftOnly, nullptr);
  // Naming a side fills that side alone, so unit 12 of ann has no right half.
  EXPECT_TRUE(leftOnly->is_left());
  EXPECT_FALSE(leftOnly->is_right());
  EXPECT_EQ(motionName(leftOnly->left_motion()), "smile_l");
  const ActionUnit* bothSides = fallback->getAU(12);
  ASSERT_NE(bothSides, nullptr);
  // Without a side word, the one motion serves both sides of the unit.
  EXPECT_TRUE(bothSides->is_bilateral());
  EXPECT_EQ(motionName(bothSides->right_motion()), "smile");
  EXPECT_TRUE(ann->getAU(7)->is_left() && ann->getAU(7)->is_right());
  EXPECT_TRUE(fallback->hasAU(3));
  EXPECT_EQ(motionName(fallback->getAU(5)->left_motion()), "smile");
  // The three units are 12, 3 and 5, which also shows that ann's units 12 and 7 went to a separate
  // definition.
  EXPECT_EQ(fallback->getNumAUs(), 3);
  EXPECT_EQ(motionName(ann->getVisemeMotion("A")), "a_pose");
  EXPECT_EQ(motionName(ann->getFaceNeutral()), "open");

  // "char <name> init" gives the character the definition of its name.
  AvCharacter* character = makeCharacter("ann");
  ASSERT_NE(character->getFaceDefinition(), nullptr);
  EXPECT_TRUE(character->getFaceDefinition()->hasViseme("A"));
}

TEST_F(FaceCommandTest, SetFaceRefusesBadNumbersNamesAndMotions) {
  // A unit number must be positive and fit the number type, so 0, -2 and 99999999999 are refused
  // along with plain words. Leaving out the unit or viseme arguments prints the syntax and answers
  // 0, but leaving out the character name fails.
  expectCommands({
      {"set face au 0 smile", -1, "ERROR: Invalid action unit number \"0\"."},
      {"set face au x smile", -1, "ERROR: Invalid action unit number \"x\"."},
      {"set face au -2 smile", -1, "ERROR: Invalid action unit number \"-2\"."},
      {"set face au 99999999999 smile", -1, "ERROR: Invalid action unit number"},
      {"set face au", 0, "Syntax: set face au <unit-number> [left|right] <motion-name>"},
      {"set face viseme", 0, "Syntax: set face viseme <viseme symbol> <motion-name>"},
      {"set face char", -1, "Character name needed. Use: set face char <name> <au|viseme|neutral> <skmfile>"},
      // An unknown motion fails the line instead of being dropped behind a success.
      {"set face char bob au 4 left nosuch", -1, "ERROR: Unknown motion \"nosuch\"."},
      {"set face char bob viseme A nosuch", -1, "ERROR: Unknown motion \"nosuch\"."},
      {"set face char ann neutral nosuch", -1, "ERROR: Unknown motion \"nosuch\"."},
      {"set face char cat neutral", 0, "Face definition named 'cat' does not exist."},
  });
  // The definition is made before anything can fail.
  ASSERT_NE(definition("ann"), nullptr);
  // The definition exists while its neutral face stays null: a failed line keeps the empty
  // definition but stores no motion in it.
  EXPECT_EQ(definition("ann")->getFaceNeutral(), nullptr);
  ASSERT_NE(definition("bob"), nullptr);
  EXPECT_FALSE(definition("bob")->hasAU(4));
  EXPECT_FALSE(definition("bob")->hasViseme("A"));
  EXPECT_NE(definition("cat"), nullptr);
  // The three are ann, bob and cat. The refused lines without a character name added nothing to
  // this count.
  EXPECT_EQ(scene->getNumFaceDefinitions(), 3);
}

TEST_F(FaceCommandTest, HelpAndUnknownWords) {
  // A bare "set face" and an explicit help must log exactly the same three lines, newlines
  // included.
  const Lines help = {"Syntax:\n", "\tset face au <unit-number> [left|right] <motion-name>\n",
                      "\tset face viseme <viseme symbol> <motion-name>\n"};
  EXPECT_EQ(linesOf("set face"), help);
  EXPECT_EQ(linesOf("set face help"), help);
  EXPECT_EQ(linesOf("print face"),
            Lines{"Syntax:\n\tprint face au <unit number>\n\tprint face au *\n\tprint face viseme "
                  "<viseme name>\n\tprint face viseme *\n"});

  // The handler answers 1; the set dispatcher reports the sub-command as well.
  gmArgBuffer wink("wink");
  // Calling the handler directly exposes its own return value. The buffer holds only the words
  // after "set face", as the handler sees them when the dispatcher has taken the first two.
  EXPECT_EQ(set_face_func(wink, manager), 1);
  EXPECT_EQ(linesOf("set face wink"),
            (Lines{"ERROR: Unknown command \"set face wink.\n",
                   "AVM ERR: Unknown Variable, Cannot set: 'face'\n> \n"}));
  gmArgBuffer squint("squint");
  EXPECT_EQ(print_face_func(squint, manager), 1);
  EXPECT_EQ(linesOf("print face squint"),
            (Lines{"ERROR: Unknown command \"print face squint.\n",
                   "AVM ERR: Print command NOT FOUND: 'face'\n> \n"}));
  EXPECT_EQ(linesOf("print face neutral", -1), Lines{"UNIMPLEMENTED\n"});
  // Help and unknown words are dealt with before a definition is made, so none is left behind.
  EXPECT_EQ(scene->getNumFaceDefinitions(), 0);
}

TEST_F(FaceCommandTest, PrintFaceShowsUnitsAndVisemes) {
  // The lines cover each shape that print must tell apart: both sides from one motion (12), one
  // side only (3), two different sides (5), and a unit and a viseme named without any motion (6
  // and B).
  for (const char* line : {"set face au 12 smile", "set face au 3 left smile_l",
                           "set face au 5 left smile_l", "set face au 5 right smile_r",
                           "set face au 6 right", "set face char ann viseme A a_pose",
                           "set face char ann viseme B"})
    ASSERT_EQ(run(line), 0) << line;

  // Units come out in ascending number although 12 was set first. A unit with both sides prints a
  // line for each, even when they share a motion as 12 does. A one-sided unit prints one line that
  // does not name the side.
  EXPECT_EQ(linesOf("print face au *"),
            (Lines{"Action Unit #3: SkMotion \"smile_l\".\n",
                   "Action Unit #5: Left SkMotion \"smile_l\".\n",
                   "Action Unit #5: Right SkMotion \"smile_r\".\n",
                   "Action Unit #6: SkMotion is NULL.\n",
                   "Action Unit #12: Left SkMotion \"smile\".\n",
                   "Action Unit #12: Right SkMotion \"smile\".\n"}));
  // Printing reads the number as loosely as setting does: "3xyz" means unit 3.
  EXPECT_EQ(linesOf("print face au 3xyz"), Lines{"Action Unit #3: SkMotion \"smile_l\".\n"});
  EXPECT_EQ(linesOf("print face au 7"), Lines{"Action Unit #7 is not set.\n"});
  EXPECT_EQ(linesOf("print face au"),
            Lines{"Syntax:\n\tprint face au <unit number>\n\tprint face au *\n"});
  EXPECT_EQ(linesOf("print face char ann viseme *"),
            (Lines{"Viseme \"A\" pose: \"a_pose\"\n", "Viseme \"B\" pose: NULL\n"}));
  // Z was never set, yet it prints like B, which was set without a motion. This output alone
  // cannot tell the two apart.
  EXPECT_EQ(linesOf("print face char ann viseme Z"), Lines{"Viseme \"Z\" pose: NULL\n"});

  // This usage text goes to standard output and not to the command log, so it has to be captured
  // around the call, and the logged lines must then be empty.
  testing::internal::CaptureStdout();
  const Lines viseme = linesOf("print face char ann viseme");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Syntax:\n\tprint face viseme <viseme name>\n\tprint face viseme *\n");
  EXPECT_TRUE(viseme.empty());

  // The count is taken before the failing prints so that a definition made for nobody would show
  // up as a difference.
  const int definitions = scene->getNumFaceDefinitions();
  expectCommands({
      {"print face char nobody au *", -1,
       "Character nobody does not yet have any AU mappings for the face."},
      {"print face char nobody viseme *", -1,
       "Character nobody does not yet have any viseme mappings for the face."},
      {"print face au 0", -1, "ERROR: Invalid action unit number \"0\"."},
      {"print face char", -1, "Character name needed."},
  });
  EXPECT_EQ(scene->getNumFaceDefinitions(), definitions) << "print never creates one";
}

}  // namespace
