/*
 * Times quaternion interpolation and the conversions between quaternions and matrices, on arrays
 * the size of a skeleton's joint set. The benchmarks take their input from one deterministic
 * generator, so runs are comparable, and they allocate their arrays before the timed loop. Each
 * iteration handles a whole array, and the item count is scaled by its length to give a rate per
 * channel or joint.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "gm/gm_mat.h"
#include "gm/gm_quat.h"

namespace {

// Gives each index its own axis and angle. The axis is not of unit length, but its y of 1 keeps it
// from ever being the zero vector.
std::vector<GmQuat> make_rotations(int n) {
  std::vector<GmQuat> quats;
  quats.reserve(n);
  for (int i = 0; i < n; ++i) quats.emplace_back(GmVec(0.2f * i - 3.0f, 1.0f, 0.5f), 0.11f * i);
  return quats;
}

// Blending two postures: one slerp per quaternion channel; items are channels.
void BM_GmQuatSlerp(benchmark::State& state) {
  const int channels = int(state.range(0));
  const std::vector<GmQuat> a = make_rotations(channels);
  std::vector<GmQuat> b = make_rotations(channels);
  // Turns each target away from its start by a further 0.7, so that no pair is equal.
  for (GmQuat& q : b) q = q * GmQuat(GmVec::j, 0.7f);
  std::vector<GmQuat> from(channels), out(channels);
  float t = 0.0f;
  for (auto _ : state) {
    from = a;  // slerp may flip the sign of its first operand
    for (int c = 0; c < channels; ++c) out[c] = slerp(from[c], b[c], t);
    // Sweeps t from 0 in steps of 0.01 and returns to 0 once it has reached 1, so the time
    // averages over the whole blend.
    t = t >= 1.0f ? 0.0f : t + 0.01f;
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * channels);
}
BENCHMARK(BM_GmQuatSlerp)->Arg(100);

// Joint rotations to local matrices; items are joints.
void BM_GmQuatToMat(benchmark::State& state) {
  const int joints = int(state.range(0));
  const std::vector<GmQuat> quats = make_rotations(joints);
  std::vector<GmMat> mats(joints);
  for (auto _ : state) {
    for (int j = 0; j < joints; ++j) quats[j].get_mat(mats[j]);
    benchmark::DoNotOptimize(mats.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * joints);
}
BENCHMARK(BM_GmQuatToMat)->Arg(100);

// Matrices back to quaternions; items are joints.
void BM_GmMatToQuat(benchmark::State& state) {
  const int joints = int(state.range(0));
  const std::vector<GmQuat> quats = make_rotations(joints);
  std::vector<GmMat> mats(joints);
  // Prepared outside the loop, so only the way back from matrix to quaternion is timed.
  for (int j = 0; j < joints; ++j) quats[j].get_mat(mats[j]);
  std::vector<GmQuat> out(joints);
  for (auto _ : state) {
    for (int j = 0; j < joints; ++j) out[j].set(mats[j]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * joints);
}
BENCHMARK(BM_GmMatToQuat)->Arg(100);

}  // namespace
