/*
 * Sends vr messages and attribute changes to a Hesk hook attached to a character and checks which
 * of its virtual methods are called, with which arguments. A recording subclass turns each call
 * into one text such as "execute|anna|ALL|m1|<xml/>", so whole call sequences compare as lists of
 * strings. The commands find the hook through the character, which holds a plain pointer to it.
 * For that reason the tests detach their hooks before these objects go away. Further tests cover
 * characters without a hook, a hook that removes characters while it is being called, and the log
 * lines of the plain base class.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "av_command_test_fixture.h"
#include "gm/gm_mat.h"
#include "gm/gm_vec.h"
#include "scene/av_character.h"
#include "scene/hesk.h"

namespace {

// Records every call in one list and answers as told; the defaults still run so that their log
// lines can be checked.
class RecordingHesk : public Hesk {
 public:
  // Returned by execute and executeSpeech only, to play a hook that did or did not handle the
  // message. executeEvent passes on the base class's answer instead.
  bool answer = true;
  std::vector<std::string> calls;

  bool execute(std::string c, std::string r, std::string m, std::string x) override {
    calls.push_back("execute|" + c + "|" + r + "|" + m + "|" + x);
    // The base version runs for its log line alone; its result is dropped in favour of the answer
    // chosen by the test.
    Hesk::execute(c, r, m, x);
    return answer;
  }
  bool executeSpeech(std::string a, std::string b, std::string c, std::string d) override {
    // The base version is not called here, so its "Executing HESK vrSpeech" line does not appear
    // in these tests.
    calls.push_back("speech|" + a + "|" + b + "|" + c + "|" + d);
    return answer;
  }
  bool executeEvent(std::string c, std::string m, std::string s) override {
    calls.push_back("event|" + c + "|" + m + "|" + s);
    return Hesk::executeEvent(c, m, s);
  }
  void notifyLocal(std::string name) override { calls.push_back("local|" + name); }
  void notifyAction(std::string n) override { calls.push_back("action|" + n); Hesk::notifyAction(n); }
  void notifyBool(std::string n, bool v) override {
    calls.push_back("bool|" + n + "|" + (v ? "1" : "0"));
    // The call is recorded before the base version runs, so anything the base sets off comes after
    // it in the list.
    Hesk::notifyBool(n, v);
  }
  void notifyInt(std::string n, int v) override { calls.push_back("int|" + n + "|" + std::to_string(v)); }
  // Only the name is kept, which avoids comparing a formatted floating-point value.
  void notifyDouble(std::string n, double) override { calls.push_back("double|" + n); }
  void notifyString(std::string n, std::string v) override { calls.push_back("string|" + n + "|" + v); }
  void notifyVec3(std::string n, GmVec v) override {
    // The vector is reduced to the whole part of its component sum: 1, 2, 3 becomes
    // "vec3|where|6". A swap of components would not be noticed.
    calls.push_back("vec3|" + n + "|" + std::to_string(int(v.x + v.y + v.z)));
  }
  void notifyMatrix(std::string n, GmMat) override { calls.push_back("matrix|" + n); }
};

class HeskCommandTest : public AvCommandTest {
 protected:
  void SetUp() override {
    AvCommandTest::SetUp();
    anna = scene->createCharacter("anna", "");
    anna->setHesk(&hesk);
  }
  void TearDown() override {
    // The hook is a member of this fixture, so it is detached while it still exists and before the
    // base class tears the scene down. The lookup by name guards against a character that a test
    // has removed, for which the saved pointer would dangle.
    if (AvCharacter* still = scene->getCharacter("anna")) still->setHesk(nullptr);
    AvCommandTest::TearDown();
  }

  RecordingHesk hesk;
  AvCharacter* anna = nullptr;
};

TEST_F(HeskCommandTest, MessagesReachTheHookWithTheirArguments) {
  struct Case {
    std::string line;
    bool answer;
    int result;
    std::string call;    // the one call recorded, empty for none
    std::string logged;  // a line logged meanwhile, empty for none checked
    std::string notLogged;
  };
  // An unhandled vrExpress, vrPerception or vrSpeech still answers 0, but vrBCFeedback turns it
  // into -1. For feedback and perception, the remaining words are joined into the last argument
  // and the ones between stay empty. vrSpeech passes on three words and drops the fourth, and the
  // perception receiver name is matched without regard to case.
  const std::vector<Case> cases = {
      {"vrExpress anna ALL m1 <xml a=\"1\"/>", true, 0, "execute|anna|ALL|m1|<xml a=\"1\"/>",
       "Executing HESK for anna ALL m1 <xml a=\"1\"/>", "did not handle"},
      {"vrExpress anna ALL m1 <xml/>", false, 0, "execute|anna|ALL|m1|<xml/>",
       "HESK for character anna to ALL did not handle message m1.", ""},
      {"vrExpress anna ALL m1", true, 0, "", "", ""},
      {"vrExpress bob ALL m1 <xml/>", true, 0, "", "", ""},
      {"vrBCFeedback anna nod twice", true, 0, "execute|anna|||nod twice", "", "did not handle"},
      {"vrBCFeedback anna nod", false, -1, "execute|anna|||nod",
       "HESK for perception did not handle message nod.", ""},
      {"vrBCFeedback bob nod", true, -1, "", "rvc_vrBCFeedback_func ERR: character bob not found.", ""},
      {"vrPerception PML-HESK <pml/> x", true, 0, "execute|anna|||<pml/> x", "", ""},
      {"vrPerception pml-hesk <pml/>", false, 0, "execute|anna|||<pml/>",
       "HESK for perception did not handle message <pml/>.", ""},
      {"vrSpeech a b c d", true, 0, "speech|anna|a|b|c", "", "cannot handle"},
      {"vrSpeech a b c", false, 0, "speech|anna|a|b|c", "HESK cannot handle vrSpeech message", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    hesk.calls.clear();
    hesk.answer = c.answer;
    const std::vector<std::string> lines = linesOf(c.line, c.result);
    // An empty call text means that the hook must not be reached at all. The comparison also fails
    // if the hook is called twice.
    EXPECT_EQ(hesk.calls, c.call.empty() ? std::vector<std::string>{}
                                         : std::vector<std::string>{c.call});
    auto has = [&](const std::string& text) {
      for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) return true;
      return false;
    };
    if (!c.logged.empty()) { EXPECT_TRUE(has(c.logged)); }
    if (!c.notLogged.empty()) { EXPECT_FALSE(has(c.notLogged)); }
  }
}

TEST_F(HeskCommandTest, CharactersWithoutAHookAreSkippedOrRefused) {
  scene->createCharacter("bob", "");
  hesk.answer = true;
  run("vrSpeech a b c");
  // Bob has no hook, so a message meant for every character reaches anna alone.
  EXPECT_EQ(hesk.calls, (std::vector<std::string>{"speech|anna|a|b|c"}));
  // Feedback addresses one character by name, so a missing hook is an error here and not a silent
  // skip.
  EXPECT_EQ(linesOf("vrBCFeedback bob hi", -1),
            (std::vector<std::string>{"rvc_vrBCFeedback_func ERR: character bob doesn't has HESK attached\n"}));

  // With no hook left in the scene, all three commands succeed without a word in the log.
  anna->setHesk(nullptr);
  log->lines.clear();
  EXPECT_EQ(run("vrSpeech a b c"), 0);
  EXPECT_EQ(run("vrPerception pml-hesk <pml/>"), 0);
  EXPECT_EQ(run("vrExpress anna ALL m1 <xml/>"), 0);
  EXPECT_TRUE(log->lines.empty());
}

// A hook may remove characters while it is called for each of them.
class RemovingHesk : public Hesk {
 public:
  // Must be set before the first speech message, since executeSpeech uses it unchecked.
  AvScene* scene = nullptr;
  int calls = 0;
  bool executeSpeech(std::string name, std::string, std::string, std::string) override {
    ++calls;
    // The other character's hook is cleared before its removal, so it is not destroyed while still
    // pointing at this object.
    if (AvCharacter* other = scene->getCharacter(name == "anna" ? "bob" : "anna"))
      other->setHesk(nullptr);
    scene->removeCharacter(name == "anna" ? "bob" : "anna");
    return true;
  }
};

TEST_F(HeskCommandTest, AHookRemovingTheNextCharacterEndsTheRoundSafely) {
  RemovingHesk removing;
  removing.scene = scene;
  anna->setHesk(&removing);
  scene->createCharacter("bob", "")->setHesk(&removing);
  EXPECT_EQ(run("vrSpeech a b c"), 0);
  // Both characters had the hook when the round began, but the first call removed the other one. A
  // second call would mean that the round still visited a removed character.
  EXPECT_EQ(removing.calls, 1);
  // This hook is a local that ends with the function, before TearDown runs, so it has to be
  // detached here.
  anna->setHesk(nullptr);
}

TEST_F(HeskCommandTest, OwnerNotifiedAttributesBecomeNotifyCallsByKind) {
  // The last argument chooses whether a change notifies the owner. All but "quiet" ask for it, one
  // attribute for each kind. The list is cleared after the setup so that only later changes are
  // counted.
  hesk.createBoolAttribute("happy", false, true);
  hesk.createIntAttribute("count", 1, true);
  hesk.createDoubleAttribute("level", 1.0, true);
  hesk.createStringAttribute("mood", "", true);
  hesk.createVec3Attribute("where", 0, 0, 0, true);
  hesk.createMatrixAttribute("pose", GmMat(), true);
  hesk.createActionAttribute("wave", true);
  hesk.createBoolAttribute("quiet", false, false);
  hesk.calls.clear();

  hesk.setBoolAttribute("happy", true);
  // A bool change gives two calls: the typed one, then notifyLocal. Among the kinds set below,
  // only the action is followed by a local call as well; those two are also the ones whose
  // overrides go on to the base version.
  EXPECT_EQ(hesk.calls, (std::vector<std::string>{"bool|happy|1", "local|happy"}));

  hesk.calls.clear();
  hesk.setIntAttribute("count", 4);
  hesk.setDoubleAttribute("level", 2.0);
  hesk.setStringAttribute("mood", "calm");
  hesk.setVec3Attribute("where", 1, 2, 3);
  hesk.setMatrixAttribute("pose", GmMat());
  hesk.setActionAttribute("wave");
  hesk.setBoolAttribute("quiet", true);
  EXPECT_EQ(hesk.calls, (std::vector<std::string>{"int|count|4", "double|level", "string|mood|calm",
                                                  "vec3|where|6", "matrix|pose", "action|wave",
                                                  "local|wave"}));
  // Notifying with a null pointer, or with an object that is not one of the attributes, is
  // ignored. The count therefore stays at the 7 calls listed above.
  hesk.notify(nullptr);
  hesk.notify(&hesk);
  EXPECT_EQ(hesk.calls.size(), 7u);
}

TEST_F(HeskCommandTest, DefaultsOnlyLog) {
  Hesk plain;
  log->lines.clear();
  plain.objectEvent("box", "anna", true, GmVec(), GmVec(), GmVec(), GmVec(), GmVec(), GmVec());
  EXPECT_TRUE(plain.executeEvent("anna", "m1", "start"));
  EXPECT_TRUE(plain.executeSpeech("a", "b", "c", "d"));
  EXPECT_TRUE(plain.executeSpeechRequest({}, {}, {}, {}, {}));
  plain.createBoolAttribute("flag", false, true);
  plain.setBoolAttribute("flag", true);
  // Exactly four lines are expected, one for each of the first four calls. The notifying bool
  // attribute was changed too, but the base class logs nothing for it.
  EXPECT_EQ(log->lines, (std::vector<std::string>{
                            "Object event for box from anna\n",
                            "Executing HESK action m1's status for anna is start\n",
                            "Executing HESK vrSpeech\n",
                            "Executing HESK listening feedback from agent speech.\n",
                        }));
}

}  // namespace
