// Speech from a relay over the message bus: the request, the relay's reply, the time-out.
#include "speech/remote_speech.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "commands/av_command_manager.h"
#include "gm/kcom_clock.h"
#include "scene/av_character.h"
#include "scene/av_message_sender.h"
#include "scene/av_simulation_manager.h"
#include "skeleton/av_skeleton.h"
#include "speech/av_speech_manager.h"
#include "speech/viseme_data.h"
#include "speech_test_support.h"

namespace {

// 2026-12-27 09:05:07 UTC.
class FixedClock : public kcom::Clock {
 public:
  // Steady time stands still. The tests move time through the simulation manager instead, so no
  // time-out depends on how fast the machine runs.
  int64_t SteadyTicks() override { return 0; }
  int64_t TicksPerSecond() override { return 1; }
  void WallTime(long& seconds, long& nanoseconds) override {
    // This is 32707 seconds into its UTC day, and 9 x 3600 + 5 x 60 + 7 = 32707, which gives the
    // 090507 in the expected audio file names.
    seconds = 1798362307;
    nanoseconds = 0;
  }
};

class RecordingSender : public AvMessageSender {
 public:
  void send(const std::string& text) override { messages.push_back(text); }
  void send(const std::string& kind, const std::string& arguments) override {
    // Kind and arguments are joined by one blank, so a message reads the same whichever overload
    // sent it.
    messages.push_back(kind + " " + arguments);
  }
  std::vector<std::string> messages;
};

class RemoteSpeechTest : public SpeechSceneTest {
 protected:
  void SetUp() override {
    // The value is copied at once, since the setenv below may invalidate the pointer from getenv.
    // An unset and an empty TZ are stored alike, and TearDown unsets the variable for both.
    _previousTz = std::getenv("TZ") ? std::getenv("TZ") : "";
    setenv("TZ", "UTC", 1);
    tzset();
    // The clock is in place before the scene is made, so nothing the scene does at start-up sees
    // real time. The old one is kept for TearDown.
    _previousClock = kcom::SetClock(&_clock);
    SpeechSceneTest::SetUp();
    anna = scene->createCharacter("anna", "");
    anna->init(new AvSkeleton);
    // The ramps of anna's visemes depend on this flag, so it starts from a known state; the viseme
    // table switches it per case.
    anna->setVisemePlateau(false);
    scene->createCharacter("bob", "")->init(new AvSkeleton);
    scene->setParloManager(nullptr, nullptr, &sender);
    // Both voices are expected to be remote_speech objects underneath. The cast gives null if one
    // is not, and the asserts below stop the test before it is used.
    remote = dynamic_cast<remote_speech*>(scene->getSpeechManager()->speech_rvoice());
    local = dynamic_cast<remote_speech*>(scene->getSpeechManager()->speech_localvoice());
    ASSERT_NE(remote, nullptr);
    ASSERT_NE(local, nullptr);
    // Simulation time starts at 0, so the time-outs below can be read as plain seconds.
    frame(0.0);
  }
  void TearDown() override {
    // Teardown runs in the reverse order of SetUp: the sender is detached while the scene still
    // exists, and the clock goes back after the scene is destroyed, so the scene never outlives
    // either.
    scene->setParloManager(nullptr, nullptr, nullptr);
    SpeechSceneTest::TearDown();
    kcom::SetClock(_previousClock);
    if (_previousTz.empty())
      unsetenv("TZ");
    else
      setenv("TZ", _previousTz.c_str(), 1);
    tzset();
  }
  void frame(double time) {
    // Time is set before the update, because the update runs whatever has become due by the new
    // time.
    scene->getSimulationManager()->setTime(time);
    scene->update();
  }
  int ask(remote_speech* backend = nullptr, const std::string& agent = "anna") {
    // A default argument cannot name a non-static member, so null stands for the remote back-end.
    // The callback is echo, which puts each outcome in the log, where the tests look for it.
    return (backend ? backend : remote)
        ->requestSpeechAudio(agent.c_str(), "voice1",
                             "<speech type=\"text/plain\">Hi <tm id=\"w1\"></tm>there</speech>",
                             "echo");
  }
  int reply(const std::string& arguments) {
    return scene->getCommandManager()->execute(("RemoteSpeechReply " + arguments).c_str());
  }
  std::vector<VisemeData*> visemes(int id, AvmCharacter* character) {
    // The vector is freed here, but the VisemeData objects in it are not: the caller has to delete
    // them. A null list, as for a request without a document, becomes an empty one.
    std::unique_ptr<std::vector<VisemeData*>> list(remote->getVisemes(id, character));
    return list ? *list : std::vector<VisemeData*>();
  }

  RecordingSender sender;
  AvCharacter* anna = nullptr;
  remote_speech* remote = nullptr;
  remote_speech* local = nullptr;

 private:
  FixedClock _clock;
  kcom::Clock* _previousClock = nullptr;
  std::string _previousTz;
};

TEST_F(RemoteSpeechTest, ARequestGoesToTheRelayWithTheFileItIsToWrite) {
  EXPECT_EQ(ask(), 1);
  ASSERT_EQ(sender.messages.size(), 1u);
  // The tm element of the plain text goes out as a mark element, with its id as the name. The file
  // name carries the time stamp, the agent and the request id.
  EXPECT_EQ(sender.messages[0],
            "RemoteSpeechCmd speak anna 1 voice1 "
            "../../data/cache/audio/utt_20261227_090507_anna_1.aiff "
            "<speech type=\"text/plain\">Hi <mark name=\"w1\"></mark>there</speech>");
  EXPECT_TRUE(remote->hasRequest(1));
  // The bare file name comes from this call, while the play and stop commands put the cache folder
  // in front and quote the whole path.
  EXPECT_STREQ(remote->getSpeechAudioFilename(1), "utt_20261227_090507_anna_1.aiff");
  EXPECT_STREQ(remote->getSpeechPlayCommand(1, anna),
               "send PlaySound \"../../data/cache/audio/utt_20261227_090507_anna_1.aiff\" anna");
  EXPECT_STREQ(remote->getSpeechPlayCommand(1, nullptr),
               "send PlaySound \"../../data/cache/audio/utt_20261227_090507_anna_1.aiff\"");
  // With no character the stop command still ends in a blank after the closing quote; StopSound
  // accepts that form without a name.
  EXPECT_STREQ(remote->getSpeechStopCommand(1, nullptr),
               "send StopSound \"../../data/cache/audio/utt_20261227_090507_anna_1.aiff\" ");
  // An unknown agent uses up its id and keeps nothing.
  EXPECT_EQ(ask(remote, "nobody"), -1);
  EXPECT_TRUE(logged("Unknown agent"));
  EXPECT_FALSE(remote->hasRequest(2));
  // The failed request took number 2, so the next one is 3. Ids are not reused.
  EXPECT_EQ(ask(), 3);
  // The two back-ends number their requests apart.
  EXPECT_EQ(ask(local), 1);
  // Number 3 was issued by the remote back-end, and the local one answers null for an id it does
  // not know.
  EXPECT_EQ(local->getSpeechPlayCommand(3, anna), nullptr);
}

TEST_F(RemoteSpeechTest, RepliesRunTheCallbackWithTheirStatus) {
  struct Case {
    std::string arguments;
    std::string callback;
  };
  // The ids in the texts rely on a fresh scene numbering the requests 1 to 5 in table order. OK:
  // leads to SUCCESS; with FAILED or ERR the remaining words follow ERROR, without their
  // surrounding quotes. Case 4 holds a lone opening quote, which must not be read past.
  const std::vector<Case> cases = {
      {"anna 1 OK: <reply><viseme type=\"Ih\" start=\"0\"/></reply>", "anna 1 SUCCESS"},
      {"anna 2 FAILED voice not found", "anna 2 ERROR voice not found"},
      {"anna 3 ERR \"no such voice\"", "anna 3 ERROR no such voice"},
      {"anna 4 ERR \"", "anna 4 ERROR "},
      {"anna 5 OK: \"<reply><mark name=\"a\" time=\"0.5\"/></reply>\"", "anna 5 SUCCESS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const int id = ask();
    // Clearing the log ties the line found below to this reply and not to an earlier one.
    log->lines.clear();
    // The command returns 0 for failures too: the result says that the reply was taken, not that
    // the speech succeeded.
    EXPECT_EQ(reply(c.arguments), 0);
    EXPECT_TRUE(logged(c.callback)) << (log->lines.empty() ? "" : log->lines.back());
    (void)id;
  }
  // The fifth reply was wrapped in quotes, so finding its mark shows that the quotes were removed
  // before parsing.
  EXPECT_FLOAT_EQ(remote->getMarkTime(5, u"a"), 0.5f);

  // Replies the back-end does not take: another character's, an unknown id, no XML, a file.
  const int id = ask();
  for (const std::string arguments :
       {"bob 6 OK: <reply/>", "anna 99 OK: <reply/>", "anna 6 OK: not xml",
        "anna 6 OK: /etc/hostname", "anna x OK: <reply/>", "nobody 6 OK: <reply/>"}) {
    SCOPED_TRACE(arguments);
    log->lines.clear();
    // The return value is left unchecked, as these lines are turned down at different stages; what
    // counts is that request 6 is not reported as a success.
    reply(arguments);
    EXPECT_FALSE(logged("6 SUCCESS"));
  }
  EXPECT_EQ(id, 6);
  // Bad replies do not use up the request: it stays open for a proper answer, with no document and
  // so no viseme list.
  EXPECT_TRUE(remote->hasRequest(6));
  EXPECT_EQ(remote->getVisemes(6, anna), nullptr);
}

TEST_F(RemoteSpeechTest, ARelaySilentForTheTimeOutFailsTheRequest) {
  EXPECT_EQ(ask(), 1);
  frame(5.0);
  EXPECT_EQ(ask(), 2);
  // Request 1 was made at 0 and is due at 10; request 2 was made at 5 and is due at 15. The frames
  // at 9.9 and 10.01 enclose the first limit.
  frame(9.9);
  EXPECT_FALSE(logged("NOT RECIEVED"));
  frame(10.01);
  EXPECT_TRUE(logged("RemoteSpeechReply Message NOT RECIEVED for utterance #1 "));
  EXPECT_TRUE(logged("anna 1 ERROR Remote speech process timed out"));
  // Timing out removes the request as well as running its callback, while the younger request is
  // untouched.
  EXPECT_FALSE(remote->hasRequest(1));
  EXPECT_TRUE(remote->hasRequest(2));
  // The second keeps its own time-out.
  frame(15.01);
  EXPECT_TRUE(logged("anna 2 ERROR Remote speech process timed out"));

  // A reply after the time-out goes to the local back-end, which drops it.
  log->lines.clear();
  // The remote back-end has forgotten id 1 and the local one never issued it, hence -1.
  EXPECT_EQ(reply("anna 1 OK: <reply/>"), -1);
  EXPECT_TRUE(logged("Not for the remote speech, handle with local speech"));
  EXPECT_FALSE(logged("1 SUCCESS"));
}

TEST_F(RemoteSpeechTest, AnAnswerDisarmsTheTimeOut) {
  EXPECT_EQ(ask(), 1);
  EXPECT_EQ(ask(), 2);
  // A failure is an answer too, and it must disarm the time-out just as an OK does.
  EXPECT_EQ(reply("anna 1 FAILED busy"), 0);
  EXPECT_EQ(reply("anna 2 OK: <reply/>"), 0);
  log->lines.clear();
  // Both requests were made at 0, so at 10.5 either time-out would have fired had it still been
  // armed.
  frame(10.5);
  EXPECT_FALSE(logged("NOT RECIEVED"));
  EXPECT_FALSE(logged("timed out"));
  // A second OK keeps the first document.
  EXPECT_EQ(reply("anna 2 OK: <reply><mark name=\"m\" time=\"1\"/></reply>"), 0);
  // The first document had no marks. Finding m here would mean that the later reply had replaced
  // it.
  EXPECT_EQ(remote->getMarkTime(2, u"m"), -1.0f);
}

TEST_F(RemoteSpeechTest, VisemesAreTimedFromTheirNeighbours) {
  struct Expected {
    const char* id;
    float time, rampIn, rampOut, duration;
  };
  struct Case {
    const char* name;
    std::string reply;
    bool plateau;
    std::vector<Expected> expected;
  };
  // C sits inside another element and is still expected, so visemes are collected at any depth.
  // The gaps are 0.05 and 0.45.
  const std::string three = "<r><viseme type=\"A\" start=\"0.0\"/><viseme type=\"B\" "
                            "start=\"0.05\"/><x><viseme type=\"C\" start=\"0.5\"/></x></r>";
  // A ramp is the gap to the neighbour, at least 0.1: the gap of 0.05 gives 0.1, that of 0.45
  // stays. The first and last visemes use their one ramp on both sides, and the duration is the
  // sum. With the plateau on, ramps are halved, and a viseme between two others lasts half as long
  // again: for B, 0.05 + 0.225 = 0.275, and 1.5 x 0.275 = 0.4125.
  const std::vector<Case> cases = {
      {"plateau off", three, false,
       {{"A", 0, 0.1f, 0.1f, 0.2f}, {"B", 0.05f, 0.1f, 0.45f, 0.55f},
        {"C", 0.5f, 0.45f, 0.45f, 0.9f}}},
      {"plateau on", three, true,
       {{"A", 0, 0.05f, 0.05f, 0.1f}, {"B", 0.05f, 0.05f, 0.225f, 0.4125f},
        {"C", 0.5f, 0.225f, 0.225f, 0.45f}}},
      {"single", "<r><viseme type=\"A\" start=\"2\"/></r>", false, {{"A", 2, 0.1f, 0.1f, 0.2f}}},
      {"earlier one moved",
       "<r><viseme type=\"A\" start=\"0.5\"/><viseme type=\"B\" start=\"0.3\"/></r>", false,
       {{"A", 0.5f, 0.1f, 0.1f, 0.2f}, {"B", 0.5f, 0.1f, 0.1f, 0.2f}}},
      {"same time compares with the latest different one",
       "<r><viseme type=\"A\" start=\"0\"/><viseme type=\"B\" start=\"0.5\"/>"
       "<viseme type=\"C\" start=\"0.5\"/><viseme type=\"D\" start=\"1\"/></r>",
       false,
       // B is passed over as C's predecessor, so only its ramp-in is set.
       {{"A", 0, 0.5f, 0.5f, 1.0f}, {"B", 0.5f, 0.5f, 0.0f, 0.5f}, {"C", 0.5f, 0.5f, 0.5f, 1.0f},
        {"D", 1, 0.5f, 0.5f, 1.0f}}},
      {"typeless skipped", "<r><viseme start=\"1\"/><viseme type=\"A\" start=\"2\"/></r>", false,
       {{"A", 2, 0.1f, 0.1f, 0.2f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    anna->setVisemePlateau(c.plateau);
    // Every case makes a new request, because a second reply to the same id would keep the first
    // document.
    const int id = ask();
    ASSERT_EQ(reply("anna " + std::to_string(id) + " OK: " + c.reply), 0);
    std::vector<VisemeData*> list = visemes(id, anna);
    ASSERT_EQ(list.size(), c.expected.size());
    for (size_t k = 0; k < list.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(list[k]->id, c.expected[k].id);
      EXPECT_TRUE(list[k]->isTrapezoidMode);
      // Gaps such as 0.5 - 0.05 are not exact in float, so the values are compared with a small
      // tolerance.
      EXPECT_NEAR(list[k]->time, c.expected[k].time, 1e-6);
      EXPECT_NEAR(list[k]->rampIn, c.expected[k].rampIn, 1e-6);
      EXPECT_NEAR(list[k]->rampOut, c.expected[k].rampOut, 1e-6);
      EXPECT_NEAR(list[k]->duration, c.expected[k].duration, 1e-6);
    }
    // The objects belong to the caller, and the helper has freed just the vector that held them.
    for (VisemeData* v : list) delete v;
  }
  // The log is not cleared between cases, so the messages of the moved and the typeless viseme can
  // both be checked here.
  EXPECT_TRUE(logged("comes before previous viseme A"));
  EXPECT_TRUE(logged("<viseme> without type= attribute found"));
}

TEST_F(RemoteSpeechTest, MarksSoundFilesAndCompletion) {
  const int id = ask();
  ASSERT_EQ(reply("anna 1 OK: <r><mark name=\"w1\"/><mark name=\"w2\" time=\"0.7\"/>"
                  "<mark name=\"w3\" time=\"x\"/><soundFile name=\"a.wav\"/></r>"),
            0);
  // A mark without a time has none (it does not take the next mark's).
  EXPECT_EQ(remote->getMarkTime(id, u"w1"), -1.0f);
  EXPECT_FLOAT_EQ(remote->getMarkTime(id, u"w2"), 0.7f);
  // A time that is present but not a number reads as 0, unlike a missing one, which gives -1.
  EXPECT_EQ(remote->getMarkTime(id, u"w3"), 0.0f);
  // No offset is worked out: the whole text is looked up as a mark name, and no mark is called
  // that.
  EXPECT_EQ(remote->getMarkTime(id, u"w2+0.1"), -1.0f);
  EXPECT_EQ(remote->getMarkTime(id, u"nope"), -1.0f);
  EXPECT_STREQ(remote->getSpeechAudioFilename(id), "");
  // A soundFile element in the reply takes the place of the generated name, and the cache folder
  // is not put in front of it.
  EXPECT_STREQ(remote->getSpeechPlayCommand(id, anna), "send PlaySound \"a.wav\" anna");
  // Completion drops the request with its document, so later lookups answer as for an unknown id.
  remote->requestComplete(id);
  EXPECT_FALSE(remote->hasRequest(id));
  EXPECT_EQ(remote->getMarkTime(id, u"w2"), -1.0f);
  EXPECT_EQ(remote->getSpeechAudioFilename(id), nullptr);
  // Completed: the time-out finds nothing to report.
  frame(10.5);
  EXPECT_FALSE(logged("NOT RECIEVED"));
  EXPECT_EQ(scene->getCommandManager()->execute("RemoteSpeechReplyRecieved anna 1 SUCCESS"), 1);
  EXPECT_EQ(scene->getCommandManager()->execute("RemoteSpeechReplyRecieved anna 1 FAIL why"), 1);
  EXPECT_TRUE(logged("ERROR: Speech anna 1 failed: why"));
  // The parser's diagnostic never opens its text as a file and changes nothing.
  EXPECT_EQ(scene->getCommandManager()->execute("test rhet"), 0);
  EXPECT_TRUE(logged("not XML text: rhet"));
  EXPECT_FALSE(remote->hasRequest(id));
}

TEST_F(RemoteSpeechTest, TheLocalVoiceRunsTheCommandAndArmsItsOwnTimeOut) {
  EXPECT_EQ(ask(local), 1);
  // Nothing goes out on the message bus for the local voice.
  EXPECT_TRUE(sender.messages.empty());
  // The time-out is a sequence with the request id in its name, so several requests can wait side
  // by side.
  EXPECT_TRUE(scene->getCommandManager()->getActiveSequences()->hasSequence("LocalSpeechTimeOut1"));
  frame(10.5);
  EXPECT_TRUE(logged("anna 1 ERROR Remote speech process timed out"));
  EXPECT_FALSE(local->hasRequest(1));

  // A local relay's answer reaches the local back-end.
  EXPECT_EQ(ask(local), 2);
  log->lines.clear();
  // The reply command is the same for both voices. The remote back-end has no request 2 in this
  // test, so the answer passes on to the local one.
  EXPECT_EQ(reply("anna 2 OK: <r><viseme type=\"A\"/></r>"), 0);
  EXPECT_TRUE(logged("anna 2 SUCCESS"));
}

}  // namespace
