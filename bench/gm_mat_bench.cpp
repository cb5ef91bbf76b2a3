#include <benchmark/benchmark.h>

#include <vector>

#include "gm/gm_mat.h"

namespace {

// A chain of joint-like transforms: each a rotation with a translation, as in a skeleton.
std::vector<GmMat> make_transforms(int n) {
  std::vector<GmMat> mats(n);
  for (int i = 0; i < n; ++i) {
    mats[i].rot(GmVec(0.3f + 0.01f * i, 1.0f, -0.2f), 0.05f * i);
    mats[i].set_translation(GmVec(0.1f * i, 1.0f, -0.5f));
  }
  return mats;
}

// One product a * b by value.
void BM_GmMatMultiply(benchmark::State& state) {
  const std::vector<GmMat> mats = make_transforms(64);
  size_t i = 0;
  for (auto _ : state) {
    GmMat r = mats[i & 63] * mats[(i + 1) & 63];
    benchmark::DoNotOptimize(r);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GmMatMultiply);

// Global matrices of a joint chain: global[j] = local[j] * global[j - 1]; items are joints.
void BM_GmMatChainPerJoint(benchmark::State& state) {
  const int joints = int(state.range(0));
  const std::vector<GmMat> local = make_transforms(joints);
  std::vector<GmMat> global(joints);
  for (auto _ : state) {
    global[0] = local[0];
    for (int j = 1; j < joints; ++j) global[j].mult(local[j], global[j - 1]);
    benchmark::DoNotOptimize(global.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * joints);
}
BENCHMARK(BM_GmMatChainPerJoint)->Arg(100);

// In-place product this = this * m, which goes through a temporary.
void BM_GmMatMultiplyInPlace(benchmark::State& state) {
  const std::vector<GmMat> mats = make_transforms(64);
  GmMat acc;
  size_t i = 0;
  for (auto _ : state) {
    acc *= mats[i & 63];
    if ((i & 63) == 63) acc.identity();  // keep the values bounded
    benchmark::DoNotOptimize(acc);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GmMatMultiplyInPlace);

}  // namespace
