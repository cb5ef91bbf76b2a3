// The cost of crossing between Python and the engine: a call from Python into the engine, a
// per-frame script written in Python whose update does nothing, and engine calls scripts make
// often, each beside the same call made from C++.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "python/av_python.h"
#include "scene/av_reach_manager.h"
#include "scene/av_scene.h"
#include "speech/av_diphone.h"
#include "speech/av_diphone_manager.h"

namespace {

constexpr int kCallsPerRun = 10000;
constexpr int kScripts = 100;

void startPython() {
  if (!isPythonRunning()) initPython(AVATERA_TEST_PYTHON_LIB);
}

void counterPerCall(benchmark::State& state) {
  state.counters["per_call"] = benchmark::Counter(
      kCallsPerRun, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::string loopOf(int calls) { return "for _ in range(" + std::to_string(calls) + "):"; }

// The set-up once in a fresh scene, then the loop, which makes kCallsPerRun calls, per iteration.
void runLoop(benchmark::State& state, const std::string& setUp, const std::string& loop) {
  startPython();
  AvScene::destroyScene();
  avPythonCommandVoid("scene = getScene()\n" + setUp);
  for (auto _ : state) avPythonCommandVoid(loop);
  counterPerCall(state);
  AvScene::destroyScene();
}

void runCalls(benchmark::State& state, const std::string& call) {
  runLoop(state, "callee = " + call, loopOf(kCallsPerRun) + " callee()");
}

// scene.getNumPawns() from Python: argument conversion, the stale check and the engine call.
void BM_PythonCallIntoEngine(benchmark::State& state) { runCalls(state, "scene.getNumPawns"); }
BENCHMARK(BM_PythonCallIntoEngine);

// The same loop calling a Python function that does nothing: what the interpreter alone costs.
void BM_PythonCallOfAnEmptyPythonFunction(benchmark::State& state) {
  runCalls(state, "lambda: 0");
}
BENCHMARK(BM_PythonCallOfAnEmptyPythonFunction);

// One frame of a scene holding only scripts; with none, the frame loop's own cost.
void BM_FrameWithEmptyPythonScripts(benchmark::State& state) {
  startPython();
  AvScene::destroyScene();
  const int scripts = static_cast<int>(state.range(0));
  avPythonCommandVoid(
      "scene = getScene()\n"
      "class Idle(AvScript):\n"
      "    def update(self, time): pass\n"
      "for i in range(" + std::to_string(scripts) + "): scene.addScript('idle%d' % i, Idle())");
  AvScene* scene = AvScene::getScene();
  for (auto _ : state) scene->update();
  if (scripts > 0)
    state.counters["per_script"] = benchmark::Counter(
        scripts, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  avPythonCommandVoid("scene = None");
  AvScene::destroyScene();
}
BENCHMARK(BM_FrameWithEmptyPythonScripts)->Arg(0)->Arg(kScripts);

// A diphone's keys grow by one key per addKey, each at the time of the others so that it goes
// after them; the list starts empty every kKeysPerList calls, so the engine's own work is the same
// small scan from Python and from C++, and the difference is the crossing.
constexpr int kKeysPerList = 100;
static_assert(kCallsPerRun % kKeysPerList == 0, "whole lists per run");

void BM_PythonDiphoneAddKey(benchmark::State& state) {
  runLoop(state,
          "diphone = scene.getDiphoneManager().createDiphone('ih', '_', 'default')\n"
          "keys = diphone.getKeys('BMP')\n"
          "add = diphone.addKey",
          loopOf(kCallsPerRun / kKeysPerList) + "\n    keys.clear()\n    " +
              loopOf(kKeysPerList) + " add('BMP', 0.5, 1.0)");
}
BENCHMARK(BM_PythonDiphoneAddKey);

void BM_CppDiphoneAddKey(benchmark::State& state) {
  AvScene::destroyScene();
  AvDiphone* diphone =
      AvScene::getScene()->getDiphoneManager()->createDiphone("ih", "_", "default");
  std::vector<float>& keys = diphone->getKeys("BMP");
  const std::string viseme = "BMP";
  for (auto _ : state) {
    for (int list = 0; list < kCallsPerRun / kKeysPerList; ++list) {
      keys.clear();
      for (int k = 0; k < kKeysPerList; ++k) diphone->addKey(viseme, 0.5f, 1.0f);
    }
    benchmark::DoNotOptimize(keys.data());
  }
  counterPerCall(state);
  AvScene::destroyScene();
}
BENCHMARK(BM_CppDiphoneAddKey);

// A character's reach set-up looked up by name, with three other characters' set-ups beside it.
constexpr const char* kReachSetUp =
    "for name in ('anna', 'bob', 'carl', 'dora'):\n"
    "    scene.createCharacter(name, '')\n"
    "    scene.getReachManager().createReach(name)\n";

void BM_PythonReachManagerGetReach(benchmark::State& state) {
  runLoop(state, std::string(kReachSetUp) + "get = scene.getReachManager().getReach",
          loopOf(kCallsPerRun) + " get('carl')");
}
BENCHMARK(BM_PythonReachManagerGetReach);

void BM_CppReachManagerGetReach(benchmark::State& state) {
  AvScene::destroyScene();
  AvScene* scene = AvScene::getScene();
  AvReachManager* manager = scene->getReachManager();
  for (const char* character : {"anna", "bob", "carl", "dora"}) {
    scene->createCharacter(character, "");
    manager->createReach(character);
  }
  const std::string name = "carl";
  for (auto _ : state)
    for (int call = 0; call < kCallsPerRun; ++call) benchmark::DoNotOptimize(manager->getReach(name));
  counterPerCall(state);
  AvScene::destroyScene();
}
BENCHMARK(BM_CppReachManagerGetReach);

}  // namespace
