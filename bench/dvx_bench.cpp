// The world-state protocol's per-frame costs: a broadcastUpdate with 1,000 subscriptions and
// nothing due (on the system clock), answering 100 due subscriptions over a sender that drops
// the text, and a consumer taking in one answer.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_allocation_counter.h"
#include "net/dvx_test_support.h"
#include "net/dvx_impl.h"

namespace {

// Runs a DVX manager against stub callbacks instead of a message bus. Sent text is either
// collected here, to be fed back by loopBack, or dropped when sending should cost next to nothing.
// The setup first brings the manager into a steady state, with subscriptions known and first
// answers done, and then the loop repeats a single call while allocations are counted. Two of the
// benchmarks use a hand-driven clock, so what is due does not depend on real time.
std::vector<std::string> g_captured;
int capture(const char*, const char* text, void*) {
  g_captured.emplace_back(text);
  return 0;
}
int drop(const char*, const char*, void*) { return 0; }

// Always succeeds with the same value; the empty optional means no error.
std::optional<DVX::Error> provide(const std::string&, const std::string&, int* value, void*) {
  *value = 42;
  return std::nullopt;
}
void onValue(const std::string&, const std::string&, const int*, void*, const std::string&) {}

// Feeds what the manager sent back into it, as the bus would.
void loopBack(DVX::DVX_Impl& manager) {
  std::vector<std::string> messages;
  // The list is swapped out before processing because a processed message may send more, which
  // would grow the list during the loop. Such replies wait for the next loopBack.
  messages.swap(g_captured);
  for (const std::string& m : messages) manager.processMessage(m);
}

std::string attributeName(int i) { return "attribute" + std::to_string(i); }

void BM_BroadcastUpdateNothingDue(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  DVX::DVX_Impl manager;
  manager.setSender(&capture, nullptr);
  manager.init("BENCH");
  // Both sides: 1,000 owed answers and 1,000 of its own subscriptions, each answered once.
  for (int i = 0; i < count; i++) {
    manager.registerIntAttribute("brad", attributeName(i), &provide, nullptr);
    // The period is far longer than any run, so nothing falls due again after the first answer.
    manager.subscribeIntAttribute("brad", attributeName(i), 1000000000, nullptr, &onValue,
                                  nullptr);
  }
  // The order matters: this pass delivers the subscription requests, broadcastUpdate then answers
  // them, and the second pass brings the answers back to the subscriber.
  loopBack(manager);
  manager.broadcastUpdate();
  loopBack(manager);
  if (manager.providerEntryCount() != size_t(count)) state.SkipWithError("entries missing");
  // From here on nothing is collected, so the list cannot grow or allocate during the count.
  manager.setSender(&drop, nullptr);
  bench_allocations::Scope allocations;
  for (auto _ : state) manager.broadcastUpdate();
  state.counters["allocations_per_call"] =
      benchmark::Counter(double(allocations.count()) / double(state.iterations()));
}
BENCHMARK(BM_BroadcastUpdateNothingDue)->Arg(1000);

void BM_AnswerDueSubscriptions(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  {
    // Created before the manager and destroyed after it, so the manager has this clock for its
    // whole life.
    ManualMsClock clock(1000);
    DVX::DVX_Impl manager;
    manager.init("BENCH");
    for (int i = 0; i < count; i++) {
      manager.registerIntAttribute("brad", attributeName(i), &provide, nullptr);
      // The subscription arrives as message text, as from another process, with a period of 1000.
      manager.processMessage("subscribe-attribute-value brad " + attributeName(i) + " 1000");
    }
    manager.setSender(&drop, nullptr);
    manager.broadcastUpdate();  // the first answers size the buffers
    bench_allocations::Scope allocations;
    for (auto _ : state) {
      // One full period per iteration makes every subscription due again, so 50 iterations with
      // 100 subscriptions give 5000 answers.
      clock.ms += 1000;
      manager.broadcastUpdate();
    }
    const double answers = double(state.iterations()) * count;
    state.counters["allocations_per_answer"] = benchmark::Counter(allocations.count() / answers);
    state.SetItemsProcessed(static_cast<int64_t>(answers));
  }
}
BENCHMARK(BM_AnswerDueSubscriptions)->Arg(100);

void BM_ProcessAnswer(benchmark::State& state) {
  {
    ManualMsClock clock(1000);
    DVX::DVX_Impl manager;
    manager.setSender(&drop, nullptr);
    manager.init("BENCH");
    manager.subscribeIntAttribute("brad", "health", 50, nullptr, &onValue, nullptr);
    const std::string answer = "answer-attribute-value PROVIDER brad health update 42";
    // The first answer is handled before counting begins, so its one-time allocations stay out of
    // the average.
    manager.processMessage(answer);
    bench_allocations::Scope allocations;
    for (auto _ : state) manager.processMessage(answer);
    state.counters["allocations_per_answer"] =
        benchmark::Counter(double(allocations.count()) / double(state.iterations()));
    // The request must still stand after the loop; otherwise the answers would have been measured
    // without a subscriber.
    if (manager.consumerRequestCount() != 1) state.SkipWithError("request lost");
  }
}
BENCHMARK(BM_ProcessAnswer);

}  // namespace
