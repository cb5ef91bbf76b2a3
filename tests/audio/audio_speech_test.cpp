// A recorded voice heard through the internal player: a BML block speaks a tone and its timing
// file with "internalAudio" on, and the wave writer records what was heard.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_test_support.h"
#include "bml/bml_test_fixture.h"
#include "speech/audio_player.h"
#include "support/scratch_dir.h"

namespace {

double rmsOf(const std::vector<float>& samples, size_t from, size_t to) {
  double sum = 0.0;
  size_t n = 0;
  for (size_t i = from; i < to && i < samples.size(); ++i, ++n) sum += double(samples[i]) * samples[i];
  return n ? std::sqrt(sum / double(n)) : 0.0;
}

std::string waveOutput() {
  const char* conf = std::getenv("ALSOFT_CONF");
  std::ifstream in(conf ? conf : "");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("file = ", 0) == 0) return line.substr(7);
  return "";
}

class AudioSpeechTest : public BmlTest {
 protected:
  void SetUp() override {
    const char* mode = std::getenv("AVATERA_AUDIO_MODE");
    if (!mode || std::string(mode) != "wave") GTEST_SKIP() << "runs with AVATERA_AUDIO_MODE=wave";
    AUDIO_Close();
    BmlTest::SetUp();
  }
  void TearDown() override {
    if (scene) BmlTest::TearDown();
  }
};

// The scene's clock follows the wall clock, so the sound and the block keep one time.
TEST_F(AudioSpeechTest, ARecordedVoiceIsHeardUntilItsBlockIsInterrupted) {
  ScratchDir voice("audio_voice");
  const double seconds = 3.0;
  ASSERT_TRUE(writeTone(voice.file("hello.wav"), seconds));
  {
    std::ofstream timing(voice.file("hello.bml"));
    timing << "<bml>\n  <speech><text/></speech>\n"
              "  <lips viseme=\"Ih\" articulation=\"1\" start=\"0\" relax=\"1\" end=\"1.5\"/>\n"
              "  <lips viseme=\"_\" articulation=\"1\" start=\"1.5\" relax=\"2\" end=\"3\"/>\n"
              "</bml>\n";
  }
  AvCharacter* eve = addCharacter("eve");
  ASSERT_NE(eve, nullptr);
  ASSERT_EQ(run("set character eve voice audiofile " + voice.str()), 0);
  scene->setBoolAttribute("internalAudio", true);
  AudioPlayer* player = AUDIO_GetPlayer();
  ASSERT_NE(player, nullptr);

  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  const auto runUntil = [&](double until) {
    while (elapsed() < until) {
      frame(10.0 + elapsed());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  ASSERT_EQ(run(request("eve", "m1",
                        "<act><bml><speech id=\"sp1\" ref=\"hello\" type=\"text/plain\">Hello"
                        "</speech></bml></act>")),
            0);
  runUntil(1.2);
  EXPECT_TRUE(sent("PlaySound \"" + voice.str() + "/hello.wav\" eve"));
  EXPECT_EQ(player->getNumSounds(), 1u);
  ASSERT_EQ(run("bp interrupt eve m1 0"), 0);
  const double interruptedAt = elapsed();
  EXPECT_FALSE(logged("No such BmlRequest"));
  runUntil(interruptedAt + 1.0);
  // eve has no stream entry, so the stop names no one.
  EXPECT_TRUE(sent("StopSound \"" + voice.str() + "/hello.wav\" "));
  EXPECT_EQ(player->getNumSounds(), 0u);
  EXPECT_TRUE(sent("vrAgentBML eve m1 end interrupted"));
  runUntil(seconds + 0.5);
  scene->setBoolAttribute("internalAudio", false);
  ASSERT_EQ(AUDIO_GetPlayer(), nullptr);

  SF_INFO info{};
  SNDFILE* file = sf_open(waveOutput().c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << waveOutput();
  std::vector<float> mix(static_cast<size_t>(info.frames) * info.channels);
  ASSERT_EQ(sf_readf_float(file, mix.data(), info.frames), info.frames);
  sf_close(file);
  const size_t perSecond = static_cast<size_t>(info.samplerate) * info.channels;
  // The device opened just before the block: over the utterance up to the interrupt the mix is
  // loud, after it (a frame and the mixer's latency later) silent to the end of the tone.
  const double loud = rmsOf(mix, size_t(0.3 * perSecond),
                            size_t((interruptedAt - 0.1) * perSecond));
  EXPECT_GT(loud, 0.05) << mix.size() << " samples, " << info.samplerate << " Hz";
  const double quiet = rmsOf(mix, size_t((interruptedAt + 0.3) * perSecond), mix.size());
  EXPECT_LT(quiet, 1e-4);
  EXPECT_GT(mix.size(), size_t((seconds + 0.2) * perSecond));
}

}  // namespace
