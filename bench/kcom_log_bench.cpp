// The cost of a LOG call: with no listener it must be a test only; with one it formats once.
#include <benchmark/benchmark.h>

#include <string>

#include "gm/kcom_log.h"

namespace {

struct NullListener : kcom::Log::Listener {
  void OnMessage(const std::string& message) override { benchmark::DoNotOptimize(message.data()); }
};

}  // namespace

static void BM_LogWithoutListener(benchmark::State& state) {
  kcom::Log::g_logger.RemoveAllListeners();
  for (auto _ : state) LOG("frame %d joint %s value %f", 12, "l_elbow", 0.5);
}
BENCHMARK(BM_LogWithoutListener);

static void BM_LogToOneListener(benchmark::State& state) {
  NullListener listener;
  kcom::Log::g_logger.AddListener(&listener);
  for (auto _ : state) LOG("frame %d joint %s value %f", 12, "l_elbow", 0.5);
  kcom::Log::g_logger.RemoveListener(&listener);
}
BENCHMARK(BM_LogToOneListener);
