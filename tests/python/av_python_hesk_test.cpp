// A Python behaviour generator set on a character and called by the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/av_command_manager.h"
#include "gm/gm_vec.h"
#include "python_test_support.h"
#include "scene/av_character.h"
#include "scene/hesk.h"

namespace {

using PythonHeskTest = PythonTest;

// Counts the log lines that contain the text; a line holding it twice counts once. An exact count
// lets the tests show that a message came once, or not at all, which tells whether the Python
// method or the engine's default answered.
size_t countLines(const std::vector<std::string>& lines, const std::string& text) {
  return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(text) != std::string::npos;
  }));
}

// Commands executed in C++ reach the Python subclass through the character's hook. Each override
// records its arguments in the script's list, so the test can read back what crossed the language
// border and in which order.
TEST_F(PythonHeskTest, ASubclassHearsMessagesAndAttributeChanges) {
  ASSERT_TRUE(run(R"(
calls = []
class Generator(Hesk):
    def execute(self, character, recipient, messageId, xml):
        calls.append(('execute', character, recipient, messageId, xml))
        return character != 'refuse'
    def notifyBool(self, name, value):
        calls.append(('bool', name, value))
anna = scene.createCharacter('anna', '')
anna.setHesk(Generator())
)"));
  Hesk* hesk = AvScene::getScene()->getCharacter("anna")->getHesk();
  ASSERT_NE(hesk, nullptr);
  AvCommandManager* commands = AvScene::getScene()->getCommandManager();
  log->lines.clear();
  EXPECT_EQ(commands->execute("vrExpress anna ALL m1 <xml/>"), 0);
  // Feedback goes through the same execute method as the command before it, with an empty
  // recipient and message id and the feedback text in the place of the XML.
  EXPECT_EQ(commands->execute("vrBCFeedback anna nod"), 0);
  EXPECT_EQ(countLines(log->lines, "Executing HESK"), 0u);  // the override answered
  EXPECT_EQ(integer("len(calls)"), 2);
  EXPECT_EQ(text("repr(calls[0])"), "('execute', 'anna', 'ALL', 'm1', '<xml/>')");
  EXPECT_EQ(text("repr(calls[1])"), "('execute', 'anna', '', '', 'nod')");
  // Asking twice gives the very same Python object, not a new wrapper for each call.
  EXPECT_EQ(integer("int(anna.getHesk() is anna.getHesk())"), 1);

  hesk->createBoolAttribute("happy", false, true);
  hesk->setBoolAttribute("happy", true);
  EXPECT_EQ(text("repr(calls[-1])"), "('bool', 'happy', True)");
  // Without a Python method the notify family does nothing, not even the default.
  hesk->createIntAttribute("count", 0, true);
  hesk->setIntAttribute("count", 3);
  // Two commands and one bool change make three calls. Creating the bool attribute therefore
  // recorded nothing, and neither did the int change, for which the class has no method.
  EXPECT_EQ(integer("len(calls)"), 3);
  AvScene::getScene()->getCharacter("anna")->setHesk(nullptr);
}

// An error in a Python override must not reach the engine as an exception or leave it without an
// answer. Each case checks both halves: the problem is logged once, and the default's own log line
// shows that it gave the result.
TEST_F(PythonHeskTest, ARaisingOrMissingMethodFallsBackToTheDefault) {
  ASSERT_TRUE(run(R"(
class Broken(Hesk):
    def execute(self, character, recipient, messageId, xml):
        raise ValueError('execute failed')
    def executeSpeech(self, a, b, c, d):
        return 'yes'
anna = scene.createCharacter('anna', '')
broken = Broken()
anna.setHesk(broken)
)"));
  Hesk* hesk = AvScene::getScene()->getCharacter("anna")->getHesk();
  ASSERT_NE(hesk, nullptr);
  log->lines.clear();
  EXPECT_TRUE(hesk->execute("anna", "ALL", "m1", "<x/>"));
  EXPECT_EQ(countLines(log->lines, "ValueError: execute failed"), 1u);
  EXPECT_EQ(countLines(log->lines, "Executing HESK for anna ALL m1 <x/>"), 1u);
  // An answer that is no bool is reported, then the default answers.
  EXPECT_TRUE(hesk->executeSpeech("anna", "a", "b", "c"));
  EXPECT_EQ(countLines(log->lines, "must return a bool"), 1u);
  EXPECT_EQ(countLines(log->lines, "Executing HESK vrSpeech"), 1u);
  // No method: executeEvent's default logs; objectEvent does nothing at all.
  EXPECT_TRUE(hesk->executeEvent("anna", "m1", "start"));
  EXPECT_EQ(countLines(log->lines, "Executing HESK action m1's status for anna is start"), 1u);
  hesk->objectEvent("anna", "ball", false, GmVec(), GmVec(), GmVec(), GmVec(), GmVec(), GmVec());
  EXPECT_EQ(countLines(log->lines, "Object event"), 0u);
  // Called through the class, the engine default runs without another lookup.
  log->lines.clear();
  // The class of this object overrides execute with a method that raises, so a zero count of
  // ValueError proves the override was passed by. This matters for an override that calls its
  // base: if that call were dispatched to the override again, it would never end.
  EXPECT_EQ(integer("int(Hesk.execute(broken, 'anna', 'r', 'm2', '<y/>'))"), 1);
  EXPECT_EQ(countLines(log->lines, "ValueError"), 0u);
  EXPECT_EQ(countLines(log->lines, "Executing HESK for anna r m2 <y/>"), 1u);
  AvScene::getScene()->getCharacter("anna")->setHesk(nullptr);
}

// The script keeps no name for the hook object, so after the collection it survives only if the
// character holds a reference. The counter sits on the class, where it can be read without the
// instance.
TEST_F(PythonHeskTest, TheCharacterKeepsAHookMadeInPythonAlive) {
  ASSERT_TRUE(run(R"(
class Counting(Hesk):
    count = 0
    def executeSpeech(self, character, a, b, c):
        Counting.count += 1
        return True
anna = scene.createCharacter('anna', '')
anna.setHesk(Counting())
import gc
gc.collect()
)"));
  // The line does not name the character anna, yet her hook is called, and exactly once.
  EXPECT_EQ(AvScene::getScene()->getCommandManager()->execute("vrSpeech a b c"), 0);
  EXPECT_EQ(integer("Counting.count"), 1);
  // None from Python arrives in the engine as a null hook, which is how a script removes one.
  EXPECT_TRUE(run("anna.setHesk(None)"));
  EXPECT_EQ(AvScene::getScene()->getCharacter("anna")->getHesk(), nullptr);
}

}  // namespace
