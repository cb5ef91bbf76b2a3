#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_allocation_counter.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "speech/audio_player.h"
#include "support/scratch_dir.h"

// The internal player on OpenAL Soft's null output (no sound card): playing includes decoding
// the file, as every play loads it again.
namespace {

using Clock = std::chrono::steady_clock;

const ScratchDir& soundFolder() {
  static const ScratchDir dir("audio_bench");
  return dir;
}

// One second of a 22.05 kHz mono tone, as a speech relay would leave it.
const std::string& speechFile() {
  static const std::string path = [] {
    const std::string file = soundFolder().file("speech.wav");
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    std::vector<short> samples(22050);
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<short>(12000.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / 22050));
    sf_writef_short(out, samples.data(), sf_count_t(samples.size()));
    sf_close(out);
    return file;
  }();
  return path;
}

bool openPlayer(benchmark::State& state) {
  // Before the first OpenAL call, which reads the configuration once.
  ::setenv("ALSOFT_DRIVERS", "null", 0);
  if (AUDIO_GetPlayer() || AUDIO_Init()) return true;
  state.SkipWithError("no OpenAL device (ALSOFT_DRIVERS=null)");
  return false;
}

void BM_AudioPlay(benchmark::State& state) {
  if (!openPlayer(state)) return;
  const char* path = speechFile().c_str();
  size_t allocations = 0;
  for (auto _ : state) {
    bench_allocations::Scope counted;
    const auto start = Clock::now();
    AUDIO_Play(path);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    allocations += counted.count();
    AUDIO_Stop(path);
  }
  state.counters["allocations_per_play"] =
      benchmark::Counter(double(allocations) / double(state.iterations()));
}
BENCHMARK(BM_AudioPlay)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_AudioStop(benchmark::State& state) {
  if (!openPlayer(state)) return;
  const char* path = speechFile().c_str();
  for (auto _ : state) {
    AUDIO_Play(path);
    const auto start = Clock::now();
    AUDIO_Stop(path);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(BM_AudioStop)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A full pool started, then stopped one name at a time.
void BM_Audio256PlayAndStop(benchmark::State& state) {
  if (!openPlayer(state)) return;
  const char* path = speechFile().c_str();
  for (auto _ : state) {
    for (int i = 0; i < 256; ++i) AUDIO_Play(path);
    if (AUDIO_GetPlayer()->getNumSounds() != 256) state.SkipWithError("not all 256 play");
    AUDIO_Stop(path);
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_Audio256PlayAndStop)->Unit(benchmark::kMillisecond);

// The frame loop while the pool plays: sound needs nothing of it per frame.
void BM_SceneUpdateWhile256Play(benchmark::State& state) {
  // The scene's cleanup closes the player: open it after.
  AvScene::destroyScene();
  AvScene* scene = AvScene::getScene();
  if (!openPlayer(state)) return;
  const char* path = speechFile().c_str();
  for (int i = 0; i < 256; ++i) AUDIO_Play(path);
  AvSimulationManager* clock = scene->getSimulationManager();
  double time = 0.0;
  clock->setTime(time);
  scene->update();
  bench_allocations::Scope counted;
  for (auto _ : state) {
    time += 1.0 / 60.0;
    clock->setTime(time);
    scene->update();
  }
  state.counters["allocations_per_frame"] =
      benchmark::Counter(double(counted.count()) / double(state.iterations()));
  AUDIO_Stop(path);
  AvScene::destroyScene();
}
BENCHMARK(BM_SceneUpdateWhile256Play)->Unit(benchmark::kMicrosecond);

}  // namespace
