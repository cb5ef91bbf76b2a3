// The cost of crossing between Python and the engine: a call from Python into the engine, and a
// per-frame script written in Python whose update does nothing.
#include <benchmark/benchmark.h>

#include <string>

#include "python/av_python.h"
#include "scene/av_scene.h"

namespace {

constexpr int kCallsPerRun = 10000;
constexpr int kScripts = 100;

void startPython() {
  if (!isPythonRunning()) initPython(AVATERA_TEST_PYTHON_LIB);
}

void runCalls(benchmark::State& state, const std::string& call) {
  startPython();
  AvScene::destroyScene();
  avPythonCommandVoid("scene = getScene()\ncallee = " + call);
  const std::string loop = "for _ in range(" + std::to_string(kCallsPerRun) + "): callee()";
  for (auto _ : state) avPythonCommandVoid(loop);
  state.counters["per_call"] = benchmark::Counter(
      kCallsPerRun, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  AvScene::destroyScene();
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

}  // namespace
