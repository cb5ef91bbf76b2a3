// The bus client on the run's ActiveMQ broker (started by the CTest fixture broker_start), and
// on brokers of a test's own. Each test but the first publishes on a scope of its own, since
// CTest runs tests of other processes on the same broker at the same time.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_scheduler2.h"
#include "gm/av_test_log_capture.h"
#include "net/parlo_client.h"
#include "net/parlo_qxu.h"
#include "net/stomp_transport.h"
#include "parlo_test_support.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "stomp_test_peer.h"
#include "support/scratch_dir.h"
#include "synthesis/me_ct_motion.h"

namespace {

using namespace std::string_literals;

// Returns the first line without its newline. A file that cannot be opened gives an empty string,
// which runBrokerPort and PrivateBroker::start take to mean that no broker is there.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  return text;
}

// The run's broker port, empty when the fixture started none.
std::string runBrokerPort() { return readFile(AVATERA_TEST_BROKER_DIR "/broker.port"); }

// Declares port in the calling test and, when it is empty, returns from that test through
// GTEST_SKIP, so it must stand directly in a test body and not in a helper. It expands to two
// statements, which rules it out as the body of an if without braces.
#define REQUIRE_RUN_BROKER(port)                                                             \
  const std::string port = runBrokerPort();                                                  \
  if (port.empty())                                                                          \
  GTEST_SKIP() << "no broker for this run (package activemq missing, or the test was run "   \
                  "outside CTest's broker_start)"

// The process id keeps concurrent test processes apart and the name keeps the tests of one process
// apart: process 4711 with "peer" gives T4711_peer.
std::string uniqueScope(const char* name) {
  return std::string("T") + std::to_string(::getpid()) + "_" + name;
}

// Builds a raw STOMP frame: command, headers, an empty line, the body and a closing NUL, which is
// appended as a char because it would end a C string. Only the kind is escaped, as a header value;
// the body goes out as given, so callers pass arguments already escaped.
std::string sendFrame(const std::string& scope, const std::string& kind, const std::string& body) {
  return "SEND\ndestination:/topic/" + scope + "\nMARTEN_SCOPE:" + scope + "\nMESSAGE_PREFIX:" +
         parlo::stompEscapeHeader(kind) + "\n\n" + body + '\0';
}

// Waits on the process client until count messages came (a few seconds at most).
void waitFor(ParloRecorder& recorder, size_t count) {
  // At most 100 waits of 0.05 s, so about 5 s. The count is a total and not the number of new
  // messages, and a timeout ends the loop silently, so callers check the size themselves.
  for (int i = 0; i < 100 && recorder.messages.size() < count; i++) qxu_wait(0.05);
}

class ParloBrokerTest : public testing::Test {
 protected:
  ParloBrokerTest() { recorder.install(); }
  ~ParloBrokerTest() override {
    // This body runs before the members are destroyed, so the callback is removed while the
    // recorder still exists.
    qxu_close();
    qxu_set_callback(nullptr, nullptr);
  }
  ParloRecorder recorder;
};

TEST_F(ParloBrokerTest, PeerSeesWhatTheEngineSends) {
  REQUIRE_RUN_BROKER(port);
  StompTestSocket peer;
  ASSERT_TRUE(peer.connectTo(std::stoi(port)));
  ASSERT_TRUE(peer.login());
  // A topic holds nothing for a subscriber that comes later, so the test waits for the receipt,
  // which confirms the subscription, before the engine sends anything.
  ASSERT_TRUE(peer.write("SUBSCRIBE\nid:1\ndestination:/topic/DEFAULT_SCOPE\nack:auto\n"
                         "receipt:r\n\n"s + '\0'));
  ASSERT_EQ(peer.readFrame().command, "RECEIPT");

  ASSERT_EQ(qxu_open("127.0.0.1", nullptr, port.c_str()), 0);
  EXPECT_STREQ(qxu_get_scope(), "DEFAULT_SCOPE");
  EXPECT_EQ(qxu_notify2("vrSpeak", "a b&c"), 0);
  parlo::StompFrame m = peer.readFrame();
  ASSERT_EQ(m.command, "MESSAGE");
  EXPECT_EQ(*m.header("destination"), "/topic/DEFAULT_SCOPE");
  EXPECT_EQ(m.body, "vrSpeak a+b%26c");
  ASSERT_TRUE(m.header("MARTEN_SCOPE") && m.header("MESSAGE_PREFIX"));
  EXPECT_EQ(*m.header("MARTEN_SCOPE"), "DEFAULT_SCOPE");
  EXPECT_EQ(*m.header("MESSAGE_PREFIX"), "vrSpeak");
  const std::string* persistent = m.header("persistent");
  EXPECT_TRUE(!persistent || *persistent != "true");
  // Without a content-length the broker made it a text message, which it sends without one.
  EXPECT_EQ(m.header("content-length"), nullptr);
}

TEST_F(ParloBrokerTest, PeerMessagesOfSubscribedKindsReachTheCallback) {
  REQUIRE_RUN_BROKER(port);
  const std::string scope = uniqueScope("peer");
  ASSERT_EQ(qxu_open("127.0.0.1", scope.c_str(), port.c_str()), 0);
  ASSERT_EQ(qxu_register("vrSpeak"), 0);
  // The apostrophe checks that a kind is quoted properly where it enters the subscription's
  // selector.
  ASSERT_EQ(qxu_register("it's"), 0);
  StompTestSocket peer;
  ASSERT_TRUE(peer.connectTo(std::stoi(port)));
  ASSERT_TRUE(peer.login());
  // The same topic under another scope, a kind not subscribed, then the two that count.
  std::string other = "SEND\ndestination:/topic/" + scope + "\nMARTEN_SCOPE:elsewhere\n"
                      "MESSAGE_PREFIX:vrSpeak\n\nvrSpeak lost\0"s;
  ASSERT_TRUE(peer.write(other + sendFrame(scope, "vrExpress", "vrExpress no") +
                         sendFrame(scope, "vrSpeak", "vrSpeak a+b%26c") +
                         sendFrame(scope, "it's", "it's %u4e2d+ok")));
  waitFor(recorder, 2);
  // waitFor stops at two messages, so a further pause and poll give a wrongly delivered third one
  // the chance to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  qxu_poll();
  ASSERT_EQ(recorder.messages.size(), 2u);
  EXPECT_EQ(recorder.messages[0].kind, "vrSpeak");
  EXPECT_EQ(recorder.messages[0].args, "a b&c");
  EXPECT_EQ(recorder.messages[1].kind, "it's");
  // %u4e2d is one character, whose UTF-8 form is the three bytes e4 b8 ad, and + turns back into a
  // space.
  EXPECT_EQ(recorder.messages[1].args, "\xe4\xb8\xad ok");

  // And the engine's own messages come back to it through the broker.
  ASSERT_EQ(qxu_notify2("vrSpeak", "\xc3\xa9t\xc3\xa9 100%"), 0);
  waitFor(recorder, 3);
  ASSERT_EQ(recorder.messages.size(), 3u);
  EXPECT_EQ(recorder.messages[2].args, "\xc3\xa9t\xc3\xa9 100%");
}

TEST_F(ParloBrokerTest, RefusedSelectorKeepsTheConnection) {
  REQUIRE_RUN_BROKER(port);
  parlo::StompTransport transport;
  std::string error;
  ASSERT_TRUE(transport.connect("127.0.0.1", port, "", "", error)) << error;
  struct Counter : parlo::TransportConsumer {
    void onTransportMessage(const parlo::TransportMessage&) override {}
  } consumer;
  const std::string scope = uniqueScope("selector");
  // The words after AND form no valid condition, so the broker refuses the selector. A refused
  // subscribe returns 0 and fills error; a successful one returns a positive number.
  EXPECT_EQ(transport.subscribe(scope, "MARTEN_SCOPE = 'x' AND no sense", &consumer, error), 0);
  EXPECT_NE(error.find("TopicSubscription"), std::string::npos) << error;
  EXPECT_TRUE(transport.isOpen());
  EXPECT_GT(transport.subscribe(scope, "MARTEN_SCOPE = 'x'", &consumer, error), 0) << error;
  EXPECT_FALSE(transport.hasFaults());
}

TEST_F(ParloBrokerTest, ExitingWithAnOpenClientIsClean) {
  REQUIRE_RUN_BROKER(port);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string scope = uniqueScope("exit");
  // The child exits without qxu_close, so exit handlers and static destructors run with the client
  // still open. Code 3 tells a client that is not open from a crash on the way out.
  EXPECT_EXIT(
      {
        qxu_open("127.0.0.1", scope.c_str(), port.c_str());
        qxu_register("vrSpeak");
        qxu_notify2("vrSpeak", "bye");
        std::exit(qxu_is_open() ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
}

// A broker of the test's own, for killing.
class PrivateBroker {
 public:
  explicit PrivateBroker(ScratchDir& dir) : _folder(dir.file("broker")) {}
  ~PrivateBroker() { run("stop"); }
  // The port is read back from the script's file, so port() is right also when the argument was
  // left empty.
  bool start(const std::string& port = "") {
    if (!run("start", port)) return false;
    _port = readFile(_folder + "/broker.port");
    return !_port.empty();
  }
  bool run(const std::string& command, const std::string& port = "") {
    // The folder is quoted so that spaces in its path do not split it, and the port stands
    // unquoted at the end so that an empty one adds no argument.
    std::string line =
        "bash '" AVATERA_BROKER_SCRIPT "' " + command + " '" + _folder + "' " + port + " > /dev/null";
    return std::system(line.c_str()) == 0;
  }
  pid_t pid() const { return pid_t(std::stol(readFile(_folder + "/broker.pid"))); }
  const std::string& port() const { return _port; }

 private:
  std::string _folder;
  std::string _port;
};

int countLines(const AvTestLogCapture& log, const std::string& text) {
  int n = 0;
  for (const std::string& line : log.lines) n += line.find(text) != std::string::npos;
  return n;
}

TEST_F(ParloBrokerTest, KilledBrokerLeavesTheFrameLoopRunning) {
  if (::access("/usr/share/activemq/bin/activemq.jar", R_OK) != 0 ||
      std::system("command -v java > /dev/null") != 0) {
    GTEST_SKIP() << "the packages activemq and default-jre-headless are not installed";
  }
  ScratchDir dir("parlo_fault");
  PrivateBroker broker(dir);
  ASSERT_TRUE(broker.start());

  AvScene::destroyScene();
  AvScene* scene = AvScene::getScene();
  AvAssetManager* assets = scene->getAssetManager();
  const std::string clipFile = AVATERA_TEST_DATA_DIR "/../../data/motions/wave.bvh";
  assets->loadAsset(clipFile);
  AvMotion* clip = assets->getMotion("wave");
  ASSERT_NE(clip, nullptr);
  AvCharacter* character = scene->createCharacter("actor", "default");
  character->setSkeleton(assets->createSkeleton(clipFile));
  auto* scheduler = new MeCtScheduler2;
  scheduler->stays_active(true);
  character->ct_tree_root()->addController(scheduler, MeControllerTreeRoot::kAppend);
  auto* playing = new MeCtMotion;
  ASSERT_TRUE(playing->init(clip, character));
  playing->loop(true);
  // The test runs at most 350 frames, about 11.7 s of scene time, so the 1000 s schedule cannot
  // run out and stop the arm.
  ASSERT_TRUE(scheduler->schedule(playing, 0.0, 1000.0, 0.0f, 0.0f));
  SkJoint* arm = character->getSkeleton()->search_joint("RightElbow");
  ASSERT_NE(arm, nullptr);

  ASSERT_EQ(qxu_open("127.0.0.1", "FAULT", broker.port().c_str()), 0);
  ASSERT_EQ(qxu_register("vrSpeak"), 0);
  AvTestLogCapture log;
  int frame = 0;
  auto step = [&] {
    // Scene time comes from the frame count, 1/30 s a frame, and not from the real clock, so the
    // motion advances the same on a slow machine.
    scene->getSimulationManager()->setTime(++frame / 30.0);
    scene->update();
  };
  for (int i = 0; i < 5; i++) ASSERT_EQ(qxu_notify2("vrSpeak", std::to_string(i).c_str()), 0);
  // Queued, not yet polled.
  for (int i = 0; i < 50; i++) {
    step();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // About half a second of frames has passed without a poll, so the five messages may wait in the
  // client's queue but must not have reached the callback.
  ASSERT_EQ(recorder.messages.size(), 0u);
  const pid_t brokerPid = broker.pid();
  ASSERT_EQ(::kill(brokerPid, SIGKILL), 0);
  const auto killed = std::chrono::steady_clock::now();
  double noticedMs = -1;
  int sentAfterKill = 0;

  // Frames go on; sends fail once the loss is known; no SIGPIPE ends the process.
  int failedSends = 0;
  GmQuat before = arm->quat()->value();
  bool moved = false;
  // Ends once three sends have failed and the client reports itself closed, or after 300 rounds,
  // which take at least 3 s.
  for (int i = 0; i < 300 && (failedSends < 3 || qxu_is_open()); i++) {
    step();
    qxu_poll();
    bool failed = qxu_notify2("vrSpeak", "after") != 0;
    failedSends += failed;
    if (!failed && failedSends == 0) sentAfterKill++;
    if (noticedMs < 0 && !qxu_is_open()) {
      noticedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                            killed).count();
    }
    GmQuat now = arm->quat()->value();
    // Latched, because a looping motion could pass through its starting pose again; a change in w
    // or x is enough.
    moved = moved || now.w != before.w || now.x != before.x;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // How long sends went on being accepted after the broker died (for the record).
  std::printf("loss noticed after %.1f ms; %d sends accepted in between\n", noticedMs,
              sentAfterKill);
  EXPECT_TRUE(moved);
  EXPECT_FALSE(qxu_is_open());
  EXPECT_GE(failedSends, 3);
  EXPECT_EQ(countLines(log, "connection lost"), 1);
  // The five messages queued before the kill outlive the connection, while the sends accepted
  // after it never come back.
  EXPECT_EQ(recorder.messages.size(), 5u);

  // On the same port again: a new open works, and messages flow.
  ASSERT_TRUE(broker.start(broker.port()));
  ASSERT_EQ(qxu_open("127.0.0.1", "FAULT", broker.port().c_str()), 0);
  // The kind is registered again for the new client. The recorder still holds the first five
  // messages, hence the wait for a total of six.
  ASSERT_EQ(qxu_register("vrSpeak"), 0);
  ASSERT_EQ(qxu_notify2("vrSpeak", "again"), 0);
  waitFor(recorder, 6);
  ASSERT_EQ(recorder.messages.size(), 6u);
  EXPECT_EQ(recorder.messages[5].args, "again");
  qxu_close();
  AvScene::destroyScene();
}

}  // namespace
