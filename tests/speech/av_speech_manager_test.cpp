/*
 * Checks how the scene's speech manager hands out its back-ends: through the scene, by voice word,
 * and through a character's voice command. It also drives the two local relays, directly and by a
 * RemoteSpeechCmd line, and expects no log output.
 */
#include "speech/av_speech_manager.h"

#include <gtest/gtest.h>

#include <string>

#include "commands/av_command_manager.h"
#include "scene/av_character.h"
#include "skeleton/av_skeleton.h"
#include "speech/speech_interface.h"
#include "speech/speech_relay_local.h"
#include "speech_test_support.h"

namespace {

using AvSpeechManagerTest = SpeechSceneTest;

TEST_F(AvSpeechManagerTest, TheSceneHoldsItAsItsSpeechBackEnds) {
  AvSpeechManager* manager = scene->getSpeechManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(scene->getSpeechBackends(), static_cast<AvSpeechBackends*>(manager));
  EXPECT_NE(manager->festivalRelay(), nullptr);
  EXPECT_NE(manager->cereprocRelay(), nullptr);
  // Two separate relay objects are required; one object serving both accessors would fail here.
  EXPECT_NE(manager->festivalRelay(), manager->cereprocRelay());

  scene->reset();
  // The manager is fetched again after the reset, because the pointer taken earlier may refer to
  // an object the reset has replaced.
  ASSERT_NE(scene->getSpeechManager(), nullptr);
  EXPECT_EQ(scene->getSpeechBackends(), static_cast<AvSpeechBackends*>(scene->getSpeechManager()));
}

// Every word answers what its accessor holds; a voice word of no back-end is refused.
TEST_F(AvSpeechManagerTest, VoiceWordsAnswerTheirAccessors) {
  AvSpeechManager& manager = *scene->getSpeechManager();
  struct Row {
    const char* word;
    SpeechInterface* backend;
  };
  // Lookup is case-sensitive: remote finds a back-end while Remote finds none.
  const Row rows[] = {
      {"remote", manager.speech_rvoice()},  {"local", manager.speech_localvoice()},
      {"audiofile", manager.speech_audiofile()}, {"text", manager.speech_text()},
      {"Remote", nullptr}, {"festival", nullptr}, {"", nullptr},
  };
  for (const Row& row : rows) EXPECT_EQ(manager.getSpeechBackend(row.word), row.backend) << row.word;

  AvCharacter* bob = scene->createCharacter("bob", "");
  bob->init(new AvSkeleton);
  EXPECT_TRUE(scene->command("set character bob voice text v1"));
  EXPECT_EQ(bob->getSpeechBackend(), manager.speech_text());
  // A refused voice word must leave the earlier choice alone, so bob still has the text back-end
  // afterwards.
  EXPECT_FALSE(scene->command("set character bob voice festival v1"));
  EXPECT_EQ(bob->getSpeechBackend(), manager.speech_text());
}

// The relays stand for synthesisers this engine does not link: every call is taken and does
// nothing, and a speech command for them succeeds.
TEST_F(AvSpeechManagerTest, TheLocalRelaysTakeEveryCall) {
  AvSpeechManager& manager = *scene->getSpeechManager();
  manager.setupLocalSpeechRelays("festival/lib", "cerevoice/voices", "cache");
  manager.setLocalRelayVoice("voice_kal_diphone");
  // A null command is part of the contract: the relay call has to return without reading it.
  manager.relaySpeechCommand(nullptr);
  EXPECT_TRUE(scene->command("RemoteSpeechCmd speak bob 1 voice_kal_diphone <speech/>"));
  // The capture began in SetUp, so this covers the setup calls and the command alike.
  EXPECT_TRUE(log->lines.empty());
}

}  // namespace
