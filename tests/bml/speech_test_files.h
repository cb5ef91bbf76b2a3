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
