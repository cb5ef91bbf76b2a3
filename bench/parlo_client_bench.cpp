// The message bus client: the per-frame poll with nothing waiting (in-process fake broker), and
// on a private ActiveMQ broker that the benchmark starts (skipped without the package): one-way
// throughput of small messages and the time from publishing to the callback.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_allocation_counter.h"
#include "net/parlo_client.h"
#include "net/parlo_fake_transport.h"
#include "net/parlo_qxu.h"

namespace {

// A broker for the whole program, in a temporary folder, stopped at exit.
class BenchBroker {
 public:
  static BenchBroker& instance() {
    static BenchBroker broker;
    return broker;
  }
  const std::string& port() const { return _port; }
  ~BenchBroker() {
    if (_folder.empty()) return;
    run("stop");
    std::string remove = "rm -rf '" + _folder + "'";
    if (std::system(remove.c_str()) != 0) return;
  }

 private:
  BenchBroker() {
    char pattern[] = "/tmp/avatera_bench_broker_XXXXXX";
    if (!::mkdtemp(pattern)) return;
    _folder = pattern;
    if (!run("start")) return;
    std::ifstream in(_folder + "/broker.port");
    std::getline(in, _port);
  }
  bool run(const char* command) {
    std::string line = std::string("bash '" AVATERA_BROKER_SCRIPT "' ") + command + " '" +
                       _folder + "' > /dev/null";
    return std::system(line.c_str()) == 0;
  }
  std::string _folder, _port;
};

size_t g_received = 0;
std::chrono::steady_clock::time_point g_lastArrival;
void onMessage(const char*, const char*, void*) {
  g_received++;
  g_lastArrival = std::chrono::steady_clock::now();
}

// Waits until count messages arrived, at most 10 s.
bool receiveUntil(size_t count) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (g_received < count && std::chrono::steady_clock::now() < deadline) qxu_wait(0.01);
  return g_received >= count;
}

bool openOnBroker(benchmark::State& state, const char* scope) {
  const std::string& port = BenchBroker::instance().port();
  if (port.empty()) {
    state.SkipWithError("no broker: scripts/broker.sh could not start one (package activemq?)");
    return false;
  }
  if (qxu_open("127.0.0.1", scope, port.c_str()) != 0 || qxu_register("benchKind") != 0) {
    state.SkipWithError("could not connect to the benchmark's broker");
    return false;
  }
  qxu_set_callback(&onMessage, nullptr);
  // A fresh broker runs its code interpreted at first: the figures are of a warm one.
  static bool warm = false;
  for (int round = 0; !warm && round < 5; round++) {
    g_received = 0;
    for (int i = 0; i < 10000; i++) qxu_notify2("benchKind", "warming up");
    receiveUntil(10000);
  }
  warm = true;
  g_received = 0;
  return true;
}

}  // namespace

static void BM_PollNothingWaiting(benchmark::State& state) {
  parlo::FakeBroker broker("fake", "1");
  parlo::TransportFactory previous = parlo::setTransportFactory(broker.factory());
  qxu_open("fake", nullptr, "1");
  qxu_register("benchKind");
  qxu_set_callback(&onMessage, nullptr);
  qxu_poll();
  bench_allocations::Scope allocations;
  for (auto _ : state) qxu_poll();
  state.counters["allocations_per_poll"] =
      benchmark::Counter(double(allocations.count()) / double(state.iterations()));
  qxu_close();
  parlo::setTransportFactory(previous);
}
BENCHMARK(BM_PollNothingWaiting);

// Batches of messages published and all received back through the broker.
static void BM_OneWayThroughBroker(benchmark::State& state) {
  if (!openOnBroker(state, "BENCH_ONE_WAY")) return;
  const int batch = int(state.range(0));
  g_received = 0;
  size_t expected = 0;
  size_t allocationsPerBatch = 0;
  for (auto _ : state) {
    bench_allocations::Scope allocations;
    for (int i = 0; i < batch; i++) qxu_notify2("benchKind", "a small message of the bench");
    expected += size_t(batch);
    if (!receiveUntil(expected)) {
      state.SkipWithError("messages were lost");
      break;
    }
    allocationsPerBatch = allocations.count();
  }
  state.SetItemsProcessed(int64_t(expected));
  state.counters["allocations_per_message"] =
      benchmark::Counter(double(allocationsPerBatch) / double(batch));
  qxu_close();
}
BENCHMARK(BM_OneWayThroughBroker)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One message at a time, from the send to its callback; p50 and p99 over the run.
static void BM_PublishToCallback(benchmark::State& state) {
  if (!openOnBroker(state, "BENCH_LATENCY")) return;
  g_received = 0;
  std::vector<double> micros;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    qxu_notify2("benchKind", "ping");
    if (!receiveUntil(g_received + 1)) {
      state.SkipWithError("a message was lost");
      break;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(g_lastArrival - start).count());
  }
  if (!micros.empty()) {
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  }
  qxu_close();
}
BENCHMARK(BM_PublishToCallback)->Iterations(2000)->UseRealTime();
