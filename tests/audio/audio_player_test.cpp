/*
 * Exercises the process-wide audio player on real OpenAL devices, from opening and closing it to
 * decoding, playing and stopping sounds. A global environment writes the OpenAL configuration for
 * one mode before a device is opened, and the fixture skips tests written for another mode and
 * closes the player around each test. The tests drive the player through the AUDIO_ functions,
 * through its own methods or through scene commands. They then judge the outcome by source states,
 * buffer properties, captured log lines or, in wave mode, the mix read back from a file.
 */
#include "speech/audio_player.h"

#include <AL/al.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_test_support.h"
#include "commands/av_command_manager.h"
#include "gm/av_test_log_capture.h"
#include "scene/av_scene.h"
#include "support/scratch_dir.h"

// OpenAL Soft reads its configuration once per process, so each CTest entry runs one mode
// (AVATERA_AUDIO_MODE): "null" (the default: 256 sources, mixed in real time), "pool10" (a
// device of 10 sources), "nodevice" (no device opens) and "wave" (the mix written to a file).
// The environment below writes the mode's configuration before anything opens a device; tests
// of the other modes skip.
namespace {

// A variable that is set but empty counts as not set.
std::string audioMode() {
  const char* mode = std::getenv("AVATERA_AUDIO_MODE");
  return mode && *mode ? mode : "null";
}

class OpenAlConfiguration : public ::testing::Environment {
 public:
  // The folder has to exist first, because both the configuration file and wavePath() lie in it.
  // For the null and nodevice modes the configuration file is left empty.
  void SetUp() override {
    dir = std::make_unique<ScratchDir>("openal");
    const std::string mode = audioMode();
    std::string text;
    if (mode == "pool10") text = "[general]\nsources = 10\n";
    if (mode == "wave") text = "[general]\ndrivers = wave\n[wave]\nfile = " + wavePath() + "\n";
    std::ofstream(dir->file("alsoft.conf")) << text;
    ::setenv("ALSOFT_CONF", dir->file("alsoft.conf").c_str(), 1);
    // ALSOFT_DRIVERS takes precedence over the drivers line of the file, so wave mode has to clear
    // it. The nodevice mode names the wave driver while its empty configuration gives no output
    // file, and that makes the open fail.
    if (mode == "wave")
      ::unsetenv("ALSOFT_DRIVERS");
    else
      ::setenv("ALSOFT_DRIVERS", mode == "nodevice" ? "wave" : "null", 1);
  }
  // The player and the scene go before the folder, since an open wave device writes its output
  // there.
  void TearDown() override {
    AUDIO_Close();
    AvScene::destroyScene();
    dir.reset();
  }
  // Valid only between SetUp and TearDown, while dir is set. It is static so that a test can find
  // the mix without holding the environment object.
  static std::string wavePath() { return dir->file("out.wav"); }
  static std::unique_ptr<ScratchDir> dir;
};
std::unique_ptr<ScratchDir> OpenAlConfiguration::dir;
// GoogleTest takes ownership of the environment and runs its SetUp before the first test. The
// variable exists only to make the registration happen while statics are initialised.
[[maybe_unused]] const auto* const kConfiguration =
    ::testing::AddGlobalTestEnvironment(new OpenAlConfiguration);

void waitSeconds(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// If the query fails, state keeps its 0, which is none of OpenAL's source states, so a comparison
// with AL_PLAYING or AL_STOPPED fails.
ALint sourceState(unsigned int source) {
  ALint state = 0;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  return state;
}

class AudioTest : public ::testing::Test {
 protected:
  explicit AudioTest(const char* mode) : _mode(mode) {}
  // A skip here leaves log null and the test body unrun, but TearDown still follows and copes with
  // both. The close gives the test a process without a player.
  void SetUp() override {
    if (audioMode() != _mode) GTEST_SKIP() << "runs with AVATERA_AUDIO_MODE=" << _mode;
    AUDIO_Close();
    log = std::make_unique<AvTestLogCapture>();
  }
  // The player is closed while the log is still capturing, so whatever it reports on closing goes
  // there.
  void TearDown() override {
    AUDIO_Close();
    log.reset();
  }
  // Searches the lines captured since the start of the test, or since the test last cleared them.
  bool logged(const std::string& text) const {
    for (const std::string& line : log->lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  std::string tone(const std::string& name, double seconds, int channels = 1) {
    const std::string path = files.file(name);
    // EXPECT rather than ASSERT, because the fatal form can only be used in a function returning
    // void. The file lives in the fixture's scratch folder.
    EXPECT_TRUE(writeTone(path, seconds, 22050, channels)) << path;
    return path;
  }

  ScratchDir files{"audio"};
  std::unique_ptr<AvTestLogCapture> log;

 private:
  const char* _mode;
};

class AudioPlayerTest : public AudioTest {
 protected:
  AudioPlayerTest() : AudioTest("null") {}
};

TEST_F(AudioPlayerTest, OnePlayerPerProcess) {
  const std::string path = tone("a.wav", 0.2);
  // Without a player, play and stop do nothing.
  AUDIO_Play(path.c_str());
  AUDIO_Stop(path.c_str());
  EXPECT_EQ(AUDIO_GetPlayer(), nullptr);

  ASSERT_TRUE(AUDIO_Init());
  AudioPlayer* first = AUDIO_GetPlayer();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getNumSources(), 256u);
  // A second init reports false and leaves the first player in place. Closing twice does no harm,
  // and after a close the next init works again.
  EXPECT_FALSE(AUDIO_Init());
  EXPECT_EQ(AUDIO_GetPlayer(), first);
  AUDIO_Close();
  EXPECT_EQ(AUDIO_GetPlayer(), nullptr);
  AUDIO_Close();
  EXPECT_TRUE(AUDIO_Init());
}

TEST_F(AudioPlayerTest, OneFilePlayedTwiceIsTwoSoundsThatOneStopEnds) {
  ASSERT_TRUE(AUDIO_Init());
  AudioPlayer* player = AUDIO_GetPlayer();
  // Two seconds is long enough for all three plays to be running still when their states are
  // checked.
  const std::string a = tone("a.wav", 2.0), b = tone("b.wav", 2.0);
  AUDIO_Play(a.c_str());
  AUDIO_Play(b.c_str());
  AUDIO_Play(a.c_str());
  ASSERT_EQ(player->getNumSounds(), 3u);
  const auto& sounds = player->getSounds();
  EXPECT_NE(sounds[0]->getSource(), sounds[2]->getSource());
  EXPECT_EQ(player->getSourceOwner(0), sounds[0].get());
  EXPECT_EQ(player->getSourceOwner(2), sounds[2].get());
  for (const auto& sound : sounds) EXPECT_EQ(sourceState(sound->getSource()), AL_PLAYING);

  // The source's name is fetched before the stop, because the sound that used it is gone
  // afterwards. The source itself remains and can still be asked for its state.
  const unsigned int firstSource = player->getSourceName(0);
  AUDIO_Stop(a.c_str());
  ASSERT_EQ(player->getNumSounds(), 1u);
  EXPECT_EQ(player->getSounds()[0]->getPath(), b);
  EXPECT_EQ(player->getSourceOwner(0), nullptr);
  EXPECT_EQ(player->getSourceOwner(2), nullptr);
  EXPECT_EQ(sourceState(firstSource), AL_STOPPED);
  AUDIO_Stop("no such sound");
  EXPECT_EQ(player->getNumSounds(), 1u);
  // OpenAL keeps an error until it is read, so this one call covers the calls made earlier in the
  // test.
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(AudioPlayerTest, MonoAndStereoBuffers) {
  ASSERT_TRUE(AUDIO_Init());
  AudioPlayer* player = AUDIO_GetPlayer();
  struct Case {
    int channels;
    int format;
    const char* name;
  };
  // The formats differ in container and sample type, yet the checks below expect 16 bits for every
  // one, including the float and Vorbis files.
  const Case cases[] = {
      {1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "mono.wav"},
      {2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "stereo.wav"},
      {2, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "stereo.aiff"},
      {1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "mono.flac"},
      {1, SF_FORMAT_OGG | SF_FORMAT_VORBIS, "mono.ogg"},
      {1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, "float.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = files.file(c.name);
    ASSERT_TRUE(writeTone(path, 0.5, 22050, c.channels, c.format));
    // The path is passed for both arguments, and stopSound further down finds the sound under it.
    AudioPlayer::Sound* sound = player->loadSound(path, path);
    ASSERT_NE(sound, nullptr);
    ALint channels = 0, bits = 0, frequency = 0, size = 0;
    alGetBufferi(sound->getBuffer(), AL_CHANNELS, &channels);
    alGetBufferi(sound->getBuffer(), AL_BITS, &bits);
    alGetBufferi(sound->getBuffer(), AL_FREQUENCY, &frequency);
    alGetBufferi(sound->getBuffer(), AL_SIZE, &size);
    EXPECT_EQ(channels, c.channels);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(frequency, 22050);
    // Half a second at 22050 Hz with two bytes per sample is 22050 bytes in mono and 44100 in
    // stereo. The tolerance is two frames: 4 bytes in mono, 8 in stereo.
    EXPECT_NEAR(size, 0.5 * 22050 * 2 * c.channels, 2 * 2 * c.channels);
    player->stopSound(path);
  }
  EXPECT_EQ(player->getNumSounds(), 0u);
}

TEST_F(AudioPlayerTest, LongSoundsAreCutAtTenMinutes) {
  ASSERT_TRUE(AUDIO_Init());
  const std::string path = files.file("long.wav");
  // The rate of 1000 Hz keeps a ten-minute file small. Uncut, the buffer would hold 601 * 1000 * 2
  // = 1202000 bytes; the check wants exactly 1200000.
  ASSERT_TRUE(writeTone(path, 601.0, 1000));
  AudioPlayer::Sound* sound = AUDIO_GetPlayer()->loadSound(path, path);
  ASSERT_NE(sound, nullptr);
  ALint size = 0;
  alGetBufferi(sound->getBuffer(), AL_SIZE, &size);
  EXPECT_EQ(size, 600 * 1000 * 2);
  EXPECT_TRUE(logged("is longer than 600 seconds"));
}

TEST_F(AudioPlayerTest, BadFilesPlayNothingAndLeaveNoError) {
  ASSERT_TRUE(AUDIO_Init());
  AudioPlayer* player = AUDIO_GetPlayer();
  const std::string good = tone("good.wav", 0.5);
  std::string wav;
  {
    std::ifstream in(good, std::ios::binary);
    wav.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto write = [&](const std::string& name, const std::string& bytes) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the path is returned.
    std::ofstream(files.file(name), std::ios::binary) << bytes;
    return files.file(name);
  };
  const std::string six = files.file("six.wav");
  ASSERT_TRUE(writeTone(six, 0.1, 22050, 6));
  struct Case {
    std::string path;
    const char* logLine;
  };
  // A plain PCM WAV header takes 44 bytes, so header.wav opens but has no samples. At 20 bytes the
  // cut falls just before the format fields, so that file cannot be opened at all. The six-channel
  // file is readable and is refused for its channel count alone.
  const std::vector<Case> cases = {
      {write("empty.wav", ""), "cannot read sound file"},
      {write("garbage.wav", std::string(3000, '\x5a')), "cannot read sound file"},
      {write("header.wav", wav.substr(0, 44)), "holds no samples"},
      {write("cut.wav", wav.substr(0, 20)), "cannot read sound file"},
      {files.str(), "is a folder"},
      {files.file("missing.wav"), "cannot read sound file"},
      {six, "has 6 channels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Two cases or more share a message, so lines left over from an earlier case could satisfy the
    // check for this one.
    log->lines.clear();
    AUDIO_Play(c.path.c_str());
    EXPECT_TRUE(logged(c.logLine));
    EXPECT_EQ(player->getNumSounds(), 0u);
    // A refused file must not leave a source taken, or repeated failures would use up the pool.
    for (size_t i = 0; i < player->getNumSources(); ++i)
      EXPECT_EQ(player->getSourceOwner(i), nullptr);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
  }
}

TEST_F(AudioPlayerTest, InternalAudioSwitchesThePlayerAndTheSoundCommandsUseIt) {
  AvScene::destroyScene();
  AvScene* scene = AvScene::getScene();
  // The sound commands resolve a relative name against this folder, which is why "speech.wav"
  // shows up below with its full path.
  scene->setStringAttribute("speechRelaySoundCacheDir", files.str());
  // The attribute itself opens the player; the test makes no call to AUDIO_Init. Turning it off
  // closes the player, and so does destroying the scene.
  scene->setBoolAttribute("internalAudio", true);
  AudioPlayer* player = AUDIO_GetPlayer();
  ASSERT_NE(player, nullptr);
  AvCommandManager* commands = scene->getCommandManager();
  tone("speech.wav", 2.0);
  EXPECT_EQ(commands->execute("PlaySound speech.wav brad"), 0);
  ASSERT_EQ(player->getNumSounds(), 1u);
  EXPECT_EQ(player->getSounds()[0]->getPath(), files.file("speech.wav"));
  // A stop of the same relative name finds it.
  EXPECT_EQ(commands->execute("StopSound speech.wav brad"), 0);
  EXPECT_EQ(player->getNumSounds(), 0u);

  // A reset with the attribute on leaves one open player.
  commands->execute("PlaySound speech.wav brad");
  scene->reset();
  ASSERT_NE(AUDIO_GetPlayer(), nullptr);
  EXPECT_TRUE(AUDIO_GetPlayer()->isOpen());
  EXPECT_EQ(AUDIO_GetPlayer()->getNumSounds(), 0u);

  scene->setBoolAttribute("internalAudio", false);
  EXPECT_EQ(AUDIO_GetPlayer(), nullptr);
  scene->setBoolAttribute("internalAudio", true);
  EXPECT_NE(AUDIO_GetPlayer(), nullptr);
  AvScene::destroyScene();
  EXPECT_EQ(AUDIO_GetPlayer(), nullptr);
}

class AudioPoolTest : public AudioTest {
 protected:
  AudioPoolTest() : AudioTest("pool10") {}
};

TEST_F(AudioPoolTest, AFullPoolRefusesThenTakesTheFirstFinishedSource) {
  ASSERT_TRUE(AUDIO_Init());
  AudioPlayer* player = AUDIO_GetPlayer();
  ASSERT_EQ(player->getNumSources(), 10u);
  const std::string shortSound = tone("short.wav", 0.05), longSound = tone("long.wav", 5.0);
  // Every file is written before the first plays, and the short ones last long enough that a
  // loaded machine still starts all ten before either ends.
  std::vector<std::string> played;
  for (int i = 0; i < 10; ++i) {
    const std::string path = files.file("s" + std::to_string(i) + ".wav");
    // Sounds 2 and 5 last half a second and the other eight last five, so exactly these two
    // sources become free while the rest are still playing.
    ASSERT_TRUE(writeTone(path, i == 2 || i == 5 ? 0.5 : 5.0));
    played.push_back(path);
  }
  for (const std::string& path : played) AUDIO_Play(path.c_str());
  ASSERT_EQ(player->getNumSounds(), 10u);
  // Every source is still playing, so the eleventh sound is refused with a log line and the ten
  // running ones are untouched.
  AUDIO_Play(longSound.c_str());
  EXPECT_TRUE(logged("all 10 sources are playing"));
  EXPECT_EQ(player->getNumSounds(), 10u);

  // Finished sounds keep their sources until one is needed.
  for (int tries = 0; tries < 200 && sourceState(player->getSourceName(5)) != AL_STOPPED; ++tries)
    waitSeconds(0.02);
  // The wait above ends after at most 200 * 0.02 = 4 seconds, which is less than the five seconds
  // of the long sounds. It watches source 5, and source 2, started earlier with the same length,
  // should have stopped by then as well.
  ASSERT_EQ(sourceState(player->getSourceName(2)), AL_STOPPED);
  ASSERT_EQ(sourceState(player->getSourceName(5)), AL_STOPPED);
  EXPECT_EQ(player->getSourceOwner(2)->getPath(), played[2]);

  // The finished source with the lowest index is reused: 2 first, then 5 for the next play. The
  // old owner is dropped in exchange, so the count stays at ten.
  AUDIO_Play(longSound.c_str());
  EXPECT_EQ(player->getNumSounds(), 10u);
  EXPECT_EQ(player->getSourceOwner(2)->getPath(), longSound);
  EXPECT_EQ(player->getSourceOwner(5)->getPath(), played[5]);
  EXPECT_EQ(sourceState(player->getSourceName(2)), AL_PLAYING);
  AUDIO_Play(shortSound.c_str());
  EXPECT_EQ(player->getSourceOwner(5)->getPath(), shortSound);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

class AudioNoDeviceTest : public AudioTest {
 protected:
  AudioNoDeviceTest() : AudioTest("nodevice") {}
};

TEST_F(AudioNoDeviceTest, AFailedOpenLeavesNoPlayer) {
  EXPECT_FALSE(AUDIO_Init());
  EXPECT_EQ(AUDIO_GetPlayer(), nullptr);
  EXPECT_TRUE(logged("Failed to Initialize Open AL"));
  // Nothing was kept that would make the next try say false for the wrong reason.
  EXPECT_FALSE(AUDIO_Init());
  AUDIO_Play("/nowhere.wav");

  AvScene::destroyScene();
  AvScene* scene = AvScene::getScene();
  // Setting the attribute without a usable device leaves no player, and the sound commands still
  // return 0.
  scene->setBoolAttribute("internalAudio", true);
  EXPECT_EQ(AUDIO_GetPlayer(), nullptr);
  EXPECT_EQ(scene->getCommandManager()->execute("PlaySound /nowhere.wav brad"), 0);
  EXPECT_EQ(scene->getCommandManager()->execute("StopSound /nowhere.wav brad"), 0);
  AvScene::destroyScene();
}

class AudioWaveTest : public AudioTest {
 protected:
  AudioWaveTest() : AudioTest("wave") {}
};

// The sum stops at the end of the samples, but the divisor is the full requested length, so a
// range reaching past the end would come out too quiet. The callers below keep their ranges inside
// the mix. An empty range gives 0.
double rms(const std::vector<float>& samples, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t i = from; i < to && i < samples.size(); ++i) sum += double(samples[i]) * samples[i];
  return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

TEST_F(AudioWaveTest, ASoundIsHeardUntilItsStop) {
  AvScene::destroyScene();
  AvScene* scene = AvScene::getScene();
  scene->setStringAttribute("speechRelaySoundCacheDir", files.str());
  scene->setBoolAttribute("internalAudio", true);
  ASSERT_NE(AUDIO_GetPlayer(), nullptr);
  tone("voice.wav", 2.0);
  // The clock starts after the device has opened, so times measured from it are a little shorter
  // than positions in the file.
  const auto start = std::chrono::steady_clock::now();
  scene->getCommandManager()->execute("PlaySound voice.wav brad");
  waitSeconds(0.8);
  scene->getCommandManager()->execute("StopSound voice.wav brad");
  const double stoppedAt =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  waitSeconds(0.8);
  // Destroying the scene closes the player and its device, so the wave file is finished before it
  // is opened for reading.
  AvScene::destroyScene();
  ASSERT_EQ(AUDIO_GetPlayer(), nullptr);

  SF_INFO info{};
  SNDFILE* file = sf_open(OpenAlConfiguration::wavePath().c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  // OpenAL Soft writes 32-bit floats.
  std::vector<float> mix(static_cast<size_t>(info.frames) * info.channels);
  // Here the count is in frames, while mix holds frames times channels.
  ASSERT_EQ(sf_readf_float(file, mix.data(), info.frames), info.frames);
  sf_close(file);
  // Counts the samples of all channels in one second, so the positions below are in samples and
  // rms takes the channels together.
  const size_t perSecond = static_cast<size_t>(info.samplerate) * info.channels;
  ASSERT_GT(mix.size(), perSecond);
  // The file starts when the device opens, before the play: look at the loudest tenth second
  // of the first half second after the play, and at the end after the stop.
  double loud = 0.0;
  // Windows of a tenth of a second overlap by half and end before 0.6 seconds. With 96000 samples
  // per second, for example, a window has 9600 samples, the step is 4800, and the last window
  // starts at 43200.
  for (size_t at = 0; at + perSecond / 10 < perSecond * 6 / 10; at += perSecond / 20)
    loud = std::max(loud, rms(mix, at, at + perSecond / 10));
  EXPECT_GT(loud, 0.05) << mix.size() << " samples, " << info.samplerate << " Hz";
  const size_t end = mix.size();
  // The margin of 0.3 seconds covers the offset between clock and file and whatever was already
  // mixed at the stop. With the stop near 0.8 seconds, silence is checked from about 1.1 seconds
  // to the end.
  const size_t quiet = static_cast<size_t>((stoppedAt + 0.3) * perSecond);
  ASSERT_LT(quiet, end);
  EXPECT_LT(rms(mix, quiet, end), 1e-4);
}

}  // namespace
