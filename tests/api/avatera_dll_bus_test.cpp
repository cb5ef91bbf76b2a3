// Init and the bus service on the run's ActiveMQ broker (started by the CTest fixture
// broker_start), as a host linking only libavatera.so sees them, with a raw STOMP peer as the
// other program on the bus.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "api/avatera_dll.h"
#include "host_api_test_support.h"
#include "net/av_parlo_manager.h"
#include "net/parlo_escape.h"
#include "net/parlo_qxu.h"
#include "net/parlo_test_support.h"
#include "net/stomp_test_peer.h"
#include "scene/av_scene.h"

namespace {

using namespace std::string_literals;

// A missing or empty port file gives an empty string, which the broker test takes as its sign to
// skip.
std::string runBrokerPort() {
  std::ifstream in(AVATERA_TEST_BROKER_DIR "/broker.port");
  std::string port;
  std::getline(in, port);
  return port;
}

class AvateraDllBusTest : public HostApiTest {
 protected:
  void TearDown() override {
    HostApiTest::TearDown();
    // Closed here as well, so that a test which stopped before its Shutdown leaves no open
    // connection to the next one.
    qxu_close();
  }
};

TEST_F(AvateraDllBusTest, WithoutABrokerInitGoesOnWithTheServiceDisabled) {
  ScopedEnvironment server("PARLO_SERVER", "127.0.0.1");
  // Port 1 on the loopback address is expected to have no listener, so the connection attempt
  // fails.
  ScopedEnvironment port("PARLO_PORT", "1");
  Avatera_dll engine;
  const auto start = std::chrono::steady_clock::now();
  engine.Init("", false);
  // A failed connection must not hold the host up: Init has to return within five seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  AvParloManager* parlo = AvScene::getScene()->getParloManager();
  ASSERT_NE(parlo, nullptr);
  EXPECT_FALSE(parlo->isEnable());
  EXPECT_FALSE(qxu_is_open());
  engine.Shutdown();
}

TEST_F(AvateraDllBusTest, APeerOnTheBusRunsCommandsAndReadsTheLog) {
  const std::string brokerPort = runBrokerPort();
  if (brokerPort.empty()) GTEST_SKIP() << "no broker for this run (package activemq missing)";
  // The process id keeps concurrent runs on one broker out of each other's topic.
  const std::string scope = "H" + std::to_string(::getpid()) + "_host";
  ScopedEnvironment server("PARLO_SERVER", "127.0.0.1");
  ScopedEnvironment port("PARLO_PORT", brokerPort.c_str());
  ScopedEnvironment scopeKey("PARLO_SCOPE", scope.c_str());

  StompTestSocket peer;
  ASSERT_TRUE(peer.connectTo(std::stoi(brokerPort)));
  ASSERT_TRUE(peer.login());
  // STOMP ends a frame with a NUL byte, added as a char because one inside the literal would cut
  // the string short. Waiting for the receipt makes sure the subscription stands before Init
  // announces the component, since a later subscriber would miss that message.
  ASSERT_TRUE(peer.write("SUBSCRIBE\nid:1\ndestination:/topic/" + scope +
                         "\nack:auto\nreceipt:r\n\n" + '\0'));
  ASSERT_EQ(peer.readFrame().command, "RECEIPT");

  Avatera_dll engine;
  engine.Init("", false);
  AvParloManager* parlo = AvScene::getScene()->getParloManager();
  ASSERT_NE(parlo, nullptr);
  ASSERT_TRUE(parlo->isEnable());
  kcom::Log::g_logger.AddListener(&log);

  auto sendFromPeer = [&](const std::string& kind, const std::string& args) {
    // The message kind goes into a header and also to the front of the body, where the arguments
    // follow it.
    return peer.write("SEND\ndestination:/topic/" + scope + "\nMARTEN_SCOPE:" + scope +
                      "\nMESSAGE_PREFIX:" + kind + "\n\n" + kind + " " + args + '\0');
  };
  // Frames until one whose body reads as the text, polling the engine meanwhile.
  auto peerSees = [&](const std::string& body) {
    // The count bounds the wait, so a message that does not come fails the test instead of hanging
    // it. Frames with other bodies are dropped on the way.
    for (int i = 0; i < 40; ++i) {
      parlo->poll();
      parlo::StompFrame frame = peer.readFrame(100);
      if (!frame.command.empty() && parloUnescapeNarrow(frame.body) == body) return true;
    }
    return false;
  };
  // Init announces the component; a peer's roll call is answered the same way.
  EXPECT_TRUE(peerSees("vrComponent avm"));
  ASSERT_TRUE(sendFromPeer("vrAllCall", ""));
  EXPECT_TRUE(peerSees("vrComponent avm"));

  // The + in the body stands for a space, so this runs echo with the argument hi.
  ASSERT_TRUE(sendFromPeer("avm", "echo+hi"));
  for (int i = 0; i < 100 && !log.saw("hi \n"); ++i) {
    qxu_wait(0.05);
    parlo->poll();
  }
  EXPECT_TRUE(log.saw("hi \n"));

  ASSERT_TRUE(sendFromPeer("avm", "parlolog+on"));
  for (int i = 0; i < 100 && !parlo->isEnableLogging(); ++i) {
    qxu_wait(0.05);
    parlo->poll();
  }
  ASSERT_TRUE(parlo->isEnableLogging());
  LOG("a line for the bus");
  bool seen = false;
  for (int i = 0; i < 20 && !seen; ++i) {
    parlo::StompFrame frame = peer.readFrame(500);
    // An empty command means this read brought no frame. Other frames may also come before the
    // expected line, so the loop goes on past them.
    if (frame.command.empty()) continue;
    seen = parloUnescapeNarrow(frame.body) == "avmlog a line for the bus\n";
  }
  EXPECT_TRUE(seen);
  parlo->setEnableLogging(false);
  engine.Shutdown();
}

}  // namespace
