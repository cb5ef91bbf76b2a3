/*
 * Sends PlaySound and StopSound lines through the scene's command manager and checks the return
 * code together with the calls a fake streamer records. The fixture hands the scene that streamer
 * and a scratch folder as the sound cache, so a relative name should come back joined to the
 * folder. A second test changes the folder setting and also calls resolveSoundFile directly.
 */
#include "speech/av_sound_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/av_command_manager.h"
#include "scene/fake_skeleton_streamer.h"
#include "speech_test_support.h"
#include "support/scratch_dir.h"

namespace {

class SoundCommandsTest : public SpeechSceneTest {
 protected:
  void SetUp() override {
    SpeechSceneTest::SetUp();
    scene->setSkeletonStreamer(&streamer);
    scene->setStringAttribute("speechRelaySoundCacheDir", cache.str());
  }
  void TearDown() override {
    // The scene holds a plain pointer to a member of this fixture, so it is cleared before the
    // base class destroys the scene. The check covers a scene that is already gone.
    if (AvScene* s = AvScene::peekScene()) s->setSkeletonStreamer(nullptr);
    SpeechSceneTest::TearDown();
  }
  int run(const std::string& line) { return scene->getCommandManager()->execute(line.c_str()); }

  ScratchDir cache{"sound_cache"};
  FakeStreamer streamer;
};

TEST_F(SoundCommandsTest, WithoutInternalAudioTheRendererPlaysAndStops) {
  const std::string dir = cache.str();
  struct Case {
    std::string line;
    int result;
    std::vector<std::string> calls;
  };
  // Result 0 means the renderer was called, 1 that words were missing, -1 that an opening quote
  // was never closed. In the row with xbrad the character after the closing quote is skipped
  // whatever it is, which leaves brad.
  const std::vector<Case> cases = {
      {"PlaySound /snd/a.wav brad", 0, {"play /snd/a.wav|brad"}},
      {"PlaySound   \\\\host\\a.wav   brad  extra", 0, {"play \\\\host\\a.wav|brad"}},
      {"PlaySound C:\\snd\\a.wav brad", 0, {"play C:\\snd\\a.wav|brad"}},
      // A one-character name is relative, however it looks.
      {"PlaySound / brad", 0, {"play " + dir + "//|brad"}},
      {"PlaySound a.wav brad", 0, {"play " + dir + "/a.wav|brad"}},
      {"PlaySound sub/a.wav brad", 0, {"play " + dir + "/sub/a.wav|brad"}},
      // The name starts two characters after the closing quote and may hold blanks.
      {"PlaySound \"/my snd/a.wav\" brad and bob", 0, {"play /my snd/a.wav|brad and bob"}},
      {"PlaySound \"/my snd/a.wav\"xbrad", 0, {"play /my snd/a.wav|brad"}},
      {"PlaySound \"/my snd/a.wav\" b", 0, {"play /my snd/a.wav|b"}},
      {"PlaySound \"/b.wav\" ", 1, {}},  // one word only
      {"PlaySound \"/my snd/a.wav brad", -1, {}},
      {"PlaySound /snd/a.wav", 1, {}},
      {"PlaySound", 1, {}},
      {"StopSound /snd/a.wav brad", 0, {"stop /snd/a.wav"}},
      {"StopSound a.wav brad", 0, {"stop " + dir + "/a.wav"}},
      {"StopSound \"/my snd/a.wav brad", -1, {}},
      {"StopSound a.wav", 1, {}},
      // The stop a speech sends for a character without a stream entry names no one.
      {"StopSound \"/snd/a.wav\" ", 0, {"stop /snd/a.wav"}},
      {"StopSound \"/snd/a.wav", -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The streamer is shared by all rows, so calls left from the row before would break the
    // comparison.
    streamer.calls.clear();
    EXPECT_EQ(run(c.line), c.result);
    EXPECT_EQ(streamer.calls, c.calls);
  }
  EXPECT_TRUE(logged("Error parsing PlaySound message ''"));
  EXPECT_TRUE(logged("Error parsing StopSound message ''"));
}

TEST_F(SoundCommandsTest, RelativeNamesResolveAlikeForPlayAndStop) {
  // The cache folder relative to where the process started, with Windows separators.
  const std::filesystem::path start = std::filesystem::current_path();
  const std::string relative = std::filesystem::relative(cache.path(), start).string();
  std::string windows = relative;
  // On POSIX a backslash is an ordinary character in a file name, so the folder is found only if
  // the resolver turns the separators back.
  for (char& c : windows)
    if (c == '/') c = '\\';
  scene->setStringAttribute("speechRelaySoundCacheDir", windows);
  // For example, a start of /w/build and a relative ../tmp/c give /w/tmp/c/x.wav once the dots are
  // folded.
  const std::string expected = (start / relative).lexically_normal().string() + "/x.wav";
  run("PlaySound x.wav brad");
  run("StopSound x.wav brad");
  // Both commands must arrive at the same path, or a stop would name a different sound from the
  // one played.
  EXPECT_EQ(streamer.calls,
            (std::vector<std::string>{"play " + expected + "|brad", "stop " + expected}));

  // A folder that does not exist leaves the name as it is; so does a file found from here.
  scene->setStringAttribute("speechRelaySoundCacheDir", cache.file("missing"));
  EXPECT_EQ(resolveSoundFile("x.wav"), "x.wav");
  scene->setStringAttribute("speechRelaySoundCacheDir", cache.str());
  const std::string here = std::filesystem::relative(cache.file("here.wav"), start).string();
  std::FILE* file = std::fopen(cache.file("here.wav").c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  // The cache folder is valid here, so an unchanged name shows that a file reachable from the
  // working directory wins over joining the folder.
  EXPECT_EQ(resolveSoundFile(here), here);
}

}  // namespace
