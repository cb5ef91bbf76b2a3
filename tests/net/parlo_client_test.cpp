/*
 * Tests the qxu_ calls and parlo::Client against a fake broker inside the process, so no network
 * or real broker is needed. The fixture swaps the transport factory and the environment, and a
 * test then opens, registers a kind and publishes. Messages reach the client on the broker's
 * thread, so broker.drain() has to come before qxu_poll(), which runs the callback that fills the
 * recorder. The process client, its callback and the factory are shared by the whole process, and
 * the fixture's destructor takes them down in that order. Some tests build a parlo::Client of
 * their own.
 */
#include "net/parlo_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "gm/av_test_log_capture.h"
#include "gm/kcom_utils.h"
#include "net/parlo_fake_transport.h"
#include "net/parlo_qxu.h"
#include "net/parlo_version_file.h"
#include "parlo_test_support.h"
#include "support/scratch_dir.h"

namespace {

using Properties = std::vector<std::pair<std::string, std::string>>;

Properties propertiesOf(const std::string& scope, const std::string& kind) {
  return {{"MARTEN_SCOPE", scope}, {"MESSAGE_PREFIX", kind}};
}

// A fake broker at the address the environment names, and the process client's callback.
class ParloFakeTest : public testing::Test {
 protected:
  ParloFakeTest()
      : _server("PARLO_SERVER", "fakehost"),
        _port("PARLO_PORT", "7001"),
        _scope("PARLO_SCOPE", nullptr),
        _user("PARLO_USER", nullptr),
        _password("PARLO_PASSWORD", nullptr),
        broker("fakehost", "7001") {
    _previous = parlo::setTransportFactory(broker.factory());
    recorder.install();
  }
  ~ParloFakeTest() override {
    // The client has to go first, while the fake broker and the recorder it may still call exist;
    // both are members and are destroyed after this body.
    qxu_close();
    qxu_set_callback(nullptr, nullptr);
    parlo::setTransportFactory(_previous);
  }

  // Sends the text as it is, without escaping, so args must already be in wire form. The scope
  // serves both as the topic and as a property.
  void publish(const std::string& kind, const std::string& args,
               const std::string& scope = "DEFAULT_SCOPE") {
    broker.publish(scope, kind + " " + args, propertiesOf(scope, kind));
  }
  // Everything published so far, delivered.
  void deliver() {
    // A failed ASSERT_TRUE returns from deliver only and skips the poll; the test that called it
    // goes on.
    ASSERT_TRUE(broker.drain());
    qxu_poll();
  }
  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    for (const auto& m : recorder.messages) out.push_back(m.kind);
    return out;
  }

  ScopedEnvironment _server, _port, _scope, _user, _password;
  parlo::FakeBroker broker;
  ParloRecorder recorder;
  parlo::TransportFactory _previous;
};

TEST_F(ParloFakeTest, OneSubscriptionPerKind) {
  ASSERT_EQ(qxu_open(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(qxu_register("vrSpeak"), 0);
  // A second registration of the same kind succeeds but adds no subscription, and it is not
  // counted: one unregister below removes the kind and the next one fails.
  EXPECT_EQ(qxu_register("vrSpeak"), 0);
  EXPECT_EQ(broker.subscriptionCount(), 1);
  publish("vrSpeak", "hello");
  deliver();
  EXPECT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(qxu_unregister("vrSpeak"), 0);
  EXPECT_EQ(broker.subscriptionCount(), 0);
  EXPECT_EQ(qxu_unregister("vrSpeak"), 1);
}

TEST_F(ParloFakeTest, AllKindsDeliverEachMessageOnce) {
  ASSERT_EQ(qxu_open(nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(qxu_register("vrSpeak"), 0);
  // vrSpeak now matches both registrations, yet its message may reach the callback only once. The
  // message published under another scope must not arrive at all.
  ASSERT_EQ(qxu_register("*"), 0);
  publish("vrSpeak", "one");
  publish("other", "two");
  publish("vrSpeak", "elsewhere", "ANOTHER_SCOPE");
  deliver();
  EXPECT_EQ(kinds(), (std::vector<std::string>{"vrSpeak", "other"}));

  recorder.messages.clear();
  // Giving up * must leave the earlier registration of vrSpeak working, so of the next two
  // messages only "three" arrives.
  ASSERT_EQ(qxu_unregister("*"), 0);
  publish("vrSpeak", "three");
  publish("other", "four");
  deliver();
  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(recorder.messages[0].args, "three");
}

TEST_F(ParloFakeTest, SendsKindAndEscapedArguments) {
  ASSERT_EQ(qxu_open(nullptr, "MY_SCOPE", nullptr), 0);
  EXPECT_EQ(qxu_notify2("vrSpeak", "a b&c"), 0);
  // qxu_notify1 takes kind and arguments in one string and splits at the first space, so the two
  // later spaces belong to the arguments and become ++. Without arguments, as in the next call,
  // the separating space is still sent.
  EXPECT_EQ(qxu_notify1("vrExpress x  y"), 0);
  EXPECT_EQ(qxu_notify1("vrAllCall"), 0);
  auto sent = broker.published();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].topic, "MY_SCOPE");
  EXPECT_EQ(sent[0].body, "vrSpeak a+b%26c");
  EXPECT_EQ(sent[0].properties, propertiesOf("MY_SCOPE", "vrSpeak"));
  EXPECT_EQ(sent[1].body, "vrExpress x++y");
  EXPECT_EQ(sent[2].body, "vrAllCall ");
}

TEST_F(ParloFakeTest, ReceivedTextsSplitIntoKindAndArguments) {
  ASSERT_EQ(qxu_open(nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(qxu_register("*"), 0);
  // A text without a space is all kind, with empty arguments, so a sender may leave out the space
  // that this client writes.
  broker.publish("DEFAULT_SCOPE", "vrAllCall", propertiesOf("DEFAULT_SCOPE", "vrAllCall"));
  broker.publish("DEFAULT_SCOPE", "vrSpeak a+b%26c+%c3%a9",
                 propertiesOf("DEFAULT_SCOPE", "vrSpeak"));
  deliver();
  ASSERT_EQ(recorder.messages.size(), 2u);
  EXPECT_EQ(recorder.messages[0].kind, "vrAllCall");
  EXPECT_EQ(recorder.messages[0].args, "");
  EXPECT_EQ(recorder.messages[1].kind, "vrSpeak");
  EXPECT_EQ(recorder.messages[1].args, "a b&c \xc3\xa9");
}

// Which slot delivers follows the flags the last setter left.
struct SlotRecord {
  int slot = 0;
  std::string kind, args;
  std::map<std::string, std::string> properties;
  std::map<std::wstring, std::wstring> wideProperties;
};
// Global because the callbacks below are lambdas without captures, which alone convert to plain
// function pointers. Slot 0 means that none of them ran.
SlotRecord g_slot;

TEST_F(ParloFakeTest, CallbackSlotsFollowTheirFlags) {
  auto narrow = [](const char* k, const char* a, void*) { g_slot = {1, k, a, {}, {}}; };
  auto wide = [](const wchar_t* k, const wchar_t* a, void*) {
    g_slot = {2, kcom::ToString(k), kcom::ToString(a), {}, {}};
  };
  auto props = [](const char* k, const char* a, const std::map<std::string, std::string>& p,
                  void*) { g_slot = {3, k, a, p, {}}; };
  auto wprops = [](const wchar_t* k, const wchar_t* a,
                   const std::map<std::wstring, std::wstring>& p,
                   void*) { g_slot = {4, kcom::ToString(k), kcom::ToString(a), {}, p}; };
  ASSERT_EQ(qxu_open(nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(qxu_register("vrSpeak"), 0);
  Properties properties = propertiesOf("DEFAULT_SCOPE", "vrSpeak");
  properties.push_back({"extra", "x+%e4%b8%ad"});
  const std::vector<std::function<void()>> setters = {
      [&] { qxu_set_callback(narrow, nullptr); },
      [&] { qxu_set_callback_w(wide, nullptr); },
      [&] { qxu_set_callback_props(props, nullptr); },
      [&] { EXPECT_TRUE(qxu_set_callback_wprops(wprops, nullptr)); },
  };
  for (int slot = 1; slot <= 4; slot++) {
    // Cleared so that a slot that fails to deliver cannot pass on the record of the one before it.
    g_slot = SlotRecord();
    setters[slot - 1]();
    broker.publish("DEFAULT_SCOPE", "vrSpeak b+%u4e2d", properties);
    deliver();
    EXPECT_EQ(g_slot.slot, slot);
    EXPECT_EQ(g_slot.kind, "vrSpeak");
    EXPECT_EQ(g_slot.args, "b \xe4\xb8\xad");
  }
  // The map holds the kind as a key with the decoded arguments as its value, and the extra
  // property decoded; MARTEN_SCOPE and MESSAGE_PREFIX are left out.
  EXPECT_EQ(g_slot.wideProperties, (std::map<std::wstring, std::wstring>{
                                       {L"vrSpeak", L"b \u4e2d"}, {L"extra", L"x \u4e2d"}}));
  setters[2]();
  deliver();
  broker.publish("DEFAULT_SCOPE", "vrSpeak b", properties);
  deliver();
  EXPECT_EQ(g_slot.properties, (std::map<std::string, std::string>{
                                   {"vrSpeak", "b"}, {"extra", "x \xe4\xb8\xad"}}));
  // An empty slot drops the message.
  qxu_set_callback(nullptr, nullptr);
  g_slot = SlotRecord();
  publish("vrSpeak", "c");
  deliver();
  EXPECT_EQ(g_slot.slot, 0);
}

TEST_F(ParloFakeTest, WithoutClientEveryCallReportsFailure) {
  EXPECT_FALSE(qxu_is_open());
  // These calls return 0 for success and 1 for failure; qxu_close succeeds even with nothing to
  // close.
  EXPECT_EQ(qxu_notify2("vrSpeak", "x"), 1);
  EXPECT_EQ(qxu_notify1("vrSpeak x"), 1);
  EXPECT_EQ(qxu_register("vrSpeak"), 1);
  EXPECT_EQ(qxu_unregister("vrSpeak"), 1);
  EXPECT_EQ(qxu_poll(), 1);
  EXPECT_EQ(qxu_wait(0.0), 1);
  EXPECT_EQ(qxu_send_version("a", "b", "c", nullptr), 1);
  EXPECT_TRUE(broker.published().empty());
  EXPECT_EQ(qxu_close(), 0);
}

TEST_F(ParloFakeTest, OpeningTakesTheEnvironmentWhereArgumentsAreMissing) {
  // A port without a server is ignored.
  ASSERT_EQ(qxu_open(nullptr, nullptr, "9999"), 0);
  EXPECT_EQ(broker.lastServer(), "fakehost");
  EXPECT_EQ(broker.lastPort(), "7001");
  EXPECT_STREQ(qxu_get_port(), "7001");
  // A server without a port keeps the environment's port.
  ASSERT_EQ(qxu_open("fakehost", "", ""), 0);
  EXPECT_EQ(broker.lastPort(), "7001");
  EXPECT_EQ(broker.connectionCount(), 1);  // the first client was closed

  // A failed open leaves no client, and the getters the values it tried.
  EXPECT_EQ(qxu_open("elsewhere", "S2", "1"), 1);
  EXPECT_FALSE(qxu_is_open());
  EXPECT_STREQ(qxu_get_server(), "elsewhere");
  EXPECT_STREQ(qxu_get_port(), "1");
  EXPECT_STREQ(qxu_get_scope(), "S2");
  EXPECT_EQ(parlo::Client::libraryUseCount(), 0);
}

TEST_F(ParloFakeTest, DeliversOnlyInPollOnThePollingThread) {
  ASSERT_EQ(qxu_open(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(parlo::Client::libraryUseCount(), 1);
  ASSERT_EQ(qxu_register("vrSpeak"), 0);
  publish("vrSpeak", "1");
  ASSERT_TRUE(broker.drain());
  EXPECT_TRUE(recorder.messages.empty());
  std::thread::id poller;
  std::thread([&] {
    // Written on the other thread and read only after join, so no lock is needed.
    poller = std::this_thread::get_id();
    qxu_poll();
  }).join();
  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(recorder.messages[0].thread, poller);
  publish("vrSpeak", "2");
  deliver();
  ASSERT_EQ(recorder.messages.size(), 2u);
  EXPECT_EQ(recorder.messages[1].thread, std::this_thread::get_id());
  qxu_close();
  EXPECT_EQ(parlo::Client::libraryUseCount(), 0);
}

TEST_F(ParloFakeTest, WaitLastsItsTimeUnlessAMessageArrives) {
  ASSERT_EQ(qxu_open(nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(qxu_register("vrSpeak"), 0);
  // A message queued before the wait does not end it early.
  publish("vrSpeak", "early");
  ASSERT_TRUE(broker.drain());
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(qxu_wait(0.2), 0);
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(waited, 0.2);
  EXPECT_EQ(recorder.messages.size(), 1u);

  std::thread peer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    publish("vrSpeak", "late");
  });
  start = std::chrono::steady_clock::now();
  // The peer publishes after about 50 ms. The wait may take 20 s, so staying below 10 s shows that
  // the message ended it and still leaves a slow machine ample room.
  qxu_wait(20.0);
  waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Joined before the next ASSERT, because returning from the test with a joinable std::thread
  // would end the process.
  peer.join();
  EXPECT_LT(waited, 10.0);
  ASSERT_EQ(recorder.messages.size(), 2u);
  EXPECT_EQ(recorder.messages[1].args, "late");
}

TEST_F(ParloFakeTest, QuotesAndNulCannotChangeWhatIsSelectedOrSent) {
  ASSERT_EQ(qxu_open(nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(qxu_register("it's"), 0);
  // Without doubling the quote would end the literal early and the fake broker, like a real
  // one, would refuse the selector.
  publish("it's", "fine");
  publish("it", "no");
  deliver();
  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(recorder.messages[0].kind, "it's");

  const size_t published = broker.published().size();
  parlo::Client client;
  ASSERT_TRUE(client.connect());
  // The length 8 is given because the constructor would otherwise stop at the NUL and keep just
  // "vr".
  const std::string withNul("vr\0Speak", 8);
  EXPECT_FALSE(client.send(withNul, "x"));
  EXPECT_FALSE(client.subscribe(withNul));
  client.setScope(withNul);
  // The bad scope must make the connect fail, and the refused calls may add neither a message nor
  // a subscription: the one still counted below belongs to the process client's "it's".
  EXPECT_FALSE(client.connect());
  EXPECT_EQ(broker.published().size(), published);
  EXPECT_EQ(broker.subscriptionCount(), 1);
}

TEST_F(ParloFakeTest, LostConnectionIsReportedOnceAndQueuedMessagesStay) {
  AvTestLogCapture log;
  ASSERT_EQ(qxu_open(nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(qxu_register("vrSpeak"), 0);
  publish("vrSpeak", "1");
  publish("vrSpeak", "2");
  // Both messages have to be in the client's queue before the connection drops, since the test
  // expects the polls after the loss to deliver them.
  ASSERT_TRUE(broker.drain());
  broker.dropConnections();
  EXPECT_FALSE(qxu_is_open());
  EXPECT_EQ(qxu_notify2("vrSpeak", "x"), 1);
  EXPECT_TRUE(log.lines.empty());  // the log is the host's: the loss shows at its next poll
  qxu_poll();
  qxu_poll();
  EXPECT_EQ(log.lines, (std::vector<std::string>{"parlo: connection lost\n"}));
  EXPECT_EQ(recorder.messages.size(), 2u);
  // Reconnecting works as a first open does.
  ASSERT_EQ(qxu_open(nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(qxu_register("vrSpeak"), 0);
  publish("vrSpeak", "3");
  deliver();
  EXPECT_EQ(recorder.messages.size(), 3u);
}

// Closes the process client from inside the callback that the first message reaches.
void closeOnFirst(const char*, const char*, void* count) {
  if ((*static_cast<int*>(count))++ == 0) qxu_close();
}

TEST_F(ParloFakeTest, CallbackMayCloseTheClientItIsCalledFrom) {
  int count = 0;
  ASSERT_EQ(qxu_open(nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(qxu_register("vrSpeak"), 0);
  qxu_set_callback(&closeOnFirst, &count);
  // All three are queued before the poll, so the close in the first callback has to discard the
  // other two, and the poll still running must cope with its client being closed.
  for (int i = 0; i < 3; i++) publish("vrSpeak", std::to_string(i));
  deliver();
  EXPECT_EQ(count, 1);
  EXPECT_FALSE(qxu_is_open());
  EXPECT_EQ(parlo::Client::libraryUseCount(), 0);
}

TEST_F(ParloFakeTest, FullQueueDropsAndCountsNewMessages) {
  AvTestLogCapture log;
  parlo::Client client;
  struct Counter : parlo::Listener {
    int count = 0;
    void onMessage(const parlo::Message&) override { count++; }
  } counter;
  client.setListener(&counter);
  client.setQueuedDelivery();
  ASSERT_TRUE(client.connect());
  ASSERT_TRUE(client.subscribe("k"));
  // The queue holds 100000 messages. Nothing is polled while publishing, so the last 25 find it
  // full, are dropped and are reported in a single log line.
  const int sent = 100000 + 25;
  for (int i = 0; i < sent; i++) {
    broker.publish("DEFAULT_SCOPE", "k", propertiesOf("DEFAULT_SCOPE", "k"));
  }
  ASSERT_TRUE(broker.drain());
  client.poll();
  EXPECT_EQ(counter.count, 100000);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("25 messages were dropped"), std::string::npos) << log.lines[0];
}

TEST_F(ParloFakeTest, ImmediateDeliveryRunsOnTheBrokerThread) {
  parlo::Client client;
  struct Recorder : parlo::Listener {
    // Raised last in onMessage and read first by the test, so the atomic also makes thread and
    // text visible to the test's thread.
    std::atomic<int> count{0};
    std::thread::id thread;
    void onMessage(const parlo::Message& m) override {
      thread = std::this_thread::get_id();
      text = m.text;
      count++;
    }
    std::string text;
  } listener;
  client.setListener(&listener);
  // Without a call to setQueuedDelivery the client hands messages straight to the listener, so
  // this test needs no poll.
  ASSERT_TRUE(client.connect());
  ASSERT_TRUE(client.subscribe("k"));
  broker.publish("DEFAULT_SCOPE", "k a+b", propertiesOf("DEFAULT_SCOPE", "k"));
  ASSERT_TRUE(broker.drain());
  EXPECT_EQ(listener.count.load(), 1);
  EXPECT_NE(listener.thread, std::this_thread::get_id());
  EXPECT_EQ(listener.text, "k a b");
}

TEST_F(ParloFakeTest, UnfilteredSubscriptionsTakeTheWholeTopic) {
  ASSERT_EQ(qxu_open(nullptr, nullptr, nullptr), 0);
  // Set before the registration, so that the subscription takes messages of every kind. The one
  // below has no properties at all, and its kind is simply the first word of its text.
  qxu_set_unfiltered(true);
  ASSERT_EQ(qxu_register("vrSpeak"), 0);
  broker.publish("DEFAULT_SCOPE", "anything goes", {});
  deliver();
  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(recorder.messages[0].kind, "anything");
}

TEST_F(ParloFakeTest, LoginComesFromTheEnvironmentAndIsNeverLogged) {
  ScopedEnvironment user("PARLO_USER", "avatera");
  ScopedEnvironment password("PARLO_PASSWORD", "s3cret-word");
  AvTestLogCapture log;
  ASSERT_EQ(qxu_open(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(broker.lastLogin(), "avatera");
  // A lost connection, a close and a failed open are run before the log is searched. The search
  // uses just the start of the password, so a cut-off copy would be found as well.
  broker.dropConnections();
  qxu_poll();
  qxu_close();
  EXPECT_EQ(qxu_open("nohost", nullptr, nullptr), 1);
  for (const std::string& line : log.lines) EXPECT_EQ(line.find("s3cret"), std::string::npos);
}

TEST_F(ParloFakeTest, VersionReportReadsItsFile) {
  ScratchDir dir("parlo_version");
  {
    std::ofstream file(dir.file("version.ini"));
    // The reader has to skip the comment and the version of another section, and to trim the
    // spaces around section name, key and value, which gives 3.1.4.
    file << "; made by the build\n[other]\nversion=9\n[ Version ]\n  version = 3.1.4 \n";
  }
  ASSERT_EQ(qxu_open(nullptr, nullptr, nullptr), 0);
  // The null argument is sent as an empty one, hence the ++ in the body.
  EXPECT_EQ(qxu_send_version("avatera", nullptr, "c", dir.file("version.ini").c_str()), 0);
  // A missing file does not fail the call; the version goes out as 0.
  EXPECT_EQ(qxu_send_version("a", "b", "c", dir.file("missing.ini").c_str()), 0);
  EXPECT_EQ(qxu_send_version("a", "b", "c", nullptr), 0);
  auto sent = broker.published();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].body, "vrVersion avatera++c+3.1.4");
  EXPECT_EQ(sent[1].body, "vrVersion a+b+c+0");
  const std::string beside = parlo::defaultVersionFile();
  EXPECT_EQ(beside.substr(beside.rfind('/')), "/version.ini");
}

}  // namespace
