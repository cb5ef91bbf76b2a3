/*
 * Runs the STOMP transport over loopback sockets against a scripted broker, mostly through the
 * process-wide qxu calls. The broker answers the login and then sends fixed bytes, or stays
 * silent, or stops reading, and the tests check what the client makes of it: a log line, a failed
 * open or a closed connection. Log captures are set up before the open, and the client is then
 * polled until the awaited text shows up.
 */
#include "net/stomp_transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "gm/av_test_log_capture.h"
#include "net/parlo_client.h"
#include "net/parlo_qxu.h"
#include "parlo_test_support.h"
#include "stomp_test_peer.h"

namespace {

using namespace std::string_literals;

// Polls the process client until a log line holding text appears (a few seconds at most).
bool pollUntilLogged(AvTestLogCapture& log, const std::string& text) {
  for (int i = 0; i < 500; i++) {
    qxu_poll();
    // The whole log is searched in each round, so a line written before this call, such as during
    // a failed send, counts too.
    for (const std::string& line : log.lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(StompTransportTest, BadBrokerInputIsLoggedAtTheNextPoll) {
  std::string manyHeaders = "MESSAGE\nsubscription:1\n";
  for (int i = 0; i < 100000; i++) manyHeaders += "h" + std::to_string(i) + ":v\n";
  manyHeaders += "\nx\0"s;
  struct Case {
    std::string script;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"\x01garbage\xff\0"s, "cut short"},
      {"MESSAGE\nsubscription:1\nno colon\n\nx\0"s, "without ':'"},
      {manyHeaders, "more than 1000 headers"},
      {"WHATEVER\n\n\0"s, "unexpected STOMP WHATEVER frame"},
      {"ERROR\nmessage:quota exceeded\n\n\0"s, "broker error: quota exceeded"},
      {"MESSAGE\nsubscription:99\n\nnobody's\0MESSAGE\n\nno subscription\0"s,
       "without a subscription"},
      {"MESSAGE\nsubscription:1\ncontent-length:1000\n\nshort\0"s, "connection lost"},
  };
  for (const Case& c : cases) {
    // The last case hangs up inside its frame.
    ScriptedBroker broker(c.script, true, c.logged == "connection lost");
    AvTestLogCapture log;
    ASSERT_EQ(qxu_open("127.0.0.1", nullptr, broker.portText().c_str()), 0) << c.logged;
    EXPECT_TRUE(pollUntilLogged(log, c.logged)) << c.logged;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    for (const std::string& line : log.lines) EXPECT_EQ(line.rfind("parlo: ", 0), 0u) << line;
    qxu_close();
  }
}

TEST(StompTransportTest, ConnectGivesUpWhenTheBrokerDoesNotAnswer) {
  ScriptedBroker silent("", false);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(qxu_open("127.0.0.1", nullptr, silent.portText().c_str()), 1);
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The lower bound shows that the client waited for an answer instead of failing at once; the
  // upper one leaves room for a slow machine.
  EXPECT_GE(waited, 2.5);
  EXPECT_LT(waited, 30.0);
  EXPECT_FALSE(qxu_is_open());

  std::string error;
  parlo::StompTransport transport;
  EXPECT_FALSE(transport.connect("no-such-host.invalid", "61616", "", "", error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(transport.connect("127.0.0.1", "1", "", "", error));
  // Copied unchanged into the CONNECT frame, the line break would start a header line of its own.
  EXPECT_FALSE(transport.connect("127.0.0.1\nlogin:x", "1", "", "", error));
}

TEST(StompTransportTest, SendThatCannotBeWrittenClosesTheConnection) {
  ScriptedBroker stalled("", true, false, true);
  AvTestLogCapture log;
  ASSERT_EQ(qxu_open("127.0.0.1", nullptr, stalled.portText().c_str()), 0);
  // 10000 messages of 64 KiB are about 625 MiB, far more than the socket buffers take while the
  // broker reads nothing.
  const std::string big(1 << 16, 'x');
  int sent = 0;
  while (sent < 10000 && qxu_notify2("vrSpeak", big.c_str()) == 0) sent++;
  EXPECT_LT(sent, 10000);
  EXPECT_FALSE(qxu_is_open());
  EXPECT_EQ(qxu_notify2("vrSpeak", "x"), 1);
  EXPECT_TRUE(pollUntilLogged(log, "send timed out"));
  qxu_close();
}

TEST(StompTransportTest, SocketsNeverTakeTheStandardStreams) {
  ScriptedBroker broker("");
  // A new descriptor gets the lowest free number, so with 0 closed the next socket would land
  // there unless it is moved.
  int saved = ::dup(0);
  ::close(0);
  parlo::StompTransport transport;
  std::string error;
  bool connected = transport.connect("127.0.0.1", broker.portText(), "", "", error);
  // Descriptor 0 may since have gone to the broker's side of the connection, never to ours.
  sockaddr_in local{};
  socklen_t length = sizeof(local);
  // The accepted socket has the broker's port as its local port, while the client's end has
  // another one; that tells whose socket sits on 0.
  bool zeroIsOurs = ::getsockname(0, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
                    ntohs(local.sin_port) != broker.port();
  transport.close();
  ::dup2(saved, 0);
  ::close(saved);
  EXPECT_TRUE(connected) << error;
  EXPECT_FALSE(zeroIsOurs);
}

}  // namespace
