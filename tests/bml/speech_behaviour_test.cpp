// The speech behaviour: a <speech> element asks the character's voice for its utterance, waits
// for the answer, times its sync points and word marks from the visemes and plays lips and
// audio as one command sequence.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bml/gesture_request.h"
#include "bml/speech_request.h"
#include "../scene/fake_skeleton_streamer.h"
#include "bml_test_fixture.h"
#include "speech/audio_file_speech.h"
#include "speech/av_speech_manager.h"
#include "speech/speech_interface.h"
#include "speech/viseme_data.h"
#include "speech_relay_peer.h"
#include "scene/hesk.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_skeleton.h"
#include "speech_test_files.h"
#include "swing_test_motion.h"
#include "synthesis/me_ct_motion.h"
#include "support/scratch_dir.h"

namespace {

// A back-end whose answers a test sets: its visemes and marks, SUCCESS or an error, and what
// it returns for a request.
class FakeSpeech : public SpeechInterface {
 public:
  // This overload leaves codes untouched; the voice code is recorded in the overload below, which
  // takes the DOM node.
  int requestSpeechAudio(const char* agent, std::string, std::string,
                         const char* callback) override {
    return answer(agent, callback);
  }
  // The code is stored before the answer is decided, so a back-end that refuses still shows that
  // it was asked. The backup test reads both lists to see the order of the hand-over.
  int requestSpeechAudio(const char* agent, std::string code, const xercesc::DOMNode*,
                         const char* callback) override {
    codes.push_back(code);
    return answer(agent, callback);
  }
  // Builds a new list of new copies on each call. The fake keeps no pointer to them, so whatever
  // becomes of the result leaves its own visemes as the test set them, ready for the next
  // utterance.
  std::vector<VisemeData*>* getVisemes(int, AvmCharacter*) override {
    auto* list = new std::vector<VisemeData*>;
    for (const VisemeData& v : visemes) list->push_back(new VisemeData(v));
    return list;
  }
  // An empty string stands for a back-end without a play command and gives null. Otherwise the
  // pointer leads into the member and holds until a test changes play.
  const char* getSpeechPlayCommand(int, AvmCharacter*) override {
    return play.empty() ? nullptr : play.c_str();
  }
  const char* getSpeechStopCommand(int, AvmCharacter*) override {
    return stop.empty() ? nullptr : stop.c_str();
  }
  const char* getSpeechAudioFilename(int) override { return nullptr; }
  // Misses are recorded as well as hits, so a test can check which names were tried and in what
  // order. An unknown mark gives -1: with marks holding "sp1:T1" at 0.25, asking for "T1" gives -1
  // and asking for "sp1:T1" gives 0.25.
  float getMarkTime(int, const XMLCh* name) override {
    const auto found = marks.find(BML::toNarrow(name));
    markLookups.push_back(BML::toNarrow(name));
    return found == marks.end() ? -1.0f : found->second;
  }
  void requestComplete(int id) override { completed.push_back(id); }

  // Accepts or refuses a request. A positive id queues the callback as a command, so the reply
  // runs at a later update and not inside the request; with id 7 it reads "<callback> anna 7
  // SUCCESS". With 0 or a negative id nothing is queued and the caller learns of the refusal from
  // the return value alone.
  int answer(const char* agent, const char* callback) {
    if (id > 0) {
      const std::string line = std::string(callback) + " " + agent + " " + std::to_string(id) +
                               " " + reply;
      AvScene::getScene()->getCommandManager()->execute_later(line.c_str(), 0.0f);
    }
    return id;
  }

  // Returned for the next request: above 0 it is the request's number, otherwise a refusal.
  int id = 7;
  // Appended to the callback command after the id. An error may carry its reason here, as in
  // "ERROR  relay gone away".
  std::string reply = "SUCCESS";
  // Read when the engine asks for them, so a test has to fill these before it speaks.
  std::vector<VisemeData> visemes;
  // Seconds from the start of the utterance, under the exact name that is looked up, with or
  // without a prefix.
  std::map<std::string, float> marks;
  std::string play = "echo play";
  std::string stop = "echo stop";
  std::vector<std::string> codes;
  std::vector<std::string> markLookups;
  std::vector<int> completed;
};

// Base of the tests that talk to a voice. A test fills the fake, speaks through speakWithFake and
// then inspects the speech request found in the block that was realized.
class SpeechBehaviourTest : public BmlTest {
 protected:
  void SetUp() override {
    BmlTest::SetUp();
    frame(10.0);
    recordRealizedBlocks();
    ASSERT_NE(anna->getFaceController(), nullptr);
  }
  void TearDown() override {
    // Anna was given a plain pointer to the fake, which is a member of this fixture, so she loses
    // it before the fixture goes away.
    anna->setVoicePair(nullptr, "");
    anna->setVoiceBackupPair(nullptr, "");
    BmlTest::TearDown();
  }

  // The speech behaviour of the last realized block.
  std::shared_ptr<BML::SpeechRequest> lastSpeech() {
    // Null when no block was realized or the last one has no speech. After a block that failed to
    // start, the result can still be the speech of an earlier block, so a test that expects a new
    // one has to compare the two.
    if (realizedBlocks.empty()) return nullptr;
    for (const BML::BehaviorRequestPtr& b : realizedBlocks.back())
      if (auto speech = std::dynamic_pointer_cast<BML::SpeechRequest>(b)) return speech;
    return nullptr;
  }
  // The seven standard points in order: start, ready, stroke_start, stroke, stroke_end, relax and
  // end, so index 0 is the start and index 6 the end.
  std::vector<double> standardTimes(const std::shared_ptr<BML::SpeechRequest>& speech) {
    std::vector<double> times;
    for (int k = 0; k < 7; ++k) times.push_back(speech->getSyncPoints().standardTime(k));
    return times;
  }
  static void expectTimes(const std::vector<double>& actual, const std::vector<double>& expected) {
    // A fatal failure here leaves this helper but not the test that called it; the size check
    // keeps the loop below inside both lists.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(actual[k], expected[k], 1e-5) << k;
  }
  // Anna speaks the element through the fake; the reply runs at the frame at time.
  std::shared_ptr<BML::SpeechRequest> speakWithFake(const std::string& speech, double time,
                                                    const std::string& id = "m1",
                                                    const std::string& rest = "") {
    // The voice is set again for each utterance, which lets a test change the fake between calls.
    // No frame runs between the request and frame(time), so the reply is handled at time and the
    // expected times of the block count from there. The argument rest adds further behaviours to
    // the same block.
    anna->setVoicePair(&fake, "fake");
    EXPECT_EQ(run(request("anna", id, "<act><bml>" + speech + rest + "</bml></act>")), 0);
    frame(time);
    return lastSpeech();
  }

  FakeSpeech fake;
};

// Stroke spans the sounding visemes, while the silences marked "_" lie outside it. The arguments
// of a viseme are its name, weight, start, duration and two ramps.
TEST_F(SpeechBehaviourTest, SyncPointsFollowTheVisemes) {
  struct Case {
    const char* name;
    std::vector<VisemeData> visemes;
    std::vector<double> times;  // from the start, ready .. end
  };
  // In the first case silence fills 0 to 0.1, the lips are open from 0.1 to 0.3 and silence
  // follows until 0.5, which gives ready at 0.1, stroke_end at 0.3 and end at 0.5. With silences
  // alone the stroke begins at the start and runs to the end. In the last case the first viseme
  // ends at 2.0 and the second at 0.7, so the end is the latest one and not that of the last
  // viseme.
  const std::vector<Case> cases = {
      {"open between silences",
       {VisemeData("_", 1, 0, 0.1f, 0, 0), VisemeData("Ih", 1, 0.1f, 0.2f, 0, 0),
        VisemeData("_", 1, 0.3f, 0.2f, 0, 0)},
       {0, 0.1, 0.1, 0.1, 0.3, 0.3, 0.5}},
      {"only silences",
       {VisemeData("_", 1, 0, 0.1f, 0, 0), VisemeData("_", 1, 0.2f, 0.3f, 0, 0)},
       {0, 0, 0, 0, 0.5, 0.5, 0.5}},
      {"no visemes", {}, {0, 0, 0, 0, 0, 0, 0}},
      {"a long first viseme stretches the end",
       {VisemeData("Ih", 1, 0.0f, 2.0f, 0, 0), VisemeData("D", 1, 0.5f, 0.2f, 0, 0)},
       {0, 0, 0, 0, 2.0, 2.0, 2.0}},
  };
  double time = 10.0;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.visemes = c.visemes;
    // Five seconds between the cases are more than the longest utterance, 2.0 s, so a block is
    // over before the next one starts.
    time += 5.0;
    frame(time - 0.5);
    auto speech = speakWithFake("<speech type=\"text/plain\">Hi</speech>", time,
                                "s" + std::to_string(++n));
    ASSERT_NE(speech, nullptr);
    std::vector<double> expected;
    // The table counts from the start of the utterance, the sync points in scene time.
    for (double t : c.times) expected.push_back(time + t);
    expectTimes(standardTimes(speech), expected);
  }
  EXPECT_TRUE(logged("SpeechRequest has no visemes."));
}

TEST_F(SpeechBehaviourTest, LipsBecomeVisemeCommandsAndTheAudioStartsAfterTheSoundDelay) {
  // The first viseme gives just name, weight and time, the second also its duration and ramps; the
  // two forms lead to different commands below.
  fake.visemes = {VisemeData("Ih", 0.8f, 1.0f), VisemeData("D", 1, 0.5f, 0.4f, 0.1f, 0.2f)};
  anna->setSoundDelay(0.25f);
  frame(1.5);
  auto speech = speakWithFake("<speech type=\"text/plain\">Hi</speech>", 2.0);
  ASSERT_NE(speech, nullptr);
  const std::vector<std::pair<std::string, double>>& commands = speech->getCommands();
  // The commands stand in the order of the visemes with the audio last, not in order of time: 2.95
  // comes before 2.5. The short form becomes a curve 0.1 s wide around its time, from 2.0 + 1.0 -
  // 0.05 = 2.95. The full form starts at 2.0 + 0.5 = 2.5. The sound delay moves the audio alone,
  // to 2.0 + 0.25 = 2.25.
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].first, "char anna viseme Ih trap 0.8 0.1 0 0 ");
  EXPECT_NEAR(commands[0].second, 2.95, 1e-6);
  EXPECT_EQ(commands[1].first, "char anna viseme D trap 1 0.4 0.1 0.2 ");
  EXPECT_NEAR(commands[1].second, 2.5, 1e-6);
  EXPECT_EQ(commands[2], std::make_pair(std::string("echo play"), 2.25));
  // The delay belongs to the character and would carry over to the second utterance.
  anna->setSoundDelay(0.0f);

  // Without a play command the lips still play.
  fake.play.clear();
  frame(4.0);
  speech = speakWithFake("<speech type=\"text/plain\">Hi</speech>", 4.5, "m2");
  ASSERT_NE(speech, nullptr);
  EXPECT_EQ(speech->getCommands().size(), 2u);
  EXPECT_TRUE(logged("SpeechRequest has no audioPlay command."));
}

TEST_F(SpeechBehaviourTest, WordMarksBecomeSyncPointsOfTheBehaviour) {
  // The one viseme ends at 1.0, after both known marks, so these fall inside the stroke.
  fake.visemes = {VisemeData("Ih", 1, 0.0f, 1.0f, 0.1f, 0.1f)};
  // The two marks are known under different forms of their names, T1 with the id of the speech in
  // front and T2 without it, and T3 is not known at all. The empty type attribute in the element
  // below still yields marks, unlike a missing one.
  fake.marks = {{"sp1:T1", 0.25f}, {"T2", 0.5f}};
  frame(19.5);
  auto speech = speakWithFake(
      "<speech id=\"sp1\" type=\"\">Hello <tm id=\"T1\"/>big <tm id=\"x:T2\"/><tm id=\"T2\"/>"
      "<tm id=\"T3\"/><tm id=\"T3\"/><tm id=\"start\"/><tm id=\"\"/><b><tm id=\"T4\"/></b>"
      "world</speech>",
      20.0);
  ASSERT_NE(speech, nullptr);
  std::vector<std::string> names;
  for (const BML::NamedSyncPoint& point : speech->getSyncPoints())
    names.push_back(BML::toNarrow(point.name));
  // The marks before stroke_end, in document order; the duplicate, the standard name, the
  // empty id and the grandchild left out.
  EXPECT_EQ(names, (std::vector<std::string>{"start", "ready", "stroke_start", "stroke", "T1",
                                             "T2", "T3", "stroke_end", "relax", "end"}));
  EXPECT_TRUE(logged("ERROR: Invalid <tm> id=\"x:T2\""));
  EXPECT_TRUE(logged("Failed to insert word break SyncPoint \"T3\" into wbToSync map."));
  EXPECT_TRUE(logged("ERROR: Invalid <tm> id=\"start\""));
  auto& words = speech->getWorkBreakSync();
  // The count is checked before the lookups, because operator[] adds an entry for a name that is
  // missing.
  ASSERT_EQ(words.size(), 3u);
  // Mark times are offsets from the start of the speech: 20.0 + 0.25 and 20.0 + 0.5. T3 stays a
  // sync point of the behaviour but has no time.
  EXPECT_NEAR(words[BML::toXmlString("T1")]->time, 20.25, 1e-6);
  EXPECT_NEAR(words[BML::toXmlString("T2")]->time, 20.5, 1e-6);
  EXPECT_FALSE(BML::isTimeSet(words[BML::toXmlString("T3")]->time));
  EXPECT_TRUE(logged("No audioTime for Wordbreak SyncPoint \"T3\""));
  // The bare name is tried first and the name with the speech id second, and a hit ends the
  // search. T1 misses and is found as "sp1:T1", T2 is found at once, T3 misses twice.
  EXPECT_EQ(fake.markLookups,
            (std::vector<std::string>{"T1", "sp1:T1", "T2", "T3", "sp1:T3"}));
}

// The reverse of the lookup above: the mark carries a prefix and the back-end knows the bare name.
// The request is built directly, since a <tm> id with a colon is refused when an element is
// parsed.
TEST_F(SpeechBehaviourTest, AMarkTheBackEndDoesNotKnowIsLookedUpUnderItsOtherName) {
  TestProcessor own;
  const BML::BmlRequestPtr block = makeRequest(own, "x1");
  BML::BehaviorSyncPoints points;
  // There is no element to read, so the points get no times from attributes and are placed by
  // schedule below.
  points.parseStandardSyncPoints(nullptr, "u1", block);
  fake.marks = {{"T1", 0.3f}};
  BML::SpeechRequest speech("u1", "sp1", points, &fake, nullptr, 7, "",
                            {{BML::toXmlString("x:T1")}}, block);
  // The full name misses, the part after the colon is found at 0.3, and 5.0 + 0.3 = 5.3.
  speech.schedule(5.0);
  EXPECT_NEAR(speech.getWorkBreakSync()[BML::toXmlString("x:T1")]->time, 5.3, 1e-6);
  EXPECT_EQ(fake.markLookups, (std::vector<std::string>{"x:T1", "T1"}));
}

// A type problem or a bad mark name costs the marks but not the utterance: the block is still
// realized in each of these cases and the problem goes to the log.
TEST_F(SpeechBehaviourTest, TypesOtherThanPlainTextAndSsmlGiveNoMarks) {
  fake.visemes = {VisemeData("Ih", 1, 0.0f, 1.0f, 0.1f, 0.1f)};
  struct Case {
    std::string element;
    size_t marks;
    const char* logLine;
  };
  // SSML counts <mark name> and passes over <tm>, so the first case keeps w1 and drops w2. The
  // last name begins with a digit and is refused.
  const std::vector<Case> cases = {
      {"<speech type=\"application/ssml+xml\">a <mark name=\"w1\"/>b <tm id=\"w2\"/></speech>", 1,
       ""},
      {"<speech>a <tm id=\"w1\"/></speech>", 0, "Speech behavior lacks type attribute"},
      {"<speech type=\"audio/x\">a <tm id=\"w1\"/></speech>", 0,
       "Unrecognized speech behavior type=\"audio/x\""},
      {"<speech type=\"application/ssml+xml\"><mark name=\"9x\"/></speech>", 0,
       "ERROR: Invalid <mark> name=\"9x\""},
  };
  double time = 30.0;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    // A round takes 1.5 s and the viseme lasts 1.0 s, so the utterances do not overlap.
    frame(time += 1.0);
    auto speech = speakWithFake(c.element, time += 0.5, "t" + std::to_string(++n));
    ASSERT_NE(speech, nullptr);
    EXPECT_EQ(speech->getMarks().size(), c.marks);
    // An empty log line means that the case has no message to check.
    if (*c.logLine) { EXPECT_TRUE(logged(c.logLine)); }
  }
}

// The command that makes the request returns 0 even when the behaviour cannot be performed. The
// failure reaches the outside as an "end error" message for the block, which is what these cases
// look for.
TEST_F(SpeechBehaviourTest, RefusalsAndErrorAnswersFailTheBlock) {
  struct Case {
    const char* name;
    int id;
    std::string reply;
    bool voice;
    std::string failure;
  };
  // The first three cases end without a reply: there is no voice, or the id is not positive. The
  // other three are accepted and fail when the reply is read. A reason after ERROR loses its
  // leading spaces, a missing one gets a placeholder text, and a status that is neither SUCCESS
  // nor ERROR counts as an error too.
  const std::vector<Case> cases = {
      {"no voice", 7, "SUCCESS", false,
       "BML::ParsingException: No voice defined for actor \"anna\".  Cannot perform behavior "
       "\"BML_anna_f1_#1_<speech>\"."},
      {"refused, no backup", 0, "SUCCESS", true,
       "BML::ParsingException: No backup speech available"},
      {"a relay's -1", -1, "SUCCESS", true, "BML::ParsingException: No backup speech available"},
      {"bare error", 7, "ERROR", true, "SpeechInterface error: !!NO ERROR MESSAGE!!"},
      {"error with a reason", 7, "ERROR  relay gone away", true,
       "SpeechInterface error: relay gone away"},
      {"unknown status", 7, "MAYBE", true,
       "SpeechInterface error: !!INVALID SPEECH CALLBACK SUBCOMMAND (bml_old_processor)!!"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "f" + std::to_string(++n);
    fake.id = c.id;
    fake.reply = c.reply;
    anna->setVoicePair(c.voice ? &fake : nullptr, "fake");
    // Starts from an empty list, so that a match belongs to this case.
    sender.messages.clear();
    EXPECT_EQ(run(request("anna", id, "<act><bml><speech type=\"text/plain\">Hi</speech>"
                                      "</bml></act>")),
              0);
    frame(40.0 + n);
    // One message has to carry both the block's error prefix at its very beginning and the
    // expected reason; the two found in separate messages do not count.
    bool failed = false;
    for (const std::string& m : sender.messages)
      if (m.find("vrAgentBML anna " + id + " end error") == 0 &&
          m.find(c.failure) != std::string::npos)
        failed = true;
    EXPECT_TRUE(failed) << (sender.messages.empty() ? "" : sender.messages.back());
  }
  // A failed request must not stay in the list of those that wait for an answer.
  EXPECT_EQ(processor->pendingSpeechCount(), 0u);
}

TEST_F(SpeechBehaviourTest, ARefusedVoiceHandsTheUtteranceToItsBackup) {
  FakeSpeech backup;
  // Differs from the fake's default of 7, so the id on the finished request shows whose answer was
  // used.
  backup.id = 12;
  backup.visemes = {VisemeData("Ih", 1, 0.0f, 1.0f, 0.1f, 0.1f)};
  // Makes the first voice refuse, which sends the same utterance on to the backup under the
  // backup's own code.
  fake.id = 0;
  anna->setVoicePair(&fake, "first");
  anna->setVoiceBackupPair(&backup, "second");
  EXPECT_EQ(run(request("anna", "b1",
                        "<act><bml><speech type=\"text/plain\">Hi</speech></bml></act>")),
            0);
  frame(11.0);
  auto speech = lastSpeech();
  ASSERT_NE(speech, nullptr);
  EXPECT_EQ(speech->getSpeechImpl(), &backup);
  EXPECT_EQ(speech->getSpeechRequestId(), 12);
  EXPECT_EQ(fake.codes, std::vector<std::string>{"first"});
  EXPECT_EQ(backup.codes, std::vector<std::string>{"second"});
  // Runs past the end of the one-second viseme. The back-end that spoke is then told that its
  // request is complete, and told once.
  frames(11.0, 13.0, 0.1);
  EXPECT_EQ(backup.completed, std::vector<int>{12});

  // Only a backup: it takes the voice's place.
  anna->setVoicePair(nullptr, "");
  // Forgets the first hand-over, so the list below shows the second request alone.
  backup.codes.clear();
  EXPECT_EQ(run(request("anna", "b2",
                        "<act><bml><speech type=\"text/plain\">Hi</speech></bml></act>")),
            0);
  frame(13.5);
  EXPECT_EQ(backup.codes, std::vector<std::string>{"second"});
  ASSERT_NE(lastSpeech(), nullptr);
}

TEST_F(SpeechBehaviourTest, AnInterruptClosesTheLipsAndStopsTheAudio) {
  fake.visemes = {VisemeData("Ih", 1, 0.0f, 2.0f, 0.1f, 0.1f)};
  frame(10.5);
  auto speech = speakWithFake("<speech type=\"text/plain\">Hi</speech>", 11.0);
  ASSERT_NE(speech, nullptr);
  // Half a second into a two-second viseme, so lips and audio are both under way when the
  // interrupt arrives.
  frame(11.5);
  EXPECT_EQ(run("bp interrupt anna m1 0.5"), 0);
  frame(11.6);
  frame(11.7);
  // The fake's stop command is "echo stop", whose output lands in the log.
  EXPECT_TRUE(logged("stop"));
  // Left alone, the viseme would stay active until 13.0, so its absence at 11.7 shows that it was
  // cut short.
  EXPECT_FALSE(hasActiveCommand("char anna viseme Ih trap 1 2 0.1 0.1 "));
}

// A recorded voice end to end: the folder "speech" next to the working directory holds the
// utterance hello.wav and its timing hello.bml.
class RecordedVoiceTest : public SpeechBehaviourTest {
 protected:
  void SetUp() override {
    SpeechBehaviourTest::SetUp();
    char cwd[4096];
    // The working directory is shared by the whole process, so the old one is noted before the
    // change and restored in TearDown.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    _previous = cwd;
    std::filesystem::create_directories(_dir.path() / "speech");
    std::filesystem::copy_file(std::string(AVATERA_TEST_DATA_DIR) + "/speech/hello.bml",
                               _dir.path() / "speech" / "hello.bml");
    writeTestWav((_dir.path() / "speech" / "hello.wav").string(), 0.9);
    // The voice finds its folder "speech" relative to the working directory, so the files must be
    // in place and the directory changed before a test speaks.
    ASSERT_EQ(chdir(_dir.str().c_str()), 0);
    // The manager hands out the general interface; the cast gives access to the list of open
    // requests that the tests look into.
    audio = dynamic_cast<AudioFileSpeech*>(
        scene->getSpeechManager()->speech_audiofile());
    ASSERT_NE(audio, nullptr);
  }
  void TearDown() override {
    // A non-fatal check, so that the base class is still torn down when the change of directory
    // fails.
    EXPECT_EQ(chdir(_previous.c_str()), 0);
    SpeechBehaviourTest::TearDown();
  }

  // Belongs to the scene's speech manager; this is a borrowed pointer.
  AudioFileSpeech* audio = nullptr;

 private:
  ScratchDir _dir{"recorded_voice"};
  std::string _previous;
};

TEST_F(RecordedVoiceTest, AnUtteranceIsTimedFromItsLipsAndMarks) {
  // Fixes the settings that shape the viseme commands, so their text and times can be compared
  // exactly. The registered event turns block status changes into log lines such as "block
  // blockstart anna m3".
  for (const char* line : {"set character anna voice audiofile speech",
                           "char anna viseme plateau off", "char anna viseme magnitude 1",
                           "char anna viseme sounddelay 0", "bp feedback on",
                           "registerevent bmlstatus \"echo block $1\""})
    ASSERT_EQ(run(line), 0) << line;
  // The event's stroke refers to the mark T1 inside the speech sp1, so its time is known once the
  // utterance has been timed.
  const std::string block =
      "<act><bml><speech id=\"sp1\" ref=\"hello\" type=\"text/plain\">Hello <tm id=\"T1\"/>world"
      "</speech><event message=\"echo word\" stroke=\"sp1:T1\"/></bml></act>";
  ASSERT_EQ(run(request("anna", "m3", block)), 0);
  // The answer waits for the next update.
  EXPECT_TRUE(realizedBlocks.empty());
  EXPECT_EQ(processor->pendingSpeechCount(), 1u);
  // Requests are numbered from 1, and the entry exists from the moment of asking.
  ASSERT_EQ(audio->getSpeechRequestInfo().count(1), 1u);

  const double T = 10.5;
  frame(T);
  // Either sign is enough to show that the reply has been handled.
  EXPECT_TRUE(logged("bp speech_ready  anna 1 SUCCESS") || processor->pendingSpeechCount() == 0);
  auto speech = lastSpeech();
  ASSERT_NE(speech, nullptr);
  // The open viseme lasts from 0 to 0.6 and the silence from 0.3 to 0.9. The stroke therefore ends
  // at 0.6 and the block at 0.9.
  expectTimes(standardTimes(speech), {T, T, T, T, T + 0.6, T + 0.6, T + 0.9});
  EXPECT_NEAR(speech->getWorkBreakSync()[BML::toXmlString("T1")]->time, T + 0.4, 1e-6);
  // The curves overlap: the silence opens at 0.3, just as the first viseme begins its closing ramp
  // of 0.3.
  const std::vector<std::pair<std::string, double>> expected = {
      {"char anna viseme Ih trap 1 0.6 0.3 0.3 ", T},
      {"char anna viseme _ trap 1 0.6 0.3 0.3 ", T + 0.3},
      {"send PlaySound \"speech/hello.wav\" anna", T}};
  ASSERT_EQ(speech->getCommands().size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(speech->getCommands()[k].first, expected[k].first);
    EXPECT_NEAR(speech->getCommands()[k].second, expected[k].second, 1e-6);
  }
  EXPECT_TRUE(sent("vrAgentBML anna m3 start"));
  EXPECT_TRUE(sent("PlaySound \"speech/hello.wav\" anna"));
  EXPECT_TRUE(logged("block blockstart anna m3"));

  // The frames at 0.35 and 0.45 enclose the mark at 0.4, so the event must fire between them.
  frame(T + 0.35);
  EXPECT_FALSE(sent("echo word"));
  frame(T + 0.45);
  EXPECT_TRUE(sent("echo word"));
  frame(T + 0.85);
  EXPECT_FALSE(sent("vrAgentBML anna m3 end complete"));
  // The back-end keeps the entry while the block is running and gives it up after the end at 0.9.
  EXPECT_EQ(audio->getSpeechRequestInfo().count(1), 1u);
  frame(T + 0.95);
  frame(T + 1.0);
  EXPECT_TRUE(sent("vrAgentBML anna m3 end complete"));
  EXPECT_TRUE(logged("block blockend anna m3"));
  EXPECT_EQ(audio->getSpeechRequestInfo().count(1), 0u);
  // Cleaning up stays inside the engine: no outgoing message mentions it.
  for (const std::string& m : sender.messages) EXPECT_EQ(m.find("prune"), std::string::npos) << m;
}

// In each round a first block starts at t and ends at t + 0.9, and a second one with the policy
// under test is asked for at t + 0.3, in the middle of it.
TEST_F(RecordedVoiceTest, UtterancePoliciesMeetABlockStillSpeaking) {
  ASSERT_EQ(run("set character anna voice audiofile speech"), 0);
  ASSERT_EQ(run("char anna viseme plateau off"), 0);
  const auto speech = [](const std::string& policy) {
    return "<act><bml><speech ref=\"hello\" type=\"text/plain\" policy=\"" + policy +
           "\">Hello</speech></bml></act>";
  };
  double t = 20.0;
  for (const std::string policy : {"ignore", "queue", "interrupt"}) {
    SCOPED_TRACE(policy);
    t += 5.0;
    sender.messages.clear();
    ASSERT_EQ(run(request("anna", "m9", speech("none"))), 0);
    frame(t);
    auto first = lastSpeech();
    ASSERT_NE(first, nullptr);
    // Kept as a number, because the queued block is later compared with it and the first request
    // may be gone by then.
    const double firstEnd = first->getSyncPoints().standardTime(6);
    EXPECT_NEAR(firstEnd, t + 0.9, 1e-6);
    frame(t + 0.3);
    ASSERT_EQ(run(request("anna", "m10", speech(policy))), 0);
    frame(t + 0.4);
    if (policy == "ignore") {
      // With "ignore" the newcomer is the one that fails, and the error names the reason.
      bool refused = false;
      for (const std::string& m : sender.messages)
        if (m.find("vrAgentBML anna m10 end error") == 0 &&
            m.find("is already performing an utterance") != std::string::npos)
          refused = true;
      EXPECT_TRUE(refused);
    } else if (policy == "queue") {
      auto second = lastSpeech();
      ASSERT_NE(second, nullptr);
      // Without a new block, lastSpeech would return the first one again.
      ASSERT_NE(second, first);
      // The queued utterance begins exactly where the running one ends, at t + 0.9, and the
      // running one is left alone.
      EXPECT_NEAR(second->getSyncPoints().standardTime(0), firstEnd, 1e-6);
      EXPECT_FALSE(sent("vrAgentBML anna m9 end interrupted"));
    } else {
      // The running block is reported as interrupted and its sound is stopped by file name.
      EXPECT_TRUE(sent("vrAgentBML anna m9 end interrupted"));
      EXPECT_TRUE(sent("StopSound \"speech/hello.wav\" "));
    }
    // However each block ended, the back-end keeps nothing of it.
    first.reset();
    // Long enough for the queued case, which ends at t + 0.9 + 0.9 = t + 1.8.
    frames(t + 0.5, t + 3.0, 0.1);
    EXPECT_EQ(processor->pendingSpeechCount(), 0u);
    EXPECT_TRUE(audio->getSpeechRequestInfo().empty());
  }
}

TEST_F(RecordedVoiceTest, RefsThatWouldLeaveTheFolderAreRefused) {
  ASSERT_EQ(run("set character anna voice audiofile speech"), 0);
  std::filesystem::create_directories("speech/sub");
  // The timing file is copied without a sound file, which is enough for "sub/hello" to be
  // accepted.
  std::filesystem::copy_file("speech/hello.bml", "speech/sub/hello.bml");
  struct Case {
    const char* ref;
    bool accepted;
  };
  // A subfolder is fine, but a step upwards is refused even where the path would lead back inside,
  // as in "sub/../hello", and with backslashes too. A quote is refused as well; the play command
  // puts the file name between quotes, and one inside the name would end it early.
  const std::vector<Case> cases = {
      {"hello", true},      {"sub/hello", true},       {"../speech/hello", false},
      {"sub/../hello", false}, {"sub\\..\\hello", false}, {"/tmp/hello", false},
      {"hel&quot;lo", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref);
    const std::string id = "r" + std::to_string(++n);
    sender.messages.clear();
    ASSERT_EQ(run(request("anna", id,
                          std::string("<act><bml><speech ref=\"") + c.ref +
                              "\" type=\"text/plain\">x</speech></bml></act>")),
              0);
    // The frames are a second apart and the recording lasts 0.9 s, so an accepted utterance is
    // over before the next one starts.
    frame(10.0 + n);
    bool failed = false;
    for (const std::string& m : sender.messages)
      if (m.find("vrAgentBML anna " + id + " end error") == 0) failed = true;
    EXPECT_EQ(failed, !c.accepted);
  }
  EXPECT_TRUE(logged("ref \"../speech/hello\" is refused"));
}

}  // namespace

namespace {

// Base of the tests whose voice lives in another process. Outgoing messages go to the relay bus,
// which passes speech commands to the peer and brings its replies back to the engine.
class RemoteVoiceTest : public BmlTest {
 protected:
  void SetUp() override {
    BmlTest::SetUp();
    // Takes the place of the sender used elsewhere, so these tests look for messages with relayed
    // and not with sent.
    scene->setParloManager(nullptr, nullptr, &relay);
    relay.loopBack = true;
    frame(10.0);
    recordRealizedBlocks();
  }
  void TearDown() override {
    // The scene must not keep a pointer to the relay, which is a member of this fixture.
    scene->setParloManager(nullptr, nullptr, nullptr);
    BmlTest::TearDown();
  }
  // Compares whole messages; a text that merely begins with the wanted one does not count.
  bool relayed(const std::string& message) const {
    for (const std::string& m : relay.messages)
      if (m == message) return true;
    return false;
  }
  // Block m1: "<words><tm T1/>world" in the voice, with "echo word" at the mark.
  void speakWithWordEvent(const std::string& voice, const std::string& words) {
    ASSERT_EQ(run("set character anna voice remote " + voice), 0);
    ASSERT_EQ(run("char anna viseme plateau off"), 0);
    ASSERT_EQ(run(request("anna", "m1",
                          "<act><bml><speech id=\"sp1\" type=\"text/plain\">" + words +
                              "<tm id=\"T1\"/>world</speech><event message=\"echo word\" "
                              "stroke=\"sp1:T1\"/></bml></act>")),
              0);
  }
  // The order of these three members matters: the peer is built from the folder's path and the bus
  // from the peer.
  ScratchDir dir{"speech_relay"};
  // The relay resolves the engine's "../../data/cache/audio/..." two levels down in its folder.
  SpeechRelayPeer peer{dir.path(), dir.path() / "relay" / "bin"};
  SpeechRelayBus relay{peer};
};

TEST_F(RemoteVoiceTest, ARemoteVoiceSpeaksThroughTheRelay) {
  // The answer gives start times but no durations for the visemes, so the lengths and ramps in the
  // commands below are the engine's own.
  peer.canned = "<speak><viseme type=\"Ih\" start=\"0.1\"/><viseme type=\"_\" start=\"0.4\"/>"
                 "<mark name=\"T1\" time=\"0.3\"/><soundFile name=\"/tmp/relay/utt1.aiff\"/>"
                 "</speak>";
  ASSERT_NO_FATAL_FAILURE(speakWithWordEvent("voice_a", "Hello "));
  // Asking sends exactly one message, before any further frame. Its file name is compared up to
  // "utt_", and the word mark has to be part of the text that is sent.
  ASSERT_EQ(relay.messages.size(), 1u);
  EXPECT_EQ(relay.messages[0].find("RemoteSpeechCmd speak anna 1 voice_a ../../data/cache/audio/"
                                   "utt_"),
            0u);
  EXPECT_NE(relay.messages[0].find("<mark name=\"T1\""), std::string::npos);
  // The reply comes at the next update and the block starts with it.
  const double T = 10.5;
  frame(T);
  ASSERT_FALSE(realizedBlocks.empty());
  std::shared_ptr<BML::SpeechRequest> speech;
  for (const BML::BehaviorRequestPtr& b : realizedBlocks.back())
    if (auto s = std::dynamic_pointer_cast<BML::SpeechRequest>(b)) speech = s;
  ASSERT_NE(speech, nullptr);
  const std::vector<std::pair<std::string, double>> expected = {
      {"char anna viseme Ih trap 1 0.6 0.3 0.3 ", T + 0.1},
      {"char anna viseme _ trap 1 0.6 0.3 0.3 ", T + 0.4},
      {"send PlaySound \"/tmp/relay/utt1.aiff\" anna", T}};
  ASSERT_EQ(speech->getCommands().size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(speech->getCommands()[k].first, expected[k].first);
    EXPECT_NEAR(speech->getCommands()[k].second, expected[k].second, 1e-6);
  }
  // The last viseme starts at 0.4 and lasts 0.6, which puts the end at 1.0.
  EXPECT_NEAR(speech->getSyncPoints().standardTime(6), T + 1.0, 1e-6);
  EXPECT_TRUE(relayed("PlaySound \"/tmp/relay/utt1.aiff\" anna"));
  frame(T + 0.25);
  EXPECT_FALSE(relayed("echo word"));
  frame(T + 0.35);
  EXPECT_TRUE(relayed("echo word"));
  // Goes on beyond the ten seconds after which an unanswered request is given up, so a time-out
  // that was still armed would show in the log.
  frames(T + 0.4, T + 12.0, 0.5);
  EXPECT_TRUE(relayed("vrAgentBML anna m1 end complete"));
  // Answered and completed: no time-out is reported.
  EXPECT_FALSE(logged("NOT RECIEVED"));
}

// The relay really speaks (espeak-ng): its AIFF file, phonemes and word mark drive the block.
TEST_F(RemoteVoiceTest, ARemoteVoiceSpeaksWhatTheRelaySynthesised) {
  ASSERT_NO_FATAL_FAILURE(speakWithWordEvent("en", "Hello there "));
  const double T = 10.5;
  frame(T);

  // The relay wrote the file the engine named, inside its own folder.
  std::filesystem::path file;
  // Searches the whole scratch folder, so a file written to the wrong place is still found and
  // then fails the check of its parent folder.
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::recursive_directory_iterator(dir.path()))
    if (entry.path().extension() == ".aiff") file = entry.path();
  // Without a working synthesiser no sound file is expected, but the phonemes and the mark
  // reported by the peer are checked in both cases.
  if (peer.speaks()) {
    ASSERT_FALSE(file.empty()) << "the relay wrote no AIFF file";
    EXPECT_EQ(file.parent_path(), dir.path() / "data" / "cache" / "audio");
    SF_INFO info{};
    SNDFILE* sound = sf_open(file.string().c_str(), SFM_READ, &info);
    ASSERT_NE(sound, nullptr);
    // Closed before the checks, which need nothing but info, a plain structure that the file does
    // not own.
    sf_close(sound);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_AIFF);
    // The cast avoids an integer division, which would turn a sound of 0.9 s into 0.
    EXPECT_GT(double(info.frames) / info.samplerate, 0.5) << "too short for three words";
  } else {
    file = (dir.path() / "data" / "cache" / "audio").string();
  }

  ASSERT_FALSE(realizedBlocks.empty());
  std::shared_ptr<BML::SpeechRequest> speech;
  for (const BML::BehaviorRequestPtr& b : realizedBlocks.back())
    if (auto s = std::dynamic_pointer_cast<BML::SpeechRequest>(b)) speech = s;
  ASSERT_NE(speech, nullptr);

  // Lips: one viseme command per phoneme the relay reported, at its time.
  std::vector<SpeechRelayPeer::Event> phonemes;
  // A negative value stands for a mark that was not reported. The relay counts in milliseconds,
  // the engine in seconds.
  double markTime = -1.0;
  for (const SpeechRelayPeer::Event& e : peer.events) {
    if (!e.mark) phonemes.push_back(e);
    if (e.mark && e.name == "T1") markTime = e.milliseconds / 1000.0;
  }
  ASSERT_GE(phonemes.size(), 4u);
  ASSERT_GT(markTime, 0.0) << "the relay reported no word mark";
  std::vector<std::pair<std::string, double>> lips;
  std::string play;
  for (const auto& command : speech->getCommands()) {
    if (command.first.rfind("char anna viseme ", 0) == 0) lips.push_back(command);
    if (command.first.rfind("send PlaySound ", 0) == 0) {
      play = command.first;
      EXPECT_NEAR(command.second, T, 1e-6);
    }
  }
  // The counts have to agree before the loop, which indexes both lists with the same k.
  ASSERT_EQ(lips.size(), phonemes.size());
  for (size_t k = 0; k < lips.size(); ++k) {
    SCOPED_TRACE(lips[k].first);
    // The space after the name makes it match as a whole, so a phoneme whose name merely begins
    // another one does not pass.
    EXPECT_EQ(lips[k].first.rfind("char anna viseme " + phonemes[k].name + " ", 0), 0u);
    EXPECT_NEAR(lips[k].second, T + phonemes[k].milliseconds / 1000.0, 1e-4);
  }
  // The sound is the relay's file, by its absolute path.
  const std::string soundFile = play.substr(play.find('"') + 1, play.rfind('"') - play.find('"') - 1);
  EXPECT_TRUE(std::filesystem::path(soundFile).is_absolute()) << play;
  if (peer.speaks()) {
    EXPECT_EQ(std::filesystem::path(soundFile), file);
  }

  // The word event waits for the relay's mark.
  frame(T + markTime - 0.05);
  EXPECT_FALSE(relayed("echo word"));
  frame(T + markTime + 0.05);
  EXPECT_TRUE(relayed("echo word"));
  frames(T + markTime + 0.1, T + 12.0, 0.5);
  EXPECT_TRUE(relayed("vrAgentBML anna m1 end complete"));
  EXPECT_FALSE(logged("NOT RECIEVED"));
}

TEST_F(RemoteVoiceTest, ARelayThatNeverAnswersFailsTheBlockAfterTenSeconds) {
  ASSERT_EQ(run("set character anna voice remote voice_a"), 0);
  relay.loopBack = false;
  // No answer: the relay stays silent.
  RecordingSender silent;
  // Receives the messages without replying, so the request stays open, and it also collects the
  // error that is reported at the end.
  scene->setParloManager(nullptr, nullptr, &silent);
  ASSERT_EQ(run(request("anna", "m2", "<act><bml><speech type=\"text/plain\">Hi</speech></bml>"
                                      "</act>")),
            0);
  // The request is made at 10.0, so the limit of ten seconds falls between the last of these
  // frames at 19.9 and the one at 20.1.
  frames(10.1, 19.9, 0.2);
  EXPECT_FALSE(logged("NOT RECIEVED"));
  frame(20.1);
  EXPECT_TRUE(logged("NOT RECIEVED for utterance #1"));
  bool failed = false;
  for (const std::string& m : silent.messages)
    if (m.find("vrAgentBML anna m2 end error") == 0 &&
        m.find("Remote speech process timed out") != std::string::npos)
      failed = true;
  EXPECT_TRUE(failed);
  EXPECT_EQ(processor->pendingSpeechCount(), 0u);
  // The silent sender is local to this test, so the scene is given the relay again before it goes
  // out of scope.
  scene->setParloManager(nullptr, nullptr, &relay);
}

}  // namespace

namespace {

// Base of the tests whose voice sends text to the renderer in place of sound. The streamer records
// what it is given to speak.
class TextVoiceTest : public BmlTest {
 protected:
  void SetUp() override {
    BmlTest::SetUp();
    scene->setSkeletonStreamer(&streamer);
    frame(10.0);
    recordRealizedBlocks();
  }
  void TearDown() override {
    scene->setSkeletonStreamer(nullptr);
    BmlTest::TearDown();
  }
  FakeStreamer streamer;
};

TEST_F(TextVoiceTest, EachPieceGoesToTheRendererAtItsMark) {
  ASSERT_EQ(run("set character anna voice text t1"), 0);
  // The text is split at the mark into "Hello " and "world", and the time attribute on <tm> says
  // when the second piece is due.
  ASSERT_EQ(run(request("anna", "m1",
                        "<act><bml><speech id=\"sp1\" type=\"text/plain\">Hello <tm id=\"T1\" "
                        "time=\"0.5\"/>world</speech><event message=\"echo word\" "
                        "stroke=\"sp1:T1\"/></bml></act>")),
            0);
  const double T = 10.25;
  frame(T);
  ASSERT_FALSE(realizedBlocks.empty());
  frame(T + 0.1);
  // A record holds the request's number, the character and the text. The first piece goes out with
  // the start of the block.
  EXPECT_EQ(streamer.spokenTexts(), (std::vector<std::string>{"1|anna|Hello "}));
  frame(T + 0.45);
  EXPECT_FALSE(sent("echo word"));
  // The second piece is held back until the mark at 0.5 and then goes out together with the event
  // tied to it.
  EXPECT_EQ(streamer.spokenTexts().size(), 1u);
  frame(T + 0.55);
  EXPECT_EQ(streamer.spokenTexts(), (std::vector<std::string>{"1|anna|Hello ", "1|anna|world"}));
  EXPECT_TRUE(sent("echo word"));
  frames(T + 0.6, T + 3.0, 0.25);
  EXPECT_TRUE(sent("vrAgentBML anna m1 end complete"));
}

}  // namespace

namespace {

// Keeps the last report. The five lists run in parallel: entry i of each describes the same
// gesture or head movement.
class GestureReportHesk : public Hesk {
 public:
  bool executeSpeechRequest(std::vector<std::string> names, std::vector<std::string> types,
                            std::vector<float> times, std::vector<std::string> targets,
                            std::vector<std::string> values) override {
    ++calls;
    // The parameters hide the members of the same name, hence the explicit this.
    this->names = names;
    this->types = types;
    this->times = times;
    this->targets = targets;
    this->values = values;
    return true;
  }
  int calls = 0;
  std::vector<std::string> names, types, targets, values;
  std::vector<float> times;
};

TEST_F(SpeechBehaviourTest, ASpokenBlockReportsItsGesturesInBlockOrderThenItsHeadMoves) {
  // "right" swings the right arm only, "left" the left one: each has one faster wrist.
  AvAssetManager* assets = scene->getAssetManager();
  // The gestures in the block refer to these motions by name, so they are added before the
  // request.
  assets->addMotion(swingTestMotion("right", 1.0f, 0.0f, {"r_shoulder"}));
  assets->addMotion(swingTestMotion("left", 1.0f, 0.0f, {"l_shoulder"}));
  GestureReportHesk hesk;
  anna->setHesk(&hesk);
  // Three seconds of speech reach past the start of the last gesture at 2.6.
  fake.visemes = {VisemeData("Ih", 1, 0, 3.0f, 0, 0)};
  auto speech = speakWithFake("<speech type=\"text/plain\">Hi</speech>", 10.0, "m1",
                              "<gesture name=\"right\" group=\"b\"/>"
                              "<head type=\"NOD\" group=\"a\" start=\"0.3\"/>"
                              "<gesture name=\"left\" group=\"a\" start=\"1.5\"/>"
                              "<gesture name=\"left\" start=\"2.6\"/>");
  // The recorder is local to this test, so it is taken away before the first check that could
  // leave the test early.
  anna->setHesk(nullptr);
  ASSERT_NE(speech, nullptr);
  ASSERT_EQ(realizedBlocks.size(), 1u);
  std::vector<std::shared_ptr<BML::GestureRequest>> gestures;
  for (const BML::BehaviorRequestPtr& b : realizedBlocks[0])
    if (auto g = std::dynamic_pointer_cast<BML::GestureRequest>(b)) gestures.push_back(g);
  ASSERT_EQ(gestures.size(), 3u);
  // The comparisons below pair report entries with gestures by index, which holds as long as no
  // gesture was filtered out.
  for (const auto& g : gestures) ASSERT_FALSE(g->filtered);

  ASSERT_EQ(hesk.calls, 1);
  // The ungrouped third gesture is left out; the nod's group gets its head entry after them.
  EXPECT_EQ(hesk.names, (std::vector<std::string>{"b", "a", "a"}));
  EXPECT_EQ(hesk.types, (std::vector<std::string>{"gesture", "gesture", "head"}));
  // The target is the faster wrist with the character's name in front. A head entry has neither a
  // target nor a value.
  EXPECT_EQ(hesk.targets, (std::vector<std::string>{"anna:r_wrist", "anna:l_wrist", ""}));
  ASSERT_EQ(hesk.times.size(), 3u);
  // Reported times count from the present moment, while sync points are in scene time, so the
  // current time is subtracted. Index 1 is the ready point.
  const double t0 = scene->getSimulationManager()->getTime();
  // Covers the two gesture entries; entry 2 is the head movement.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(hesk.times[i], gestures[i]->getSyncPoints().standardTime(1) - t0, 1e-4);
    // Each reported motion is bound to anna's skeleton and its wrist speed is the value.
    auto* motion = dynamic_cast<AvMotion*>(gestures[i]->getMotionController()->motion());
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->connected_skeleton(), anna->getSkeleton());
    AvJoint* wrist = anna->getSkeleton()->getJointByName(i == 0 ? "r_wrist" : "l_wrist");
    const float speed = motion->getJointSpeed(wrist, float(motion->getTimeStart()),
                                              float(motion->getTimeStop()));
    // Has to hold first, because the tolerance in the next check is a fraction of the speed and
    // would be zero for a wrist at rest.
    EXPECT_GT(speed, 0.0f);
    EXPECT_NEAR(std::stof(hesk.values[i]), speed, 1e-5f * speed);
  }
  EXPECT_GT(hesk.times[1], hesk.times[0]);
  EXPECT_EQ(hesk.values[2], "");
}

}  // namespace
