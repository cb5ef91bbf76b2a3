/*
 * Runs "set character" and "RemoteSpeechCmd" lines through the command manager and checks what
 * they leave behind on a character named bob. The fixture gives the scene a fake set of speech
 * back-ends, so a test can compare the pointer and code bob holds with known values and read what
 * the local relay was told. Each command goes in as text; its result code, bob's state and the
 * captured log are then compared. Commands within a test share bob, so their order matters.
 */
#include "commands/av_set_character_command.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "av_command_test_fixture.h"
#include "scene/av_character.h"
#include "scene/av_speech_backends.h"
#include "skeleton/av_skeleton.h"

namespace {

// Makes a distinct non-null pointer out of a small number. It points at no object, so it may be
// compared or printed but must not be dereferenced.
SpeechInterface* backend(int id) { return reinterpret_cast<SpeechInterface*>(uintptr_t(id)); }

class FakeSpeechBackends : public AvSpeechBackends {
 public:
  SpeechInterface* getSpeechBackend(const std::string& kind) override {
    static const std::map<std::string, int> kinds = {
        {"remote", 1}, {"audiofile", 2}, {"text", 3}, {"local", 4}};
    auto it = kinds.find(kind);
    return it == kinds.end() ? nullptr : backend(it->second);
  }
  // Voices are kept in call order, so a test can check both which ones were sent and in what
  // sequence.
  void setLocalRelayVoice(const std::string& voice) override { relayVoices.push_back(voice); }
  void relaySpeechCommand(const char* text) override { relayCommands.push_back(text); }

  std::vector<std::string> relayVoices;
  std::vector<std::string> relayCommands;
};

// Pairs a back-end with a voice code so that one EXPECT_EQ checks both. Back-ends are equal when
// the pointers are, codes when the text is.
struct Voice {
  SpeechInterface* backend;
  std::string code;
  bool operator==(const Voice& other) const {
    return backend == other.backend && code == other.code;
  }
};

// Lets a failed comparison print readable values: the pointer is shown as the number it was made
// from, so backend(3) with "hello" prints as (3, hello).
std::ostream& operator<<(std::ostream& out, const Voice& v) {
  return out << "(" << reinterpret_cast<uintptr_t>(v.backend) << ", " << v.code << ")";
}

class SetCharacterCommandTest : public AvCommandTest {
 protected:
  void SetUp() override {
    // Must come first, since the lines below use the scene inherited from the base fixture.
    AvCommandTest::SetUp();
    scene->setSpeechBackends(&backends);
    bob = scene->createCharacter("bob", "");
    bob->init(new AvSkeleton);
  }

  int run(const std::string& line) { return manager->execute(line.c_str()); }
  Voice voice() const { return {bob->getSpeechBackend(), bob->getVoiceCode()}; }
  Voice backup() const { return {bob->getSpeechBackupBackend(), bob->getVoiceBackupCode()}; }

  FakeSpeechBackends backends;
  AvCharacter* bob = nullptr;
};

TEST_F(SetCharacterCommandTest, VoiceWordsChooseTheBackEndAndCode) {
  struct Row {
    std::string line;
    int result;
    Voice voice;
    Voice backup;
    std::string logs;
  };
  const Voice none{nullptr, ""};
  const Voice kal{backend(1), "Kal"};
  // Rows run in order, each from where the one before left bob.
  const std::vector<Row> rows = {
      {"set character bob voice remote Kal", 0, kal, none, ""},
      {"set character bob voice remote", -1, kal, none, "ERROR: Expected remote voice id."},
      {"set character bob voice festival x", -1, kal, none,
       "ERROR: Unknown speech implementation \"festival\"."},
      {"set character bob voicebackup text hello", 0, kal, {backend(3), "hello"}, ""},
      {"set character bob voice", 0, none, {backend(3), "hello"}, "Unset bob's voice."},
      {"set char bob voice_code REMOTE Kal", 0, kal, {backend(3), "hello"}, ""},
      {"set char bob voice-code AudioFile sounds/bob", 0, {backend(2), "sounds/bob"},
       {backend(3), "hello"}, ""},
      {"set character bob voice local v1", 0, {backend(4), "v1"}, {backend(3), "hello"},
       "set local voice"},
      {"set character bob voice text", -1, {backend(4), "v1"}, {backend(3), "hello"},
       "ERROR: Expected id."},
      {"set character bob voice audiofile", -1, {backend(4), "v1"}, {backend(3), "hello"},
       "ERROR: Expected audiofile voice path."},
      {"set character bob voicebackup local", -1, {backend(4), "v1"}, {backend(3), "hello"},
       "ERROR: Expected local voice id."},
      {"set character bob voicebackup", 0, {backend(4), "v1"}, none, "Unset bob's voice."},
  };
  const std::string voiceAttribute = bob->getStringAttribute("voiceCode");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // Emptied for each row, so that a message from an earlier row cannot satisfy this row's check.
    log->lines.clear();
    EXPECT_EQ(run(row.line), row.result);
    // A row with result -1 repeats the voice and backup of the row before it, which shows that a
    // refused command changes neither.
    EXPECT_EQ(voice(), row.voice);
    EXPECT_EQ(backup(), row.backup);
    // An empty logs field means the log is not checked for that row, not that it has to be silent.
    if (!row.logs.empty()) {
      EXPECT_TRUE(logged(row.logs));
    }
  }
  // The command sets the voice itself; the attributes keep their values.
  EXPECT_EQ(bob->getStringAttribute("voiceCode"), voiceAttribute);
}

TEST_F(SetCharacterCommandTest, LocalVoicesAndSpeechCommandsReachTheLocalRelay) {
  ASSERT_EQ(run("set character bob voice local v1"), 0);
  ASSERT_EQ(run("set character bob voicebackup local v2"), 0);
  // A refused setting tells the relay nothing.
  ASSERT_EQ(run("set character bob voice local"), -1);
  // Both the main and the backup voice are passed on, in the order of the commands.
  EXPECT_EQ(backends.relayVoices, (std::vector<std::string>{"v1", "v2"}));

  // Text after the command word arrives unaltered, double blank included. With nothing after it,
  // the relay still gets a call, with an empty string.
  ASSERT_EQ(run("RemoteSpeechCmd speak bob 7 v1  <speech>hi</speech>"), 0);
  ASSERT_EQ(run("RemoteSpeechCmd"), 0);
  EXPECT_EQ(backends.relayCommands,
            (std::vector<std::string>{"speak bob 7 v1  <speech>hi</speech>", ""}));
}

TEST_F(SetCharacterCommandTest, WithoutTheSpeechLayerTheVoiceStaysAsItWas) {
  // Set while the back-ends are still there, so that the failing command below has a voice it
  // could lose.
  ASSERT_EQ(run("set character bob voice remote Kal"), 0);
  scene->setSpeechBackends(nullptr);
  EXPECT_EQ(run("set character bob voice text hello"), -1);
  EXPECT_TRUE(logged("ERROR: No text speech back-end: bob's voice is left as it was."));
  EXPECT_EQ(voice(), (Voice{backend(1), "Kal"}));
  // Clearing needs no back-end.
  EXPECT_EQ(run("set character bob voice"), 0);
  EXPECT_EQ(voice(), (Voice{nullptr, ""}));
}

TEST_F(SetCharacterCommandTest, OtherAttributesAreThoseOfPawns) {
  ASSERT_EQ(run("set character bob world_offset x 2 z 3"), 0);
  float x, y, z, h, p, r;
  bob->get_world_offset(x, y, z, h, p, r);
  EXPECT_FLOAT_EQ(x, 2.0f);
  EXPECT_FLOAT_EQ(z, 3.0f);

  expectCommands({
      {"set character bob height 2", -1,
       "ERROR: AvmPawn::set_cmd_func(..): Unknown attribute \"height\"."},
      {"set character bob world_offset x 2m", -1, "ERROR: Invalid value for x: 2m"},
      {"set character", -1, "ERROR: AvmCharacter::set_cmd_func(..): Missing character id."},
      {"set char ann voice", -1, "ERROR: AvmCharacter::set_cmd_func(..): Unknown character \"ann\" to set."},
      {"set character bob", -1, "ERROR: AvmCharacter::set_cmd_func(..): Missing attribute to set."},
  });
  bob->get_world_offset(x, y, z, h, p, r);
  EXPECT_FLOAT_EQ(x, 2.0f);
}

}  // namespace
