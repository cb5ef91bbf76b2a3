// The remote debugger's stream for 10 characters of 60 joints and 20 pawns: the server
// building one update text, and a viewer parsing it and applying it to its own copies.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_allocation_counter.h"
#include "bench_humanoid_skeleton.h"
#include "net/av_debugger_client.h"
#include "net/av_debugger_server.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "scene/av_script_runner.h"

namespace {

// Measures the two ends of the debugger stream in one process, without a connection. StreamScene
// rebuilds the global scene and hands out its server and client; one benchmark builds the update
// text repeatedly, the other feeds a single prepared text to the client. The script runner accepts
// whatever it is given and runs nothing, so script work stays out of the client's figures. There
// is no destructor, so each benchmark destroys the scene itself.
struct NoScripts : AvScriptRunner {
  bool runStatement(const std::string&) override { return true; }
  bool runFile(const std::string&) override { return true; }
};

// The scene both sides use: the engine's characters are also the viewer's copies.
struct StreamScene {
  StreamScene() {
    AvScene::destroyScene();
    scene = AvScene::getScene();
    for (int i = 0; i < 10; i++) {
      scene->createCharacter("character" + std::to_string(i), "default")
          ->setSkeleton(makeBenchSkeleton());
    }
    for (int i = 0; i < 10; i++) scene->createPawn("pawn" + std::to_string(i));
    server = scene->getDebuggerServer();
    client = scene->getDebuggerClient();
    joints = 0;
    // Summed from the skeletons actually attached, so the per-joint figures follow the bench
    // skeleton if its size changes.
    for (const std::string& name : scene->getCharacterNames()) {
      joints += scene->getCharacter(name)->getSkeleton()->joints().size();
    }
  }
  AvScene* scene;
  AvDebuggerServer* server;
  AvDebuggerClient* client;
  size_t joints;
};

void BM_BuildUpdate(benchmark::State& state) {
  StreamScene s;
  // One build before counting starts, which keeps first-time allocations out of the average.
  s.server->buildUpdate();
  bench_allocations::Scope allocations;
  size_t bytes = 0;
  for (auto _ : state) bytes = s.server->buildUpdate().size();
  state.counters["joint_lines"] = double(s.joints);
  state.counters["bytes"] = double(bytes);
  // Comes out as seconds per joint line: 600 joints in 60 us would show as 100n.
  state.counters["ns_per_joint_line"] = benchmark::Counter(
      double(state.iterations()) * double(s.joints),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocations_per_update"] =
      benchmark::Counter(double(allocations.count()) / double(state.iterations()));
  AvScene::destroyScene();
}
BENCHMARK(BM_BuildUpdate);

void BM_ClientParseAndApply(benchmark::State& state) {
  StreamScene s;
  // The text is taken before the scene is switched to remote mode, and the copy is reused
  // throughout.
  const std::string text = s.server->buildUpdate();
  NoScripts runner;
  s.scene->setScriptRunner(&runner);
  s.scene->setRemoteMode(true);
  s.client->Connect("127.0.0.1:9:avm");  // no stream: the text is handed over directly
  s.client->Init();
  s.client->ProcessParlos("avmdebugger", "127.0.0.1:9:avm init scene\n");
  // With an error set here the timed loop does not run, so an unready viewer yields no misleading
  // time.
  if (!s.client->isReady()) state.SkipWithError("the viewer is not ready");
  // The first application is left out of the measurement. The later ones apply the same values
  // again.
  s.client->receive(text);
  bench_allocations::Scope allocations;
  for (auto _ : state) s.client->receive(text);
  state.counters["ns_per_joint_record"] = benchmark::Counter(
      double(state.iterations()) * double(s.joints),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocations_per_update"] =
      benchmark::Counter(double(allocations.count()) / double(state.iterations()));
  // The runner is a local object, so the scene must drop it before it goes out of scope.
  s.scene->setScriptRunner(nullptr);
  AvScene::destroyScene();
}
BENCHMARK(BM_ClientParseAndApply);

}  // namespace
