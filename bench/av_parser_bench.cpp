// A 20-word sentence parsed through the built-in stub parser and turned into a parse tree,
// which is then freed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench_allocation_counter.h"
#include "bml/av_parse_node.h"
#include "bml/av_parser.h"
#include "scene/av_scene.h"

namespace {

void BM_ParseSentence(benchmark::State& state) {
  AvScene::getScene()->setBoolAttribute("enableConsoleLogging", false);
  AvParser parser;
  parser.initialize("", "models");
  // Builds "<s> word0 word1 ... word19 </s>" once, ahead of the loop, so that the string's own
  // allocations stay out of the counts.
  std::string sentence = "<s>";
  for (int i = 0; i < 20; ++i) sentence += " word" + std::to_string(i);
  sentence += " </s>";
  double nanoseconds = 0.0;
  std::size_t allocations = 0;
  long sentences = 0;
  for (auto _ : state) {
    // Opened before the clock is read, so that setting up the count is not timed.
    bench_allocations::Scope counted;
    const auto start = std::chrono::steady_clock::now();
    AvParseNode* tree = parser.parse(sentence);
    benchmark::DoNotOptimize(tree);
    // Inside both measurements: the time and the allocations cover building the tree and freeing
    // it, and no tree outlives its iteration.
    parser.cleanUp(tree);
    nanoseconds +=
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    allocations += counted.count();
    ++sentences;
  }
  state.SetItemsProcessed(sentences);
  // Nanoseconds to microseconds per sentence: 50,000 ns over 10 sentences gives 5.
  state.counters["us_per_sentence"] = nanoseconds * 1e-3 / double(sentences);
  state.counters["allocations_per_sentence"] = double(allocations) / double(sentences);
  AvScene::destroyScene();
}
BENCHMARK(BM_ParseSentence)->Unit(benchmark::kMicrosecond);

}  // namespace
