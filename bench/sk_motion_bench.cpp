// SkMotion::apply on a 60-joint motion: the call every motion player makes once per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "gm/gm_buffer.h"
#include "gm/gm_quat.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_motion.h"
#include "sway_motion.h"

namespace {

const int kJoints = 60;
const int kFrames = 300;  // ten seconds at 30 frames per second
const float kFrameTime = 1.0f / 30.0f;

void build_motion(SkMotion& m) { buildSwayMotion(m, kJoints, kFrames, kFrameTime); }

void report(benchmark::State& state) {
  state.counters["per_joint"] =
      benchmark::Counter(double(state.iterations()) * kJoints, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

// Playback at 60 Hz: the frame cache finds the frame at once.
static void BM_SkMotionApplyForward(benchmark::State& state) {
  SkMotion m;
  build_motion(m);
  std::vector<float> buffer(size_t(m.posture_size()));
  const float end = m.duration();
  float t = 0.001f;
  for (auto _ : state) {
    m.apply(t, buffer.data(), nullptr);
    benchmark::DoNotOptimize(buffer.data());
    t += 1.0f / 60.0f;
    if (t >= end) t = 0.001f;
  }
  report(state);
}
BENCHMARK(BM_SkMotionApplyForward);

// Random times: every call searches from the start, four key times per step.
static void BM_SkMotionApplyRandom(benchmark::State& state) {
  SkMotion m;
  build_motion(m);
  std::vector<float> buffer(size_t(m.posture_size()));
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(0.001f, m.duration());
  std::vector<float> times(4096);
  for (float& t : times) t = dist(rng);
  size_t i = 0;
  for (auto _ : state) {
    m.apply(times[i], buffer.data(), nullptr);
    benchmark::DoNotOptimize(buffer.data());
    i = (i + 1) & (times.size() - 1);
  }
  report(state);
}
BENCHMARK(BM_SkMotionApplyRandom);

// Forward playback into a controller's buffer of another layout, through an index map.
static void BM_SkMotionApplyForwardMapped(benchmark::State& state) {
  SkMotion m;
  build_motion(m);
  // The controller buffer holds the joints in reverse order after some channels of its own.
  const int extra = 16;
  std::vector<float> buffer(size_t(extra + m.posture_size()));
  GmBuffer<int> map(m.channels().size());
  map[0] = extra;
  map[1] = extra + 1;
  map[2] = extra + 2;
  for (int j = 0; j < kJoints; j++) map[3 + j] = extra + 3 + 4 * (kJoints - 1 - j);
  const float end = m.duration();
  float t = 0.001f;
  for (auto _ : state) {
    m.apply(t, buffer.data(), &map);
    benchmark::DoNotOptimize(buffer.data());
    t += 1.0f / 60.0f;
    if (t >= end) t = 0.001f;
  }
  report(state);
}
BENCHMARK(BM_SkMotionApplyForwardMapped);
