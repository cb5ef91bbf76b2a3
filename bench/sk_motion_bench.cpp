// SkMotion::apply on a 60-joint motion: the call every motion player makes once per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "gm/gm_buffer.h"
#include "gm/gm_quat.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_motion.h"

namespace {

const int kJoints = 60;
const int kFrames = 300;  // ten seconds at 30 frames per second
const float kFrameTime = 1.0f / 30.0f;

// A root translation and one quaternion per joint, each joint swaying on its own sine, as
// captured motion does: neighbouring frames differ by a few degrees.
void build_motion(SkMotion& m) {
  SkChannelArray channels;
  channels.add("joint0", SkChannel::XPos);
  channels.add("joint0", SkChannel::YPos);
  channels.add("joint0", SkChannel::ZPos);
  for (int j = 0; j < kJoints; j++) channels.add("joint" + std::to_string(j), SkChannel::Quat);
  m.init(channels);
  for (int f = 0; f < kFrames; f++) {
    const float t = f * kFrameTime;
    m.insert_frame(f, t);
    float* p = m.posture(f);
    p[0] = std::sin(t);
    p[1] = 90 + 0.1f * std::cos(t);
    p[2] = t;
    for (int j = 0; j < kJoints; j++) {
      const GmQuat q(GmVec(float(j % 3 == 0), float(j % 3 == 1), float(j % 3 == 2)), 0.6f * std::sin(2.0f * t + 0.1f * j));
      float* d = p + 3 + 4 * j;
      d[0] = q.w;
      d[1] = q.x;
      d[2] = q.y;
      d[3] = q.z;
    }
  }
}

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
