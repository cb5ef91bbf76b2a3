// The world-state protocol: two managers, a consumer and a provider, exchange "dvx" messages
// over the in-process broker, with a clock the test moves by hand; single managers are checked
// against a recording sender.
#include "net/dvx_impl.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include "gm/av_test_log_capture.h"
#include "dvx_test_support.h"
#include "net/parlo_escape.h"
#include "net/parlo_fake_transport.h"
#include "net/parlo_qxu.h"
#include "net/parlo_transport.h"

namespace {

// What the consumer callbacks heard, one line each.
struct Heard {
  // Both kinds of callback write here, so one list shows the order in which values and errors
  // came. Only onError also fills codes, for tests that don't care about the text.
  std::vector<std::string> lines;
  std::vector<int> codes;
};

void onError(const std::string& id, const std::string& attribute, int code,
             const std::string& text, void* user) {
  auto* heard = static_cast<Heard*>(user);
  heard->lines.push_back("error " + id + " " + attribute + " " + std::to_string(code) + " [" +
                         text + "]");
  heard->codes.push_back(code);
}
void onInt(const std::string& id, const std::string& attribute, const int* value, void* user,
           const std::string& process) {
  static_cast<Heard*>(user)->lines.push_back("int " + id + " " + attribute + " " +
                                             std::to_string(*value) + " from " + process);
}
void onDouble(const std::string& id, const std::string& attribute, const double* value,
              void* user, const std::string& process) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", *value);
  static_cast<Heard*>(user)->lines.push_back("double " + id + " " + attribute + " " + text +
                                             " from " + process);
}
void onString(const std::string& id, const std::string& attribute, const std::string* value,
              void* user, const std::string& process) {
  static_cast<Heard*>(user)->lines.push_back("string " + id + " " + attribute + " [" + *value +
                                             "] from " + process);
}
// Serves three- and four-dimensional requests alike, which is why the dimension is part of the
// line.
void onVector(const std::string& id, const std::string& attribute, const DVX::Vector* value,
              void* user, const std::string& process) {
  static_cast<Heard*>(user)->lines.push_back("vector " + id + " " + attribute + " " +
                                             std::to_string(value->dimension) + " " +
                                             value->toString() + " from " + process);
}
void onRaycast(const DVX::Vector& origin, const DVX::Vector& direction, const std::string* answer,
               void* user, const std::string& process) {
  static_cast<Heard*>(user)->lines.push_back("raycast " + origin.toString() + " " +
                                             direction.toString() + " " + *answer + " from " +
                                             process);
}

// Provider values; the user data counts the calls.
struct Source {
  int calls = 0;
  int value = 7;
  // Counted down by provideInt: with 1, the first call fails and the second returns value. Failed
  // calls still count in calls.
  int failFirst = 0;  // calls that answer with an error
};
std::optional<DVX::Error> provideInt(const std::string&, const std::string&, int* value,
                                     void* user) {
  auto* source = static_cast<Source*>(user);
  ++source->calls;
  if (source->failFirst > 0) {
    --source->failFirst;
    return DVX::Error(DVX::MISMATCH_ID, "no such object");
  }
  *value = source->value;
  return std::nullopt;
}
std::optional<DVX::Error> provideDouble(const std::string&, const std::string&, double* value,
                                        void*) {
  *value = 0.25;
  return std::nullopt;
}
// The double blank shows what happens to spacing on the way: the text is split into tokens and put
// together again, so the consumer hears "hello big world " instead.
std::optional<DVX::Error> provideString(const std::string&, const std::string&,
                                        std::string* value, void*) {
  *value = "hello  big world";
  return std::nullopt;
}
std::optional<DVX::Error> provideVector3(const std::string&, const std::string&,
                                         DVX::Vector* value, void*) {
  *value = DVX::Vector(1, 2.5, -3);
  return std::nullopt;
}
std::optional<DVX::Error> provideVector4(const std::string&, const std::string&,
                                         DVX::Vector* value, void*) {
  *value = DVX::Vector(0, 0, 0, 1);
  return std::nullopt;
}
// The answer depends on the sign of origin.x, so two raycasts in flight together can be told apart
// by what comes back.
std::optional<DVX::Error> provideRaycast(const DVX::Vector& origin, const DVX::Vector&,
                                         std::string* answer, void*) {
  *answer = origin.x > 0 ? "wall" : "floor";
  return std::nullopt;
}

// Stands in for the bus and reports success with 0. The kind is put in front of the text, so each
// recorded line starts with "dvx ".
int recordSend(const char* kind, const char* text, void* user) {
  static_cast<std::vector<std::string>*>(user)->push_back(std::string(kind) + " " + text);
  return 0;
}

// The messages one manager sent, in order.
class Recorded {
 public:
  // The manager keeps working with the address of sent, so a Recorded must stay where it was built
  // and must not be copied in place of the original.
  explicit Recorded(DVX::DVX_Impl& manager) { manager.setSender(&recordSend, &sent); }
  std::vector<std::string> sent;
};

class DvxClockTest : public testing::Test {
 protected:
  // A member of the base class, so it exists before the managers of the derived fixtures are built
  // and is still there when they are destroyed.
  ManualMsClock clock{1000000};
};

// A consumer and a provider on one bus client: every "dvx" message reaches both, as it
// reaches every process on the bus.
class DvxExchangeTest : public DvxClockTest {
 protected:
  DvxExchangeTest() : broker("dvxhost", "7002") {
    // The factory has to be in place before qxu_open, so that the connection goes to the fake
    // broker. Host and port are the ones the broker was built with.
    _previous = parlo::setTransportFactory(broker.factory());
    EXPECT_EQ(qxu_open("dvxhost", "DVX", "7002"), 0);
    EXPECT_EQ(qxu_register("dvx"), 0);
    qxu_set_callback(&DvxExchangeTest::deliver, this);
    consumer.init("consumer");
    provider.init("provider");
  }
  // Closes the connection before taking away the callback and the factory it was opened with.
  // Restoring the previous factory keeps the fake broker, which dies with this fixture, out of
  // later tests.
  ~DvxExchangeTest() override {
    qxu_close();
    qxu_set_callback(nullptr, nullptr);
    parlo::setTransportFactory(_previous);
  }
  // Nothing is filtered by sender, so each manager also gets back the messages it sent itself, and
  // has to leave alone those that are not for it.
  static void deliver(const char* kind, const char* args, void* self) {
    auto* test = static_cast<DvxExchangeTest*>(self);
    if (std::string(kind) != "dvx") return;
    test->consumer.processMessage(args);
    test->provider.processMessage(args);
  }
  // Delivers everything in flight, including what the handling sends.
  void pump() {
    // Handling a message can publish another, so rounds go on until one adds nothing to the
    // published list. The limit of ten keeps two managers that go on answering each other from
    // looping forever. A failed ASSERT leaves only pump, not the calling test.
    for (int i = 0; i < 10; i++) {
      const size_t before = broker.published().size();
      ASSERT_TRUE(broker.drain());
      qxu_poll();
      if (broker.published().size() == before) return;
    }
  }
  // Moves the clock and runs both managers' updates, then delivers what they sent.
  void step(int ms) {
    // The provider goes first and its answers are delivered before the consumer updates, so an
    // answer due at this moment arrives before the consumer looks for timeouts. The second pump
    // carries what that update sends, such as unsubscribe messages.
    clock.ms += ms;
    provider.broadcastUpdate();
    pump();
    consumer.broadcastUpdate();
    pump();
  }
  // Bodies are escaped on the wire; they are unescaped here so that tests can compare plain
  // protocol text.
  std::vector<std::string> bodies() const {
    std::vector<std::string> out;
    for (const auto& p : broker.published()) out.push_back(parloUnescapeNarrow(p.body));
    return out;
  }
  size_t countAnswers(const std::string& prefix) const {
    size_t n = 0;
    // rfind with position 0 can match only at the start, so this is a prefix test; the bool adds 0
    // or 1.
    for (const std::string& body : bodies()) n += body.rfind(prefix, 0) == 0;
    return n;
  }

  parlo::FakeBroker broker;
  DVX::DVX_Impl consumer, provider;
  Heard heard;

 private:
  parlo::TransportFactory _previous;
};

TEST_F(DvxExchangeTest, QueriesOfEveryTypeAreAnsweredWithTheProvidersName) {
  Source health;
  provider.registerIntAttribute("brad", "health", &provideInt, &health);
  provider.registerDoubleAttribute("brad", "speed", &provideDouble, nullptr);
  provider.registerStringAttribute("brad", "name", &provideString, nullptr);
  provider.registerVector3Attribute("brad", "position", &provideVector3, nullptr);
  provider.registerVector4Attribute("brad", "rotation", &provideVector4, nullptr);
  provider.registerRaycast(&provideRaycast, nullptr);

  consumer.queryIntAttribute("brad", "health", &onError, &onInt, &heard);
  consumer.queryDoubleAttribute("brad", "speed", &onError, &onDouble, &heard);
  consumer.queryStringAttribute("brad", "name", &onError, &onString, &heard);
  consumer.queryVector3Attribute("brad", "position", &onError, &onVector, &heard);
  consumer.queryVector4Attribute("brad", "rotation", &onError, &onVector, &heard);
  consumer.queryRaycast(DVX::Vector(1, 0, 0), DVX::Vector(0, 0, 1), &onError, &onRaycast, &heard);
  consumer.queryRaycast(DVX::Vector(-1, 0, 0), DVX::Vector(0, 0, 1), &onError, &onRaycast,
                        &heard);
  pump();
  // Arriving queries are only queued: five attributes and two raycasts make 7 entries. The
  // provider functions run at the next broadcastUpdate, which step makes.
  EXPECT_EQ(provider.providerEntryCount(), 7u);
  step(10);

  const std::vector<std::string> expected = {
      "int brad health 7 from provider",
      "double brad speed 0.250 from provider",
      // Every token of a string value, each followed by one blank.
      "string brad name [hello big world ] from provider",
      "vector brad position 3 1.000000,2.500000,-3.000000 from provider",
      "vector brad rotation 4 0.000000,0.000000,0.000000,1.000000 from provider",
      "raycast 1.000000,0.000000,0.000000 0.000000,0.000000,1.000000 wall from provider",
      "raycast -1.000000,0.000000,0.000000 0.000000,0.000000,1.000000 floor from provider"};
  // The whole list is compared, so the answers must also come in the order of the queries.
  EXPECT_EQ(heard.lines, expected);
  // A query is good for one answer, after which both sides forget it.
  EXPECT_EQ(consumer.consumerRequestCount(), 0u);
  EXPECT_EQ(provider.providerEntryCount(), 0u);
  // An answer names the answering process, the object and the attribute, then "update" and the
  // value. An error has its name where "update" stands.
  EXPECT_EQ(countAnswers("dvx answer-attribute-value provider brad health update 7"), 1u);
  EXPECT_EQ(countAnswers("dvx answer-raycast provider 1.000000,0.000000,0.000000 "
                         "0.000000,0.000000,1.000000 update wall"),
            1u);
  EXPECT_EQ(health.calls, 1);
}

TEST_F(DvxExchangeTest, TheFastestSubscriptionServesTheSlowerOnes) {
  Source health;
  provider.registerIntAttribute("brad", "health", &provideInt, &health);
  Heard slow, fast;
  consumer.subscribeIntAttribute("brad", "health", 100, &onError, &onInt, &slow);
  consumer.subscribeIntAttribute("brad", "health", 50, &onError, &onInt, &fast);
  pump();
  ASSERT_EQ(provider.providerEntryCount(), 2u);
  step(0);  // both due at once: one answer
  EXPECT_EQ(health.calls, 1);
  // 100 steps of 10 ms are 1000 ms, and 1000 / 50 gives 20 more calls. With the one at step(0)
  // that makes 21.
  for (int i = 0; i < 100; i++) step(10);  // one second
  // Every 50 ms, and the 100 ms entry never on its own.
  EXPECT_EQ(health.calls, 21);
  EXPECT_EQ(countAnswers("dvx answer-attribute-value"), 21u);
  // Each answer reaches both subscriptions.
  EXPECT_EQ(slow.lines.size(), 21u);
  EXPECT_EQ(fast.lines.size(), 21u);

  // The interval is part of what identifies a subscription, so only the 50 ms one ends and the 100
  // ms one stays.
  EXPECT_EQ(consumer.unsubscribeAttribute("brad", "health", 50), 0);
  pump();
  EXPECT_EQ(provider.providerEntryCount(), 1u);
  // 200 ms at the slower rate add two calls, 21 + 2 = 23. The 100 ms entry counts from the last
  // shared answer, so it does not fire at once when it is left alone.
  for (int i = 0; i < 20; i++) step(10);
  EXPECT_EQ(health.calls, 23);  // now every 100 ms
  EXPECT_EQ(consumer.consumerRequestCount(), 1u);
}

TEST_F(DvxExchangeTest, UnansweredRequestsTimeOutAfterFiveSeconds) {
  // Nobody provides these.
  consumer.queryIntAttribute("nobody", "health", &onError, &onInt, &heard);
  consumer.subscribeStringAttribute("nobody", "mood", 50, &onError, &onString, &heard);
  consumer.queryRaycast(DVX::Vector(1, 2, 3), DVX::Vector(0, 1, 0), &onError, &onRaycast, &heard);
  pump();
  // The limit is exclusive: at exactly 5000 ms nothing has timed out, and one more millisecond
  // ends all three requests. Each error carries code 4, TIMEOUT, and a raycast gives the texts of
  // origin and direction in place of object and attribute.
  step(5000);
  EXPECT_TRUE(heard.lines.empty());
  EXPECT_EQ(countAnswers("dvx answer"), 0u);
  step(1);
  const std::vector<std::string> expected = {
      "error nobody health 4 [I should be getting data, but I am not]",
      "error nobody mood 4 [I should be getting data, but I am not]",
      "error 1.000000,2.000000,3.000000 0.000000,1.000000,0.000000 4 [I should be getting "
      "data, but I am not]"};
  EXPECT_EQ(heard.lines, expected);
  EXPECT_EQ(consumer.consumerRequestCount(), 0u);
  // The subscription was ended on the bus; the one-shot queries are only forgotten.
  EXPECT_EQ(countAnswers("dvx unsubscribe-attribute-value nobody mood 50"), 1u);
  EXPECT_EQ(countAnswers("dvx unsubscribe-attribute-value"), 1u);
}

TEST_F(DvxExchangeTest, ProviderErrorsReachTheFirstRequestAndEndItsSubscription) {
  Source health;
  health.failFirst = 1;
  provider.registerIntAttribute("brad", "health", &provideInt, &health);
  Heard fast, slow;
  consumer.subscribeIntAttribute("brad", "health", 50, &onError, &onInt, &fast);
  consumer.subscribeIntAttribute("brad", "health", 100, &onError, &onInt, &slow);
  pump();
  ASSERT_EQ(provider.providerEntryCount(), 2u);
  // The 50 ms entry fails; its interval leaves the 100 ms entry's list, which then answers on
  // its own in the same pass.
  step(0);
  // Two calls in one pass: the first fails for the 50 ms entry, the second returns 7 for the 100
  // ms entry.
  EXPECT_EQ(health.calls, 2);
  EXPECT_EQ(countAnswers("dvx answer-attribute-value provider brad health MISMATCH_ID no such "
                         "object"),
            1u);
  // Only the first matching request hears the error. Its text is rebuilt from tokens with a blank
  // after each, hence the blank before the bracket.
  EXPECT_EQ(fast.lines, (std::vector<std::string>{"error brad health 2 [no such object ]"}));
  EXPECT_EQ(countAnswers("dvx unsubscribe-attribute-value brad health 50"), 1u);
  EXPECT_EQ(provider.providerEntryCount(), 1u);
  ASSERT_EQ(slow.lines.size(), 1u);
  EXPECT_EQ(slow.lines[0], "int brad health 7 from provider");
  // Another 100 ms bring exactly one more answer, since the failed 50 ms subscription no longer
  // sets the pace.
  for (int i = 0; i < 10; i++) step(10);
  EXPECT_EQ(health.calls, 3);
  EXPECT_EQ(slow.lines.size(), 2u);
}

TEST_F(DvxExchangeTest, UnregisteringTellsEveryoneOwedAnAnswer) {
  Source health;
  provider.registerIntAttribute("brad", "health", &provideInt, &health);
  consumer.subscribeIntAttribute("brad", "health", 50, &onError, &onInt, &heard);
  pump();
  step(0);
  ASSERT_EQ(heard.lines.size(), 1u);
  // The NOT_FOUND answer is sent by unregisterAttribute itself, so the pump below is enough and no
  // update is needed. The second call finds no registration and returns -1.
  EXPECT_EQ(provider.unregisterAttribute("brad", "health"), 0);
  EXPECT_EQ(provider.unregisterAttribute("brad", "health"), -1);
  pump();
  EXPECT_EQ(countAnswers("dvx answer-attribute-value provider brad health NOT_FOUND this data "
                         "has become unavailable"),
            1u);
  EXPECT_EQ(heard.lines.back(), "error brad health 1 [this data has become unavailable ]");
  EXPECT_EQ(provider.providerEntryCount(), 0u);
  EXPECT_EQ(provider.registrationCount(), 0u);
  // The error answer also ended the consumer's subscription, so neither side holds anything any
  // more.
  EXPECT_EQ(consumer.consumerRequestCount(), 0u);
}

TEST_F(DvxExchangeTest, ShutdownForgetsTheProviderSideOnly) {
  Source health;
  provider.registerIntAttribute("brad", "health", &provideInt, &health);
  // The provider manager acts as a consumer here too. These two requests are the ones that must
  // survive its shutdown.
  provider.subscribeIntAttribute("other", "x", 50, &onError, &onInt, &heard);
  provider.queryIntAttribute("other", "y", &onError, &onInt, &heard);
  consumer.subscribeIntAttribute("brad", "health", 50, &onError, &onInt, &heard);
  pump();
  ASSERT_EQ(provider.providerEntryCount(), 1u);
  EXPECT_EQ(provider.shutdown(), 0);
  EXPECT_EQ(provider.registrationCount(), 0u);
  EXPECT_EQ(provider.providerEntryCount(), 0u);
  EXPECT_EQ(provider.consumerRequestCount(), 2u);
  // The subscription had reached the provider but no update had run before the shutdown, so
  // provideInt must never be called.
  step(10);
  EXPECT_EQ(health.calls, 0);
}

// ---- single managers ----------------------------------------------------------------------

TEST(DvxNames, CodesAndNames) {
  const std::vector<std::pair<int, std::string>> table = {
      {0, "NO_ERRORS"}, {1, "NOT_FOUND"}, {2, "MISMATCH_ID"}, {3, "MISMATCH_ATTRIBUTE"},
      {4, "TIMEOUT"},   {5, "UNKNOWN"}};
  for (const auto& [code, name] : table) {
    EXPECT_EQ(DVX::errorName(code), name);
    EXPECT_EQ(DVX::errorCodeFromName(name), code);
  }
  // The spelling peers read for any other code, which itself reads back as 6.
  for (int code : {6, -1, 100}) EXPECT_STREQ(DVX::errorName(code), "UNKOWN") << code;
  // Names are matched exactly, including case and trailing blanks. Code 6 for an unrecognised name
  // stays distinct from 5, which is the code of the name "UNKNOWN" itself.
  for (const char* name : {"UNKOWN", "", "unknown", "TIMEOUT ", "update"}) {
    EXPECT_EQ(DVX::errorCodeFromName(name), 6) << name;
  }
}

TEST(DvxVector, TextAndParsing) {
  // Six decimals are written, so 1e-7 becomes 0.000000. Values that differ only below that give
  // the same text, which matters where texts are compared, as with raycast answers.
  EXPECT_EQ(DVX::Vector(1, -2.5, 1e-7).toString(), "1.000000,-2.500000,0.000000");
  EXPECT_EQ(DVX::Vector(1, 2, 3, 4).toString(), "1.000000,2.000000,3.000000,4.000000");
  DVX::Vector none;
  // Only dimensions 3 and 4 have a text form; others give an empty string.
  none.dimension = 2;
  EXPECT_EQ(none.toString(), "");
  struct Row {
    const char* text;
    int dimension;
    double x;
    bool three, four;
  };
  // parse looks at the number of components, while isVectorText also wants each one to be a finite
  // number. So "a,2,3" parses to dimension 3 with x = 0 and "1e2,,3" to x = 100, yet neither
  // passes as vector text. With two or five components the dimension is 0.
  const Row rows[] = {{"1,2,3", 3, 1, true, false},         {"1.5,2,3,4", 4, 1.5, false, true},
                      {"1,2", 0, 0, false, false},           {"1,2,3,4,5", 0, 0, false, false},
                      {"a,2,3", 3, 0, false, false},         {"", 0, 0, false, false},
                      {"1e2,,3", 3, 100, false, false},      {"-0.5,inf,3", 3, -0.5, false, false}};
  for (const Row& row : rows) {
    const DVX::Vector v = DVX::Vector::parse(row.text);
    EXPECT_EQ(v.dimension, row.dimension) << row.text;
    if (row.dimension) {
      EXPECT_EQ(v.x, row.x) << row.text;
    }
    EXPECT_EQ(DVX::Vector::isVectorText(row.text, 3), row.three) << row.text;
    EXPECT_EQ(DVX::Vector::isVectorText(row.text, 4), row.four) << row.text;
  }
}

class DvxConsumerTest : public DvxClockTest {
 protected:
  // manager must be declared before recorded, whose constructor takes it by reference. The
  // recording sender is therefore in place before init runs.
  DvxConsumerTest() : recorded(manager) { manager.init("me"); }
  DVX::DVX_Impl manager;
  Recorded recorded;
  Heard heard;
};

TEST_F(DvxConsumerTest, AnswersAreCheckedAgainstTheFirstRequestsType) {
  struct Row {
    int type;
    const char* value;
    const char* heard;
  };
  // Numbers are read from the front of the token: "12abc" gives 12, "-3.9" is cut to -3 and
  // "2.5e1x" gives 25. A comma, a missing number, nan or a value too large for an int is refused
  // with code 5. Vectors need the exact number of components. A string takes everything, even
  // "1,2".
  const Row rows[] = {
      {DVX::INT_TYPE, "1,2", "error o a 5 [PARSE ERROR: I didn't receive an int!]"},
      {DVX::INT_TYPE, "abc", "error o a 5 [PARSE ERROR: I didn't receive an int!]"},
      {DVX::INT_TYPE, "99999999999", "error o a 5 [PARSE ERROR: I didn't receive an int!]"},
      {DVX::INT_TYPE, "12abc", "int o a 12 from peer"},
      {DVX::INT_TYPE, "-3.9", "int o a -3 from peer"},
      {DVX::DOUBLE_TYPE, "1,5", "error o a 5 [PARSE ERROR: I didn't receive a double!]"},
      {DVX::DOUBLE_TYPE, "nan", "error o a 5 [PARSE ERROR: I didn't receive a double!]"},
      {DVX::DOUBLE_TYPE, "2.5e1x", "double o a 25.000 from peer"},
      {DVX::VECTOR3_TYPE, "1,2", "error o a 5 [PARSE ERROR: I didn't receive a Vector-3D!]"},
      {DVX::VECTOR3_TYPE, "1,2,x", "error o a 5 [PARSE ERROR: I didn't receive a Vector-3D!]"},
      {DVX::VECTOR3_TYPE, "1,2,3", "vector o a 3 1.000000,2.000000,3.000000 from peer"},
      {DVX::VECTOR4_TYPE, "1,2,3", "error o a 5 [PARSE ERROR: I didn't receive a Vector-4D!]"},
      {DVX::VECTOR4_TYPE, "1,2,3,4", "vector o a 4 1.000000,2.000000,3.000000,4.000000 from peer"},
      {DVX::STRING_TYPE, "1,2", "string o a [1,2 tail ] from peer"},
  };
  // A decimal-comma locale changes nothing.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because the buffer setlocale returns may be overwritten by the next call.
  const std::string saved = previous ? previous : "C";
  // Where this locale is not installed, setlocale returns null and changes nothing, and the rows
  // then run under the current locale.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  for (const Row& row : rows) {
    heard.lines.clear();
    switch (row.type) {
      case DVX::INT_TYPE:
        manager.queryIntAttribute("o", "a", &onError, &onInt, &heard);
        break;
      case DVX::DOUBLE_TYPE:
        manager.queryDoubleAttribute("o", "a", &onError, &onDouble, &heard);
        break;
      case DVX::STRING_TYPE:
        manager.queryStringAttribute("o", "a", &onError, &onString, &heard);
        break;
      case DVX::VECTOR3_TYPE:
        manager.queryVector3Attribute("o", "a", &onError, &onVector, &heard);
        break;
      default:
        manager.queryVector4Attribute("o", "a", &onError, &onVector, &heard);
        break;
    }
    // processMessage takes the text without the "dvx" kind. The extra token is ignored for numbers
    // and vectors, but becomes part of a string value, as in "1,2 tail ".
    manager.processMessage(std::string("answer-attribute-value peer o a update ") + row.value +
                           " tail");
    EXPECT_EQ(heard.lines, std::vector<std::string>{row.heard}) << row.value;
    // The query is used up either way, by a good value or by one that fails to parse.
    EXPECT_EQ(manager.consumerRequestCount(), 0u) << row.value;
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(DvxConsumerTest, OnlyTheFirstRequestOfAnAttributeHearsOfAFailure) {
  Heard first, second;
  // The order of these two calls decides who is told: the query is first in line, and the
  // subscription behind it hears nothing of the bad value.
  manager.queryIntAttribute("o", "a", &onError, &onInt, &first);
  manager.subscribeIntAttribute("o", "a", 50, &onError, &onInt, &second);
  manager.processMessage("answer-attribute-value peer o a update 1,2");
  EXPECT_EQ(first.codes, std::vector<int>{5});
  EXPECT_TRUE(second.lines.empty());
  // A query that ends in an error is taken back on the bus like a subscription, with 0 as its
  // interval.
  EXPECT_EQ(recorded.sent.back(), "dvx unsubscribe-attribute-value o a 0");
  EXPECT_EQ(manager.consumerRequestCount(), 1u);
  manager.processMessage("answer-attribute-value peer o a update 4");
  EXPECT_EQ(second.lines, std::vector<std::string>{"int o a 4 from peer"});
  // Error names and their texts, from the first request on.
  manager.processMessage("answer-attribute-value peer o a SOMETHING went  wrong");
  // SOMETHING is no known error name, so the code is 6. The subscription is now the first request
  // left, so it gets the error and is ended by it.
  EXPECT_EQ(second.lines.back(), "error o a 6 [went wrong ]");
  EXPECT_EQ(manager.consumerRequestCount(), 0u);
}

TEST_F(DvxConsumerTest, RequestsSendTheirMessages) {
  manager.queryIntAttribute("o", "a", &onError, &onInt, &heard);
  manager.queryRaycast(DVX::Vector(1, 2, 3), DVX::Vector(0, 0, 1, 0), &onError, &onRaycast,
                       &heard);
  EXPECT_EQ(manager.subscribeDoubleAttribute("o", "b", 250, &onError, &onDouble, &heard), 0);
  // The subscription is dropped at once, without waiting for a peer, so only the query and the
  // raycast count below.
  EXPECT_EQ(manager.unsubscribeAttribute("o", "b", 250), 0);
  const std::vector<std::string> expected = {
      "dvx query-attribute-value o a",
      "dvx query-raycast 1.000000,2.000000,3.000000 0.000000,0.000000,1.000000,0.000000",
      "dvx subscribe-attribute-value o b 250", "dvx unsubscribe-attribute-value o b 250"};
  EXPECT_EQ(recorded.sent, expected);
  EXPECT_EQ(manager.consumerRequestCount(), 2u);
  // Raycast answers are matched by the texts of origin and direction.
  manager.processMessage("answer-raycast peer 1,2,3 0.000000,0.000000,1.000000,0.000000 update x");
  // An attribute answer does not match a raycast even when its object and attribute are exactly
  // the raycast's two texts. The raycast answer before it failed to match because "1,2,3" is not
  // "1.000000,2.000000,3.000000", though the numbers are equal.
  manager.processMessage("answer-attribute-value peer 1.000000,2.000000,3.000000 "
                         "0.000000,0.000000,1.000000,0.000000 update x");
  EXPECT_TRUE(heard.lines.empty());
  // Only the first token after "update" is taken as a raycast's answer: "hit far" is heard as
  // "hit".
  manager.processMessage("answer-raycast peer 1.000000,2.000000,3.000000 "
                         "0.000000,0.000000,1.000000,0.000000 update hit far");
  EXPECT_EQ(heard.lines, std::vector<std::string>{"raycast 1.000000,2.000000,3.000000 "
                                                  "0.000000,0.000000,1.000000,0.000000 hit "
                                                  "from peer"});
  EXPECT_EQ(manager.consumerRequestCount(), 1u);
}

// Callbacks that change the manager while it calls them.
struct Reentry {
  DVX::DVX_Impl* manager;
  int calls = 0;
};
// Removes a request of the kind being answered and adds another, both while the manager is going
// through its requests. The new query has null callbacks, so its later timeout has nobody to tell.
void shutDownOnValue(const std::string&, const std::string&, const int*, void* user,
                     const std::string&) {
  auto* r = static_cast<Reentry*>(user);
  ++r->calls;
  r->manager->unsubscribeAttribute("o", "a", 50);
  r->manager->queryIntAttribute("o", "b", nullptr, nullptr, nullptr);
}
// Passes itself on as the error callback, so each failure starts a new subscription that can fail
// in turn.
void resubscribeOnError(const std::string& id, const std::string& attribute, int, const std::string&,
                        void* user) {
  auto* r = static_cast<Reentry*>(user);
  ++r->calls;
  r->manager->subscribeIntAttribute(id, attribute, 50, &resubscribeOnError, nullptr, user);
}
std::optional<DVX::Error> unregisterWhileAsked(const std::string& id, const std::string& attribute,
                                               int* value, void* user) {
  auto* r = static_cast<Reentry*>(user);
  ++r->calls;
  // Takes away the registration whose function is running, so the value returned below belongs to
  // an entry that is already gone.
  r->manager->unregisterAttribute(id, attribute);
  r->manager->broadcastUpdate();  // does nothing from inside a callback
  *value = 1;
  return std::nullopt;
}
std::optional<DVX::Error> queryAgainWhileAsked(const std::string& id, const std::string& attribute,
                                               int* value, void* user) {
  auto* r = static_cast<Reentry*>(user);
  ++r->calls;
  // A peer's query arriving each time: it waits for the next pass.
  r->manager->processMessage("query-attribute-value " + id + " " + attribute);
  *value = 1;
  return std::nullopt;
}

TEST_F(DvxConsumerTest, CallbacksMayChangeTheListsTheyAreCalledFrom) {
  Reentry value{&manager};
  manager.subscribeIntAttribute("o", "a", 50, &onError, &shutDownOnValue, &value);
  manager.subscribeIntAttribute("o", "a", 50, &onError, &shutDownOnValue, &value);
  manager.processMessage("answer-attribute-value peer o a update 3");
  // Each of the two equal subscriptions is called once, although the first call already
  // unsubscribes by the same object, attribute and interval.
  EXPECT_EQ(value.calls, 2);
  EXPECT_EQ(manager.consumerRequestCount(), 2u);  // the two queries for "b"

  Reentry error{&manager};
  manager.queryIntAttribute("t", "x", &resubscribeOnError, &onInt, &error);
  clock.ms += 5001;
  manager.broadcastUpdate();
  // The subscription made inside the callback starts at the new clock time, so the same pass does
  // not time it out as well.
  EXPECT_EQ(error.calls, 1);
  // An error name sent by a peer takes the same path as a local timeout: the callback runs again
  // and renews the subscription once more.
  manager.processMessage("answer-attribute-value peer t x TIMEOUT late");
  EXPECT_EQ(error.calls, 2);
  // The queries for "b" timed out beside it; the subscription it renewed is left.
  EXPECT_EQ(manager.consumerRequestCount(), 1u);

  Reentry provider{&manager};
  manager.registerIntAttribute("p", "v", &unregisterWhileAsked, &provider);
  manager.processMessage("subscribe-attribute-value p v 50");
  manager.processMessage("query-attribute-value p v");
  ASSERT_EQ(manager.providerEntryCount(), 2u);
  // Cleared so that only what the next update sends is counted.
  recorded.sent.clear();
  manager.broadcastUpdate();
  // The one call unregisters the attribute, which removes both entries, so the second must not be
  // asked. Each entry gets its own NOT_FOUND, which makes two messages.
  EXPECT_EQ(provider.calls, 1);
  EXPECT_EQ(manager.providerEntryCount(), 0u);
  // The NOT_FOUND answers went out; the value of the vanished entry did not.
  EXPECT_EQ(recorded.sent.size(), 2u);
  for (const std::string& m : recorded.sent) EXPECT_NE(m.find("NOT_FOUND"), std::string::npos);

  Reentry again{&manager};
  manager.registerIntAttribute("q", "v", &queryAgainWhileAsked, &again);
  manager.processMessage("query-attribute-value q v");
  // Each pass answers the waiting query and leaves the one that arrived meanwhile, so there is one
  // call and one entry every time. Serving the newcomer in the same pass would never end.
  for (int pass = 1; pass <= 3; pass++) {
    manager.broadcastUpdate();
    EXPECT_EQ(again.calls, pass);
    EXPECT_EQ(manager.providerEntryCount(), 1u);
  }
}

TEST_F(DvxConsumerTest, BadMessagesGetNoAnswer) {
  Source source;
  manager.registerIntAttribute("o", "a", &provideInt, &source);
  manager.registerRaycast(&provideRaycast, nullptr);
  // A live query and a registration for the same attribute give the malformed messages about "o a"
  // something they could wrongly reach. Its own message is cleared away below.
  manager.queryIntAttribute("o", "a", &onError, &onInt, &heard);
  recorded.sent.clear();
  const std::string huge(1 << 20, 'x');
  std::string many = "subscribe-attribute-value";
  for (int i = 0; i < 100000; i++) many += " o";
  // Besides missing fields, these cover intervals that are not a number, have a tail, are negative
  // or overflow an int, a raycast origin with two components, and a command in the wrong case.
  // Others are well formed but name something that was never registered or asked for, which must
  // leave no entry either.
  const std::vector<std::string> messages = {
      "",
      "   ",
      "query-attribute-value o",
      "query-attribute-value",
      "query-raycast 1,2,3",
      "query-raycast a b",
      "query-raycast 1,2 3,4,5",
      "subscribe-attribute-value o a",
      "subscribe-attribute-value o a fast",
      "subscribe-attribute-value o a 5x",
      "subscribe-attribute-value o a -5",
      "subscribe-attribute-value o a 99999999999",
      "unsubscribe-attribute-value o a",
      "answer-attribute-value peer o a",
      "answer-attribute-value peer o a update",
      "answer-raycast peer 1,2,3 1,2,3",
      "answer-attribute-value peer other a update 1",
      "what-is-this o a",
      "QUERY-ATTRIBUTE-VALUE o a",
      "query-attribute-value " + huge + " a",
      "subscribe-attribute-value o " + huge + " 50",
      "answer-attribute-value " + huge + " o b update " + huge,
      many,
  };
  AvTestLogCapture log;
  for (const std::string& m : messages) manager.processMessage(m);
  manager.broadcastUpdate();
  EXPECT_TRUE(recorded.sent.empty());
  EXPECT_TRUE(heard.lines.empty());
  EXPECT_EQ(manager.providerEntryCount(), 0u);
  // The query made at the start is still waiting: none of the answers above used it up or failed
  // it.
  EXPECT_EQ(manager.consumerRequestCount(), 1u);
  EXPECT_FALSE(log.lines.empty());

  // A peer repeating one subscription keeps one entry.
  for (int i = 0; i < 1000000; i++) manager.processMessage("subscribe-attribute-value o a 50");
  EXPECT_EQ(manager.providerEntryCount(), 1u);
  // Different intervals are served up to a bound per attribute.
  for (int i = 1; i <= 1000; i++) {
    manager.processMessage("subscribe-attribute-value o a " + std::to_string(50 + i));
  }
  EXPECT_EQ(manager.providerEntryCount(), DVX::DVX_Impl::kMaxEntriesPerAttribute);
  manager.broadcastUpdate();
  // All entries are due at once, and the fastest one's answer serves the rest, so the provider is
  // asked once and one message goes out however many are held.
  EXPECT_EQ(recorded.sent.size(), 1u);
  EXPECT_EQ(source.calls, 1);
}

}  // namespace
