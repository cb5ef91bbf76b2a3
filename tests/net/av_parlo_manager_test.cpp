// The scene's bus service over the in-process broker: what it subscribes, how received
// messages run as commands, the loop-back while disabled, log forwarding and the connection
// commands.
#include "net/av_parlo_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "commands/av_command_manager.h"
#include "commands/gm_arg_buffer.h"
#include "gm/av_test_log_capture.h"
#include "gm/bool_attribute.h"
#include "net/parlo_escape.h"
#include "net/parlo_fake_transport.h"
#include "net/parlo_qxu.h"
#include "parlo_test_support.h"
#include "scene/av_character.h"
#include "scene/av_remote_debugger.h"
#include "scene/av_scene.h"
#include "scene/av_service_manager.h"
#include "scene/av_simulation_manager.h"
#include "scene/hesk.h"

namespace {

// Runs the bus service against an in-process broker and watches the results in three places: the
// commands that ran, the log lines, and the bodies the broker saw published. Spies append to this
// list, which the fixture clears before each test. A message passes through publish, which waits
// for delivery, and then runs when the manager is polled; with the service disabled, a sent
// message instead runs during the next scene update. The fixture sets the environment and the
// transport before it makes the scene, and takes them down in a fixed order.
std::vector<std::string> g_ran;
// What the spies answer: 0 is success, 1 is reported as a command not found, and -1 as a failed
// one.
int g_spyResult = 0;

// Records "name args" for the spy commands below.
template <const char* Name>
int spyCommand(gmArgBuffer& args, AvCommandManager*) {
  // Each name gets its own plain function through the template argument. The rest of the arguments
  // is taken unparsed, so "a b" is recorded as "object-data a b".
  g_ran.push_back(std::string(Name) + " " + args.read_remainder_raw());
  return g_spyResult;
}
// The one subscribed kind no layer handles: the spy is its command. A spy answering 1 stands for
// a kind without a command, since every other kind has one.
constexpr char kCommApi[] = "object-data";

// "vrSpeech" and "vrBCFeedback" reach the hook of the character brad, which records them as
// the commands' own texts.
class RanHesk : public Hesk {
 public:
  bool execute(std::string character, std::string, std::string, std::string text) override {
    // For "brad 1 <bml/>" the character is "brad" and the text is "1 <bml/>", so joining them
    // gives back the command's arguments.
    g_ran.push_back("vrBCFeedback " + character + " " + text);
    return g_spyResult == 0;
  }
  bool executeSpeech(std::string, std::string a, std::string, std::string) override {
    // The space stays when the argument is empty, which is why a test expects "vrSpeech " with a
    // trailing space.
    g_ran.push_back("vrSpeech " + a);
    return true;
  }
};

struct RecordingDebugger : AvRemoteDebugger {
  void updateClient() override {}
  void sendActiveCamera() override {}
  void updateServer() override {}
  void processMessage(const std::string& kind, const std::string& text) override {
    messages.push_back(kind + " " + text);
  }
  std::vector<std::string> messages;
};

class ParloManagerTest : public testing::Test {
 protected:
  ParloManagerTest()
      : _server("PARLO_SERVER", "fakehost"),
        _port("PARLO_PORT", "7001"),
        _scope("PARLO_SCOPE", nullptr),
        broker("fakehost", "7001") {
    // Comes before the scene is made, so that no connection can be attempted through another
    // transport.
    _previous = parlo::setTransportFactory(broker.factory());
    g_ran.clear();
    g_spyResult = 0;
    AvScene::destroyScene();
    scene = AvScene::getScene();
    manager = scene->getParloManager();
    commands = scene->getCommandManager();
    scene->createCharacter("brad", "")->setHesk(&hesk);
    log = std::make_unique<AvTestLogCapture>();
    // Adds the spy to the new scene's command manager; it has to be done again for each test
    // because the scene is rebuilt.
    EXPECT_EQ(commands->insert(kCommApi, &spyCommand<kCommApi>), 0);
  }
  ~ParloManagerTest() override {
    log.reset();
    // The lookup allows for a test that has removed brad. The hook is a member of this fixture, so
    // the character lets go of it before the scene is destroyed.
    if (AvCharacter* brad = scene->getCharacter("brad")) brad->setHesk(nullptr);
    AvScene::destroyScene();
    qxu_close();
    qxu_set_callback(nullptr, nullptr);
    // Follows the scene's end and the closing of the client; the broker, being a member, is
    // destroyed only after this body, so the factory never outlives it in use.
    parlo::setTransportFactory(_previous);
  }

  void publish(const std::string& kind, const std::string& args) {
    // The body is the kind, a space and the arguments, so empty arguments leave "vrAllCall " with
    // its space.
    broker.publish("DEFAULT_SCOPE", kind + " " + args,
                   {{"MARTEN_SCOPE", "DEFAULT_SCOPE"}, {"MESSAGE_PREFIX", kind}});
    // Waits for delivery, so a following poll finds the message. On failure the assertion leaves
    // only this helper, not the calling test.
    ASSERT_TRUE(broker.drain());
  }
  void frame(double time) {
    // The time is set first, so the update runs for the new time.
    scene->getSimulationManager()->setTime(time);
    scene->update();
  }
  bool logged(const std::string& line) const {
    // Captured lines keep their newline, so it is added here, and the whole line must match.
    return std::count(log->lines.begin(), log->lines.end(), line + "\n") > 0;
  }
  std::vector<std::string> publishedBodies() const {
    std::vector<std::string> bodies;
    // Bodies travel escaped and are turned back into plain text here. The list also holds what the
    // test itself published.
    for (const auto& p : broker.published()) bodies.push_back(parloUnescapeNarrow(p.body));
    return bodies;
  }

  // Members are destroyed in reverse order, so the environment is restored only after the broker
  // is gone.
  ScopedEnvironment _server, _port, _scope;
  parlo::FakeBroker broker;
  parlo::TransportFactory _previous;
  RanHesk hesk;
  AvScene* scene = nullptr;
  AvParloManager* manager = nullptr;
  AvCommandManager* commands = nullptr;
  // Made after the scene, whose creation drops every log listener.
  std::unique_ptr<AvTestLogCapture> log;
};

TEST_F(ParloManagerTest, IsTheSceneServiceParloAndStartsDisabled) {
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(scene->getServiceManager()->getService("Parlo"), manager);
  EXPECT_EQ(scene->getMessageSender(), manager);
  EXPECT_FALSE(manager->isEnable());
  EXPECT_EQ(manager->getServer(), "fakehost");
  EXPECT_EQ(manager->getPort(), "7001");
  EXPECT_EQ(manager->getScope(), "DEFAULT_SCOPE");
  // A disabled service polls as success; -1 is kept for an enabled one that has lost its client.
  EXPECT_EQ(manager->poll(), 0);
}

TEST_F(ParloManagerTest, EnablingSubscribesEveryKindOnceAndMessagesRunAtPoll) {
  int count = 0;
  const char* const* kinds = AvParloManager::subscribedKinds(count);
  const std::vector<std::string> expected = {
      "av",         "avm",          "vrAgentBML",   "vrExpress",    "vrSpeak",
      "RemoteSpeechReply",          "PlaySound",    "StopSound",    "CommAPI",
      "object-data", "vrAllCall",   "vrKillComponent", "dvx",       "receiver",
      "avmdebugger", "vrPerception", "vrBCFeedback", "vrSpeech"};
  EXPECT_EQ(std::vector<std::string>(kinds, kinds + count), expected);

  manager->setEnable(true);
  ASSERT_TRUE(manager->isEnable());
  EXPECT_EQ(broker.subscriptionCount(), 18);
  // Enabling twice keeps the one connection and its 18 subscriptions, one for each kind in the
  // list above.
  manager->setEnable(true);
  EXPECT_EQ(broker.subscriptionCount(), 18);
  EXPECT_EQ(broker.connectionCount(), 1);

  publish("vrSpeech", "");
  publish("vrBCFeedback", "brad 1 <bml/>");
  publish("unsubscribed", "x");
  // Delivery alone runs nothing: the messages wait for poll. The unsubscribed kind does not turn
  // up afterwards either.
  EXPECT_TRUE(g_ran.empty());
  EXPECT_EQ(manager->poll(), 0);
  EXPECT_EQ(g_ran, (std::vector<std::string>{"vrSpeech ", "vrBCFeedback brad 1 <bml/>"}));

  // The engine's own roll-call answer goes out when the call is polled, not before.
  publish("vrAllCall", "");
  // Counts the test's own call as well, so index "before" is the first answer sent by the engine.
  const size_t before = publishedBodies().size();
  EXPECT_EQ(publishedBodies().back(), "vrAllCall ");
  EXPECT_EQ(manager->poll(), 0);
  // Then one line for the character brad.
  ASSERT_EQ(publishedBodies().size(), before + 2);
  EXPECT_EQ(publishedBodies()[before], "vrComponent avm");
  EXPECT_EQ(publishedBodies().back(), "vrComponent avm brad");
}

TEST_F(ParloManagerTest, UnknownAndFailingCommandsAreLogged) {
  manager->setEnable(true);
  // The command exists, but its answer of 1 makes the manager log it as not found; the -1 below
  // gives the failure line instead.
  g_spyResult = 1;
  publish(kCommApi, "a b");
  manager->poll();
  g_spyResult = -1;
  publish(kCommApi, "brad all 1");
  manager->poll();
  EXPECT_TRUE(logged("AVM ERR: command NOT FOUND: 'object-data' + 'a b'"));
  EXPECT_TRUE(logged(std::string("AVM ERR: command FAILED: '") + kCommApi + "' + 'brad all 1'"));
}

TEST_F(ParloManagerTest, UnreachableBrokerLeavesTheServiceDisabledAndTheAttributeSet) {
  // The broker answers only for fakehost:7001, so this name can't be reached.
  manager->setServer("nohost");
  auto* enable = dynamic_cast<BoolAttribute*>(manager->getAttribute("enable"));
  ASSERT_NE(enable, nullptr);
  enable->setValue(true);
  EXPECT_TRUE(logged("Could not connect to nohost:7001"));
  EXPECT_FALSE(manager->isEnable());
  // The attribute keeps the value that was asked for, while isEnable tells whether the service is
  // really on.
  EXPECT_TRUE(enable->getValue());
  EXPECT_FALSE(qxu_is_open());
  EXPECT_EQ(manager->poll(), 0);
}

TEST_F(ParloManagerTest, PollWithoutAClientFails) {
  manager->setEnable(true);
  // Closes the client without telling the manager, which still counts as enabled.
  qxu_close();
  EXPECT_EQ(manager->poll(), -1);
}

TEST_F(ParloManagerTest, DisabledSendsToCommandsRunAtTheNextFrame) {
  struct Row {
    std::string kind, args;  // empty kind: the one-text form with args as the text
    std::vector<std::string> ran;
  };
  const std::vector<Row> rows = {
      {"vrBCFeedback", "brad 7 <bml/>", {"vrBCFeedback brad 7 <bml/>"}},
      {"", "vrBCFeedback brad 8", {"vrBCFeedback brad 8"}},
      {"avmlog", "not a command", {}},
      {"", "nosuch text", {}},
      {"", "", {}},
  };
  double time = 1.0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind + "|" + row.args);
    g_ran.clear();
    // Remembered so the check below can show that the row logged nothing, not even for an unknown
    // command.
    const size_t lines = log->lines.size();
    if (row.kind.empty()) {
      EXPECT_EQ(manager->sendMessage(row.args), 0);
    } else {
      EXPECT_EQ(manager->sendMessage(row.kind, row.args), 0);
    }
    // Sending only queues the text; the command runs inside the update that follows.
    EXPECT_TRUE(g_ran.empty());
    // The time moves on with each row, 1.1, 1.2 and so on, so that every row gets a frame of its
    // own.
    frame(time += 0.1);
    EXPECT_EQ(g_ran, row.ran);
    EXPECT_EQ(log->lines.size(), lines);
  }
  EXPECT_TRUE(broker.published().empty());
}

TEST_F(ParloManagerTest, EnabledSendsGoToTheBus) {
  manager->setEnable(true);
  manager->send("vrSpeak", "brad all 1");
  scene->sendParlo("vrAllCall");
  frame(1.0);
  // While enabled nothing loops back: even after a frame no command has run here.
  EXPECT_TRUE(g_ran.empty());
  const auto bodies = publishedBodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0], "vrSpeak brad all 1");
  // rfind with position 0 tests only the start of the body, so whatever follows the kind is left
  // open.
  EXPECT_EQ(bodies[1].rfind("vrAllCall", 0), 0u);
}

TEST_F(ParloManagerTest, RemoteModeHandsMessagesToTheDebuggerOnly) {
  RecordingDebugger debugger;
  scene->setRemoteDebugger(&debugger);
  manager->setEnable(true);
  publish(kCommApi, "brad all 1");
  manager->poll();
  EXPECT_EQ(debugger.messages, (std::vector<std::string>{std::string(kCommApi) + " brad all 1"}));
  // Outside remote mode the message goes to both the debugger and the command.
  EXPECT_EQ(g_ran, (std::vector<std::string>{std::string(kCommApi) + " brad all 1"}));

  scene->setRemoteMode(true);
  publish(kCommApi, "brad all 2");
  manager->poll();
  EXPECT_EQ(debugger.messages.back(), std::string(kCommApi) + " brad all 2");
  // Still the one entry from before: in remote mode the command is not run.
  EXPECT_EQ(g_ran.size(), 1u);
  scene->setRemoteMode(false);
  // The debugger is a local, and the fixture destroys the scene after this function returns, so
  // the scene must drop it now.
  scene->setRemoteDebugger(nullptr);
}

TEST_F(ParloManagerTest, LogLinesAreForwardedWhileLoggingIsOn) {
  manager->setEnable(true);
  manager->setEnableLogging(true);
  EXPECT_TRUE(manager->isEnableLogging());
  LOG("first line");
  manager->setEnableLogging(false);
  EXPECT_FALSE(manager->isEnableLogging());
  LOG("second line");
  const auto bodies = publishedBodies();
  ASSERT_EQ(bodies.size(), 1u);
  // The forwarded body is the kind "avmlog" followed by the line with its newline.
  EXPECT_EQ(bodies[0], "avmlog first line\n");
}

TEST_F(ParloManagerTest, AFailingForwardLogsOneLineAndDoesNotLoop) {
  manager->setEnable(true);
  manager->setEnableLogging(true);
  broker.dropConnections();
  qxu_poll();  // the client learns of the loss
  const size_t before = log->lines.size();
  LOG("lost line");
  // Switched off before the checks, so that nothing logged later tries the dead connection.
  manager->setEnableLogging(false);
  // Exactly two more: the line itself and one error. The error goes through the same log, so
  // forwarding it too would fail again and add another error each time.
  ASSERT_EQ(log->lines.size(), before + 2);
  EXPECT_EQ(log->lines[before], "lost line\n");
  EXPECT_EQ(log->lines[before + 1].rfind("ERROR: rvcCBHandle::parlo_send(..): qxu_notify2 failed on message \"avmlog  lost line", 0), 0u);
}

TEST_F(ParloManagerTest, ConnectCommands) {
  EXPECT_EQ(commands->execute("parlodisconnect", ""), -1);
  EXPECT_TRUE(logged("PARLO is not connected."));

  EXPECT_EQ(commands->execute("parloconnect", "nohost"), -1);
  // A single failed connect logs this line twice, and the exact count pins that down.
  EXPECT_EQ(std::count(log->lines.begin(), log->lines.end(), "Could not connect to nohost:7001\n"), 2);
  EXPECT_FALSE(manager->isEnable());

  // One argument: that server, the environment's port and scope.
  EXPECT_EQ(commands->execute("parloconnect", "fakehost"), 0);
  EXPECT_TRUE(manager->isEnable());
  EXPECT_EQ(broker.lastServer(), "fakehost");
  EXPECT_EQ(broker.lastPort(), "7001");
  EXPECT_EQ(std::string(qxu_get_scope()), "DEFAULT_SCOPE");
  EXPECT_EQ(broker.subscriptionCount(), 18);

  EXPECT_EQ(commands->execute("parlodisconnect", ""), 0);
  EXPECT_TRUE(logged("PARLO has been disconnected."));
  EXPECT_FALSE(manager->isEnable());
  EXPECT_FALSE(qxu_is_open());
  // An earlier step already logged "PARLO is not connected.", so without clearing, the last check
  // would pass on the old line.
  log->lines.clear();
  EXPECT_EQ(commands->execute("parlodisconnect", ""), -1);
  EXPECT_TRUE(logged("PARLO is not connected."));
}

TEST_F(ParloManagerTest, LogCommand) {
  struct Row {
    const char* args;
    int result;
    const char* line;
    bool on;
  };
  // The rows run in order and each starts from the state the last one left. An empty argument only
  // reports the state, repeating a state is not an error, and "ON" is refused because the match is
  // case-sensitive.
  const Row rows[] = {
      {"", 0, "PARLO logging is off", false},
      {"off", 0, "PARLO logging is already off", false},
      {"on", 0, "PARLO logging is now on", true},
      {"on", 0, "PARLO logging is already on", true},
      {"", 0, "PARLO logging is on", true},
      {"ON", -1, "Usage: parlolog <on|off>", true},
      {"off", 0, "PARLO logging is now off", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args);
    // Clears what earlier rows logged, so the expected line must come from this row.
    log->lines.clear();
    EXPECT_EQ(commands->execute("parlolog", row.args), row.result);
    EXPECT_TRUE(logged(row.line));
    EXPECT_EQ(manager->isEnableLogging(), row.on);
  }
}

}  // namespace
