/*
 * Writes a sine tone to a sound file through libsndfile and returns whether the file opened and
 * took every frame.
 */
#pragma once

#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

// Test sounds written with libsndfile: a tone of the given length, or silence of the given
// channel count.
inline bool writeTone(const std::string& path, double seconds, int rate = 22050, int channels = 1,
                      int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16, double hertz = 440.0) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  // The cast drops any part of a frame: 3.0 s at 22050 Hz give 66150 frames.
  const sf_count_t frames = static_cast<sf_count_t>(seconds * rate);
  std::vector<short> samples(static_cast<size_t>(frames) * channels);
  // Samples are interleaved, with the same value in each channel of a frame.
  for (sf_count_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      samples[i * channels + c] =
          static_cast<short>(12000.0 * std::sin(2.0 * M_PI * hertz * double(i) / rate));
  const bool written = sf_writef_short(file, samples.data(), frames) == frames;
  sf_close(file);
  return written;
}
