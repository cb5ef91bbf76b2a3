// Appends to the toolkit's raw arrays: GmArray grows by doubling, GmBuffer reallocates on
// every change of size.
#include <benchmark/benchmark.h>

#include "gm/gm_array.h"
#include "gm/gm_buffer.h"

static void BM_GmArrayPush(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    GmArray<float> a;
    for (int i = 0; i < n; i++) a.push(float(i));
    benchmark::DoNotOptimize(a.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_GmArrayPush)->Arg(64)->Arg(4096);

static void BM_GmBufferGrowByOne(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    GmBuffer<float> b;
    for (int i = 0; i < n; i++) {
      b.size(i + 1);
      b[i] = float(i);
    }
    benchmark::DoNotOptimize(b.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_GmBufferGrowByOne)->Arg(64)->Arg(4096);
