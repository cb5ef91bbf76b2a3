// A remote voice over the run's broker (started by the CTest fixture broker_start): the engine's
// bus service sends "RemoteSpeechCmd", a relay connected to the same broker as another program
// answers "RemoteSpeechReply", and the BML block speaks with the relay's lips and completes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "bml/speech_relay_peer.h"
#include "bml/speech_request.h"
#include "net/av_parlo_manager.h"
#include "net/parlo_escape.h"
#include "net/parlo_qxu.h"
#include "net/stomp_test_peer.h"
#include "support/scratch_dir.h"

namespace {

// An unreadable file leaves the port empty, which the test takes as a reason to skip.
std::string runBrokerPort() {
  std::ifstream in(AVATERA_TEST_BROKER_DIR "/broker.port");
  std::string port;
  std::getline(in, port);
  return port;
}

// Widens and narrows character by character, which suits the plain ASCII text used here.
std::string escapedNarrow(const std::string& text) {
  const std::wstring escaped = parloEscape(std::wstring(text.begin(), text.end()));
  return std::string(escaped.begin(), escaped.end());
}

class SpeechRelayBrokerTest : public BmlTest {
 protected:
  // The bus is closed and its callback removed before the base fixture takes its own objects down.
  void TearDown() override {
    qxu_close();
    qxu_set_callback(nullptr, nullptr);
    BmlTest::TearDown();
  }
  bool peerSaw(const std::string& body) const {
    for (const std::string& b : seen)
      if (b == body) return true;
    return false;
  }
  // One engine frame, then whatever reached the relay: each "RemoteSpeechCmd" is answered.
  void step(double time) {
    // The engine sends during its frame and the poll. The relay then reads until a read comes back
    // with no command, which means nothing more is waiting.
    frame(time);
    bus->poll();
    for (parlo::StompFrame f = relay.readFrame(20); !f.command.empty(); f = relay.readFrame(20)) {
      if (f.command != "MESSAGE") continue;
      const std::string body = parloUnescapeNarrow(f.body);
      seen.push_back(body);
      const std::string kind = "RemoteSpeechCmd ";
      // Other messages on the topic are recorded but not answered, so a reply cannot set off
      // another reply.
      if (body.rfind(kind, 0) != 0) continue;
      // A STOMP frame ends with a zero byte. It is added as a character, because a string literal
      // would stop short of it.
      ASSERT_TRUE(relay.write("SEND\ndestination:/topic/" + scope + "\nMARTEN_SCOPE:" + scope +
                              "\nMESSAGE_PREFIX:RemoteSpeechReply\n\nRemoteSpeechReply " +
                              escapedNarrow(peer.answer(body.substr(kind.size()))) + '\0'));
    }
  }

  // The process id keeps test runs that share a broker on separate topics.
  const std::string scope = "T" + std::to_string(::getpid()) + "_speech_relay";
  AvParloManager* bus = nullptr;  // the scene's own service
  StompTestSocket relay;
  std::vector<std::string> seen;
  ScratchDir dir{"speech_relay_broker"};
  SpeechRelayPeer peer{dir.path(), dir.path() / "relay" / "bin"};
};

TEST_F(SpeechRelayBrokerTest, ARemoteVoiceSpeaksWhatTheRelayAnswersOverTheBroker) {
  const std::string port = runBrokerPort();
  if (port.empty()) GTEST_SKIP() << "no broker for this run (package activemq missing)";
  ASSERT_TRUE(relay.connectTo(std::stoi(port)));
  ASSERT_TRUE(relay.login());
  ASSERT_TRUE(relay.write("SUBSCRIBE\nid:1\ndestination:/topic/" + scope +
                          "\nack:auto\nreceipt:r\n\n" + '\0'));
  // The receipt shows that the broker has taken the subscription. Without waiting for it, the
  // engine's first message could go out before the relay is listening.
  ASSERT_EQ(relay.readFrame().command, "RECEIPT");

  bus = busManager;
  ASSERT_NE(bus, nullptr);
  // Server, port and scope are set before enabling, so the connection is made with them.
  bus->setServer("127.0.0.1");
  bus->setPort(port);
  bus->setScope(scope);
  bus->setEnable(true);
  ASSERT_TRUE(bus->isEnable());
  scene->setParloManager(bus, busService, bus);
  recordRealizedBlocks();
  frame(10.0);

  ASSERT_EQ(run("set character anna voice remote en"), 0);
  ASSERT_EQ(run("char anna viseme plateau off"), 0);
  ASSERT_EQ(run(request("anna", "m1",
                        "<act><bml><speech id=\"sp1\" type=\"text/plain\">Hello <tm id=\"T1\"/>"
                        "world</speech><event message=\"echo word\" stroke=\"sp1:T1\"/></bml>"
                        "</act>")),
            0);
  // The request goes out over the broker; the reply comes back the same way.
  double t = 10.0;
  // Gives the exchange at most 200 frames, 2 s of scene time, and stops as soon as the block
  // starts.
  for (int i = 0; i < 200 && realizedBlocks.empty(); ++i) step(t += 0.01);
  ASSERT_TRUE(std::any_of(seen.begin(), seen.end(), [](const std::string& b) {
    // Compares the beginning only, since the rest of the file name is not fixed.
    return b.rfind("RemoteSpeechCmd speak anna 1 en ../../data/cache/audio/utt_", 0) == 0;
  }));
  ASSERT_FALSE(realizedBlocks.empty()) << "the relay's answer never started the block";

  std::shared_ptr<BML::SpeechRequest> speech;
  for (const BML::BehaviorRequestPtr& b : realizedBlocks.back())
    if (auto s = std::dynamic_pointer_cast<BML::SpeechRequest>(b)) speech = s;
  ASSERT_NE(speech, nullptr);
  std::vector<std::string> phonemes;
  // Marks are left out because they drive events such as sp1:T1, not the mouth.
  for (const SpeechRelayPeer::Event& e : peer.events)
    if (!e.mark) phonemes.push_back(e.name);
  std::vector<std::string> lips;
  for (const auto& command : speech->getCommands())
    if (command.first.rfind("char anna viseme ", 0) == 0) lips.push_back(command.first);
  ASSERT_EQ(lips.size(), phonemes.size());
  // The order must match too. The space after the phoneme keeps a short name from matching a
  // longer one that begins the same way.
  for (size_t k = 0; k < lips.size(); ++k)
    EXPECT_EQ(lips[k].rfind("char anna viseme " + phonemes[k] + " ", 0), 0u) << lips[k];

  // The sound, the word event and the block's end go out on the bus for the other programs.
  const double end = t + 12.0;
  while (t < end && !peerSaw("vrAgentBML anna m1 end complete")) step(t += 0.25);
  // By now up to 12 s of scene time have run in steps of 0.25, ending early once the block
  // reported completion.
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const std::string& b) {
    return b.rfind("PlaySound \"", 0) == 0 && b.find("\" anna") != std::string::npos;
  }));
  EXPECT_TRUE(peerSaw("echo word"));
  EXPECT_TRUE(peerSaw("vrAgentBML anna m1 end complete"));
  EXPECT_FALSE(logged("NOT RECIEVED"));
}

}  // namespace
