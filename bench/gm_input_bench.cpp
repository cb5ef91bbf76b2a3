// Tokenizer throughput on motion-like numeric text: frames of signed reals, held in memory so
// that only the scanning is measured.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "gm/gm_input.h"
#include "gm/gm_string.h"

namespace {

// About 4 MB: frames of 60 channel values such as "-12.345678", one frame per line.
const std::string& numeric_text() {
  static const std::string text = [] {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> value(-180.0f, 180.0f);
    std::string t;
    t.reserve(4 << 20);
    char buf[32];
    for (int frame = 0; t.size() < (4u << 20); frame++) {
      std::snprintf(buf, sizeof(buf), "frame %d", frame);
      t += buf;
      for (int c = 0; c < 60; c++) {
        std::snprintf(buf, sizeof(buf), " %.6f", value(rng));
        t += buf;
      }
      t += '\n';
    }
    return t;
  }();
  return text;
}

void BM_GmInputTokens(benchmark::State& state) {
  const std::string& text = numeric_text();
  long tokens = 0;
  for (auto _ : state) {
    GmInput in(text.c_str(), 0);
    while (in.get_token() != GmInput::TokEof) tokens++;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  state.counters["tokens"] = benchmark::Counter(static_cast<double>(tokens),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GmInputTokens)->Unit(benchmark::kMillisecond);

// The way motion readers take values: a name, then signed numbers through operator>>.
void BM_GmInputReadFloats(benchmark::State& state) {
  const std::string& text = numeric_text();
  float sum = 0;
  for (auto _ : state) {
    GmInput in(text.c_str(), 0);
    while (in.get_token() == GmInput::TokName) {
      in.get_token();  // frame number
      for (int c = 0; c < 60; c++) {
        float v;
        in >> v;
        sum += v;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_GmInputReadFloats)->Unit(benchmark::kMillisecond);

}  // namespace
