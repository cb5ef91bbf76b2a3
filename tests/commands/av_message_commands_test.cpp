/*
 * Feeds message-related command lines to the command manager and checks what comes out of the
 * scene through two recording objects: a message bus that keeps kind and argument pairs, and a
 * streamer in the renderer's place. The fixture plugs both into the scene before a test and
 * unplugs them afterwards. A test executes a line, then compares the result code with what the two
 * recorders and the log hold. Since the bus keeps its history, tests that expect an exact list
 * clear it between commands.
 */
#include "commands/av_message_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "av_command_test_fixture.h"
#include "scene/av_message_sender.h"
#include "scene/av_simulation_manager.h"
#include "scene/fake_skeleton_streamer.h"

namespace {

// Both overloads append to one list, so the order across them is kept. A message sent as plain
// text is stored with an empty kind, which is how the expectations tell the two forms apart.
class SentMessages : public AvMessageSender {
 public:
  void send(const std::string& text) override { sent.emplace_back("", text); }
  void send(const std::string& kind, const std::string& arguments) override {
    sent.emplace_back(kind, arguments);
  }
  std::vector<std::pair<std::string, std::string>> sent;
};

using Sent = std::vector<std::pair<std::string, std::string>>;

class MessageCommandsTest : public AvCommandTest {
 protected:
  void SetUp() override {
    AvCommandTest::SetUp();
    scene->setParloManager(nullptr, nullptr, &bus);
    scene->setSkeletonStreamer(&streamer);
  }
  void TearDown() override {
    // The recorders are members of this class and die before the base class's members, so the
    // scene must let go of them first. The scene is looked up afresh and may be gone by now.
    if (AvScene* s = AvScene::peekScene()) {
      s->setParloManager(nullptr, nullptr, nullptr);
      s->setSkeletonStreamer(nullptr);
    }
    AvCommandTest::TearDown();
  }
  SentMessages bus;
  FakeStreamer streamer;
};

TEST_F(MessageCommandsTest, ScriptsAndCameraMovesGoToTheRenderer) {
  struct Case {
    const char* line;
    int result;
    std::vector<std::string> calls;
  };
  // Unquoted words are joined again with one space, so the double blank and the tab collapse; a
  // quoted word loses its quotes but keeps its inner blanks. A missing script answers -1, while a
  // missing or unknown CommAPI word answers 1.
  const std::vector<Case> cases = {
      {"uscriptexec a  b\tc", 0, {"script a b c"}},
      {"uscriptexec \"say  hello\" now", 0, {"script say  hello now"}},
      {"uscriptexec", -1, {}},
      {"CommAPI SetCameraPosition 1 2.5 -3", 0, {"camera position"}},
      {"CommAPI zoom 1 2 3", 1, {}},
      {"CommAPI", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    streamer.calls.clear();
    EXPECT_EQ(manager->execute(c.line), c.result);
    EXPECT_EQ(streamer.calls, c.calls);
  }
  // The calls list names just the kind of call, so the numbers are checked here; the lower-case
  // spelling works too.
  manager->execute("CommAPI setcameraposition 1 2.5 -3");
  EXPECT_EQ(streamer.camera, (std::vector<float>{1.0f, 2.5f, -3.0f}));
}

TEST_F(MessageCommandsTest, CameraRotationIsTheQuaternionOfPitchHeadingAndRoll) {
  // A turn of 90 degrees has a half angle of 45, whose cosine and sine are both sqrt(0.5), about
  // 0.7071.
  const float h = static_cast<float>(std::sqrt(0.5));
  struct Case {
    const char* line;
    std::vector<float> wxyz;
  };
  // The angles are degrees and go to x, y and z in that order. Each row turns about one axis at
  // most, so the order in which combined turns are multiplied is not pinned down here.
  const Case cases[] = {
      {"CommAPI setcamerarotation 90 0 0", {h, h, 0, 0}},
      {"CommAPI setcamerarotation 0 90 0", {h, 0, h, 0}},
      {"CommAPI SETCAMERAROTATION 0 0 90", {h, 0, 0, h}},
      {"CommAPI setcamerarotation 0 0 0", {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(manager->execute(c.line), 0);
    // The same vector holds three floats after a position command, so the size is asserted before
    // four are read.
    ASSERT_EQ(streamer.camera.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(streamer.camera[i], c.wxyz[i], 1e-6) << i;
  }
}

TEST_F(MessageCommandsTest, WithoutARendererOrBusTheCommandsStillSucceed) {
  scene->setSkeletonStreamer(nullptr);
  scene->setParloManager(nullptr, nullptr, nullptr);
  for (const char* line : {"uscriptexec x", "CommAPI setcameraposition 1 2 3",
                           "CommAPI setcamerarotation 1 2 3", "vrAllCall", "vrKillComponent all"})
    EXPECT_EQ(manager->execute(line), 0) << line;
}

TEST_F(MessageCommandsTest, KillComponentStopsTheSimulationForThisComponentOnly) {
  AvSimulationManager* simulation = scene->getSimulationManager();
  struct Case {
    const char* line;
    bool stops;
    Sent sent;
  };
  // AVM, Av and all address this component, and the reply repeats the name as typed. Another name
  // or none still answers 0, but stops and sends nothing.
  const Case cases[] = {
      {"vrKillComponent AVM", true, {{"", "vrProcEnd AVM"}}},
      {"vrKillComponent all", true, {{"", "vrProcEnd all"}}},
      {"vrKillComponent Av", true, {{"", "vrProcEnd Av"}}},
      {"vrKillComponent other", false, {}},
      {"vrKillComponent", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    bus.sent.clear();
    // An earlier row may have stopped the simulation, so each row starts it again.
    simulation->start();
    ASSERT_TRUE(simulation->isStarted());
    EXPECT_EQ(manager->execute(c.line), 0);
    EXPECT_EQ(simulation->isStarted(), !c.stops);
    EXPECT_EQ(bus.sent, c.sent);
  }
}

TEST_F(MessageCommandsTest, AllCallAnnouncesTheComponentThenEachCharacter) {
  EXPECT_EQ(manager->execute("vrAllCall"), 0);
  // The component line goes out as plain text, the character lines below as kind and arguments,
  // hence the different pairs.
  EXPECT_EQ(bus.sent, (Sent{{"", "vrComponent avm"}}));
  scene->createCharacter("anna", "");
  scene->createCharacter("bob", "");
  bus.sent.clear();
  EXPECT_EQ(manager->execute("vrAllCall ignored words"), 0);
  EXPECT_EQ(
      bus.sent,
      (Sent{{"", "vrComponent avm"}, {"vrComponent", "avm anna"}, {"vrComponent", "avm bob"}}));
}

// The command answers -1 whether or not a pose was sent, so the log and the bus show what
// happened.
TEST_F(MessageCommandsTest, PerceptionSendsTheHeadPoseAndAnswersMinusOne) {
  const std::string kinect =
      "vrPerception kinect user 1 frame 2 skeleton 2 head 1 2 3 neck 4 5 6 gavam 0.1 0.2 0.3 ";
  // No character: the pose is logged and goes to no one.
  EXPECT_EQ(manager->execute((kinect + "0 0 0").c_str()), -1);
  EXPECT_TRUE(logged("coordinates received"));
  EXPECT_TRUE(logged("Gavam Coordinates - 0.100000 0.200000 0.300000 0.000000 0.000000 0.000000"));
  EXPECT_TRUE(bus.sent.empty());

  scene->createCharacter("anna", "");
  scene->createCharacter("bob", "");
  struct Case {
    std::string defaultCharacter;
    std::string angles;
    std::string sent;
  };
  // 1.04719755 radians are 60 degrees: cos 30 = 0.866025 goes to w and sin 30 = 0.5 to the axis of
  // that angle. With an empty defaultCharacter the pose goes to anna, otherwise to the named
  // character.
  const std::vector<Case> cases = {
      {"", "0 0 0",
       "receiver skeleton anna generic rotation skullbase 1.000000 0.000000 0.000000 0.000000"},
      {"bob", "1.04719755 0 0",
       "receiver skeleton bob generic rotation skullbase 0.866025 0.500000 0.000000 0.000000"},
      {"", "0 1.04719755 0",
       "receiver skeleton anna generic rotation skullbase 0.866025 0.000000 0.500000 0.000000"},
      {"", "0 0 1.04719755",
       "receiver skeleton anna generic rotation skullbase 0.866025 0.000000 0.000000 0.500000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angles);
    scene->setStringAttribute("defaultCharacter", c.defaultCharacter);
    bus.sent.clear();
    EXPECT_EQ(manager->execute((kinect + c.angles).c_str()), -1);
    EXPECT_EQ(bus.sent, (Sent{{"avm", c.sent}}));
  }
}

TEST_F(MessageCommandsTest, PerceptionKindsWithoutAPose) {
  struct Case {
    const char* line;
    const char* logLine;
  };
  const Case cases[] = {
      {"vrPerception gavam 1 2 3 4 5 6", "coordinates received"},
      {"vrPerception KINECT user 1 frame 2 skeleton 0", "coordinates received"},
      // A count far beyond the line ends with the line.
      {"vrPerception kinect user 1 frame 2 skeleton 2000000000 head 1 2", "coordinates received"},
      {"vrPerception wave hello", "rvc_vrPerception_func ERR: message not recognized!"},
      {"vrPerception", "rvc_vrPerception_func ERR: message not recognized!"},
  };
  // With a character present, an empty bus is due to the message and not to a lack of receivers.
  scene->createCharacter("anna", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Three rows expect the same text, so a line left from the row before would satisfy the check.
    log->lines.clear();
    EXPECT_EQ(manager->execute(c.line), -1);
    EXPECT_TRUE(logged(c.logLine));
    EXPECT_TRUE(bus.sent.empty());
  }
}

}  // namespace
