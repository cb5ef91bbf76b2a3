// Speech timed by its text: pieces at their marks, handed to the streaming renderer.
#include "speech/text_speech.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/av_command_manager.h"
#include "commands/gm_cmd_seq.h"
#include "commands/sequence_manager.h"
#include "scene/av_character.h"
#include "scene/av_simulation_manager.h"
#include "skeleton/av_skeleton.h"
#include "speech/av_speech_manager.h"
#include "speech/viseme_data.h"
#include "../scene/fake_skeleton_streamer.h"
#include "speech_test_support.h"

namespace {

// Fixture for the text back-end: it makes one character, fetches the back-end and starts
// simulation time at 1. No streamer is attached, so a test that wants to see spoken pieces
// attaches its own.
class TextSpeechTest : public SpeechSceneTest {
 protected:
  void SetUp() override {
    SpeechSceneTest::SetUp();
    scene->createCharacter("anna", "")->init(new AvSkeleton);
    text = dynamic_cast<text_speech*>(scene->getSpeechManager()->speech_text());
    // The cast gives null if the text voice is of another type, and the tests use the pointer
    // unchecked.
    ASSERT_NE(text, nullptr);
    frame(1.0);
  }
  void TearDown() override {
    // The scene must let go of the streamer, a member of this fixture, before it is destroyed.
    scene->setSkeletonStreamer(nullptr);
    SpeechSceneTest::TearDown();
  }
  void frame(double time) {
    scene->getSimulationManager()->setTime(time);
    scene->update();
  }
  std::vector<std::pair<float, std::string>> pieces(int id) {
    std::vector<std::pair<float, std::string>> list;
    // An unknown or dropped id has no sequence and gives an empty list. Times are those stored in
    // the sequence, counted from its start and not from the simulation's zero.
    if (const gmCmdSeq* seq = text->speechSequence(id))
      for (const gmCmdSeq::event_t* e = seq->first(); e; e = e->next) list.emplace_back(e->time, e->cmd);
    return list;
  }

  FakeStreamer streamer;
  text_speech* text = nullptr;
};

TEST_F(TextSpeechTest, PiecesAreTimedByTheMarkBeforeThem) {
  const int id = text->requestSpeechAudio(
      "anna", "", "<speech>Hello <mark name=\"m1\" time=\"0.5\"/> big <b>nested</b>world"
                  "<mark name=\"m2\"/>!</speech>",
      "echo ");
  EXPECT_EQ(id, 1);
  // Text before the first mark starts at 0, and m1 moves the time to 0.5. The word inside the b
  // element is left out, as just the text directly below speech is spoken. m2 has no time, so the
  // last piece stays at 0.5.
  const std::vector<std::pair<float, std::string>> expected = {
      {0.0f, "text_speech 1 anna Hello "}, {0.5f, "text_speech 1 anna  big "},
      {0.5f, "text_speech 1 anna world"}, {0.5f, "text_speech 1 anna !"}};
  EXPECT_EQ(pieces(id), expected);
  // The callback does not run inside the request; it waits for the next frame, which gives the
  // caller time to store the id.
  EXPECT_FALSE(logged("anna 1 SUCCESS"));
  frame(1.1);
  EXPECT_TRUE(logged("anna 1 SUCCESS"));
  // Playing means running the command with the id alone, which starts the stored pieces. There is
  // no audio file, hence the null file name below.
  EXPECT_STREQ(text->getSpeechPlayCommand(1, nullptr), "text_speech 1");
  EXPECT_STREQ(text->getSpeechStopCommand(1, nullptr), "");
  EXPECT_EQ(text->getSpeechAudioFilename(1), nullptr);
  EXPECT_FLOAT_EQ(text->getMarkTime(1, u"m1"), 0.5f);
  // A mark without a time has none.
  EXPECT_EQ(text->getMarkTime(1, u"m2"), -1.0f);
  EXPECT_TRUE(logged("ERROR: text_speech::getMarkTime(1,\"m2\"): Mark Id Not Found"));
  // An offset after the name is not worked out; the text is taken as a mark name and not found.
  EXPECT_EQ(text->getMarkTime(1, u"m1+1"), -1.0f);

  // Plain text: its tm marks with times are found.
  const int plain = text->requestSpeechAudio(
      "anna", "", "<speech type=\"text/plain\">a <tm id=\"w\" time=\"0.25\"/>b</speech>", "echo ");
  EXPECT_FLOAT_EQ(text->getMarkTime(plain, u"w"), 0.25f);

  // Empty and unparsable utterances still get an id and their answer.
  EXPECT_EQ(text->requestSpeechAudio("anna", "", "<speech/>", "echo "), 3);
  EXPECT_EQ(text->requestSpeechAudio("anna", "", "not xml", "echo "), 4);
  // Request 4 could not be parsed, so it has an id but no document to read visemes from.
  EXPECT_EQ(text->getVisemes(4, nullptr), nullptr);
  frame(1.2);
  EXPECT_TRUE(logged("anna 3 SUCCESS"));
  EXPECT_TRUE(logged("anna 4 SUCCESS"));
}

TEST_F(TextSpeechTest, VisemesCloseTheOneBefore) {
  const int id = text->requestSpeechAudio(
      "anna", "", "<speech><viseme type=\"a\" start=\"0.1\"/><x><viseme type=\"_b\" start=\"0.3\"/>"
                  "</x><viseme start=\"0.4\"/><viseme type=\"c\" start=\"0.5\"/></speech>",
      "echo ");
  // The caller owns both the vector and the objects in it; the loop below deletes the latter.
  std::unique_ptr<std::vector<VisemeData*>> list(text->getVisemes(id, nullptr));
  ASSERT_NE(list, nullptr);
  std::vector<std::string> records;
  for (VisemeData* v : *list) {
    // Each record becomes id, weight and time in tenths. Adding 0.5 before the cut rounds, so that
    // 0.3 stored as a float cannot end up as 2.
    records.push_back(v->id + " " + std::to_string(int(v->weight)) + " " +
                      std::to_string(int(v->time * 10 + 0.5f)));
    delete v;
  }
  // When _b starts at 0.3, a gets a record of weight 0 at that same time, placed before _b's own.
  // No such record follows for _b or for c. The viseme nested in x counts, and the one without a
  // type is skipped with a log line.
  EXPECT_EQ(records, (std::vector<std::string>{"a 1 1", "a 0 3", "_b 1 3", "c 1 5"}));
  EXPECT_TRUE(logged("<viseme> without type= attribute found"));
}

TEST_F(TextSpeechTest, ThePlayCommandHandsThePiecesToTheRendererAndCanReplay) {
  const int id = text->requestSpeechAudio(
      "anna", "", "<speech>one <mark name=\"m\" time=\"0.5\"/>two</speech>", "echo ");
  frame(2.0);
  // Without a streamer the pieces go nowhere.
  ASSERT_EQ(scene->getCommandManager()->execute("text_speech 1 anna lost"), 0);
  // Attached after the lost piece was sent, so the checks below also show that it was not held
  // back for later.
  scene->setSkeletonStreamer(&streamer);
  // The id alone starts the sequence at the current time, 2.0; with an agent and text after it,
  // the same command speaks one piece.
  ASSERT_EQ(scene->getCommandManager()->execute("text_speech 1"), 0);
  frame(2.0);
  EXPECT_EQ(streamer.spokenTexts(), (std::vector<std::string>{"1|anna|one "}));
  // The second piece is due at 2.0 + 0.5 = 2.5, so 2.4 is too early and 2.6 is late enough.
  frame(2.4);
  EXPECT_EQ(streamer.spokenTexts().size(), 1u);
  frame(2.6);
  EXPECT_EQ(streamer.spokenTexts(), (std::vector<std::string>{"1|anna|one ", "1|anna|two"}));
  // Completed: the document goes, the pieces stay for a replay.
  text->requestComplete(id);
  EXPECT_EQ(text->getVisemes(id, nullptr), nullptr);
  EXPECT_EQ(text->getMarkTime(id, u"m"), -1.0f);
  streamer.calls.clear();
  frame(3.0);
  // The replay counts from 3.0, so its second piece is due at 3.5, before the frame at 3.6.
  ASSERT_EQ(scene->getCommandManager()->execute("text_speech 1"), 0);
  frame(3.0);
  frame(3.6);
  EXPECT_EQ(streamer.spokenTexts().size(), 2u);
  // Only the latest completed requests keep theirs.
  for (size_t k = 0; k < text_speech::kMaxCompletedSequences; ++k)
    text->requestComplete(text->requestSpeechAudio("anna", "", "<speech>x</speech>", "echo "));
  // The loop completes as many requests as may be kept, which pushes out the oldest, the one with
  // this id. The next id is then the oldest survivor.
  EXPECT_EQ(text->speechSequence(id), nullptr);
  EXPECT_NE(text->speechSequence(id + 1), nullptr);
  // An id that is no number or is unknown is no error for the command: it returns 0.
  EXPECT_EQ(scene->getCommandManager()->execute("text_speech nope"), 0);
  EXPECT_EQ(scene->getCommandManager()->execute("text_speech 999"), 0);
}

}  // namespace
