#pragma once

#include <cmath>
#include <string>
#include <vector>

#include <sndfile.h>

// A mono 16-bit WAV of a quiet tone lasting the given seconds, written by libsndfile; false
// when it cannot be written.
inline bool writeTestWav(const std::string& path, double seconds, int rate = 16000) {
  SF_INFO info = {};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  std::vector<short> samples(size_t(seconds * rate));
  for (size_t k = 0; k < samples.size(); ++k)
    samples[k] = short(2000.0 * std::sin(2.0 * M_PI * 220.0 * double(k) / rate));
  const sf_count_t written = sf_write_short(file, samples.data(), sf_count_t(samples.size()));
  sf_close(file);
  return written == sf_count_t(samples.size());
}

#ifdef AVATERA_HAVE_ESPEAK_NG
#include <espeak-ng/speak_lib.h>

#include <fstream>
#include <locale>
#include <map>

// A real spoken utterance made by espeak-ng's library in synchronous mode (no sound device):
// "<name>.wav" and its timing file "<name>.bml" in folder, with espeak's phoneme events as
// "lips" (named by a small table) and its mark events as "sync" elements. The text may hold
// SSML marks. Empty when espeak-ng cannot start; else the utterance's length in seconds.
struct SpokenUtterance {
  double seconds = 0.0;
  std::map<std::string, double> marks;
  std::vector<std::pair<std::string, double>> lips;  // viseme, start
};

namespace espeak_utterance {

struct Collected {
  std::vector<short> samples;
  std::vector<std::pair<std::string, int>> phonemes;  // name, milliseconds
  std::map<std::string, int> marks;
};
inline Collected*& collecting() {
  static Collected* current = nullptr;
  return current;
}
inline int collect(short* samples, int count, espeak_EVENT* events) {
  Collected* into = collecting();
  if (!into) return 0;
  if (samples && count > 0) into->samples.insert(into->samples.end(), samples, samples + count);
  for (espeak_EVENT* e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
    if (e->type == espeakEVENT_PHONEME) {
      char name[9] = {};
      for (int i = 0; i < 8 && e->id.string[i]; ++i) name[i] = e->id.string[i];
      into->phonemes.emplace_back(name, e->audio_position);
    } else if (e->type == espeakEVENT_MARK && e->id.name) {
      into->marks[e->id.name] = e->audio_position;
    }
  }
  return 0;
}
// espeak-ng's phoneme names to the visemes of the test face, by mouth shape.
inline std::string visemeOf(const std::string& phoneme) {
  std::string bare;
  for (char c : phoneme)
    if (c != '\'' && c != ',' && c != '#' && c != '%' && c != '=' && c != ':') bare += c;
  static const std::map<std::string, std::string> kTable = {
      {"", "_"},  {"_", "_"}, {"h", "_"}, {"l", "L"},  {"w", "W"},  {"oU", "W"}, {"u", "W"},
      {"d", "D"}, {"t", "D"}, {"n", "D"}, {"r", "R"},  {"3", "Er"}, {"p", "BMP"}, {"b", "BMP"},
      {"m", "BMP"}, {"f", "F"}, {"v", "F"}, {"k", "KG"}, {"g", "KG"}, {"i", "Ih"}, {"I", "Ih"}};
  const auto found = kTable.find(bare);
  return found == kTable.end() ? "Aa" : found->second;
}

}  // namespace espeak_utterance

inline bool speakUtterance(const std::string& text, const std::string& folder,
                           const std::string& name, SpokenUtterance& spoken) {
  using namespace espeak_utterance;
  const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 200, nullptr,
                                     espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT);
  if (rate <= 0) return false;
  Collected collected;
  collecting() = &collected;
  espeak_SetSynthCallback(&collect);
  espeak_SetVoiceByName("en");
  const espeak_ERROR result = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                           espeakCHARS_UTF8 | espeakSSML, nullptr, nullptr);
  // In synchronous mode the call returns when the utterance is spoken; waiting for espeak's
  // event thread after a mark never returns.
  collecting() = nullptr;
  // espeak-ng 1.51 cannot be terminated a second time in one process (the call never returns),
  // so it stays initialised until the process ends.
  if (result != EE_OK || collected.phonemes.size() < 2 || collected.samples.empty()) return false;

  spoken.seconds = double(collected.samples.size()) / rate;
  SF_INFO info = {};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* wav = sf_open((folder + "/" + name + ".wav").c_str(), SFM_WRITE, &info);
  if (!wav) return false;
  sf_write_short(wav, collected.samples.data(), sf_count_t(collected.samples.size()));
  sf_close(wav);

  std::ofstream bml(folder + "/" + name + ".bml");
  bml.imbue(std::locale::classic());
  bml << "<bml>\n  <speech><text>";
  for (const auto& [mark, ms] : collected.marks) {
    spoken.marks[mark] = ms / 1000.0;
    bml << "<sync id=\"" << mark << "\" time=\"" << ms / 1000.0 << "\"/>";
  }
  bml << "</text></speech>\n";
  for (size_t k = 0; k < collected.phonemes.size(); ++k) {
    const double start = collected.phonemes[k].second / 1000.0;
    const double end = k + 1 < collected.phonemes.size()
                           ? collected.phonemes[k + 1].second / 1000.0
                           : spoken.seconds;
    const std::string viseme = visemeOf(collected.phonemes[k].first);
    spoken.lips.emplace_back(viseme, start);
    bml << "  <lips viseme=\"" << viseme << "\" articulation=\"1\" start=\"" << start
        << "\" relax=\"" << (start + end) / 2 << "\" end=\"" << end << "\"/>\n";
  }
  bml << "</bml>\n";
  return bool(bml);
}
#endif
