// A gesture-map query over 1000 mappings: the gesture parser asks one per gesture element.
#include <benchmark/benchmark.h>

#include <string>

#include "bml/av_gesture_map.h"
#include "scene/av_scene.h"

namespace {

void BM_GestureMapQuery(benchmark::State& state) {
  // Dropping the scene first makes the benchmark start from a new one, whatever ran before it in
  // the same process.
  AvScene::destroyScene();
  AvScene::getScene()->setBoolAttribute("enableConsoleLogging", false);
  AvGestureMap map("bench");
  const char* const hands[] = {"LEFT_HAND", "RIGHT_HAND", "BOTH_HANDS"};
  const char* const postures[] = {"Idle", "LHandOnHip", "ChrUtah_Idle003"};
  for (int k = 0; k < 1000; ++k)
    map.addGestureMapping("gesture_" + std::to_string(k), "LEXEME_" + std::to_string(k % 50),
                          k % 2 ? "RHYTHM" : "DEICTIC", hands[k % 3], "", postures[k % 3]);
  for (auto _ : state) {
    // The strings match the mappings apart from case. Lexeme 7 comes from k = 7, 57, ..., 957, all
    // odd and so "RHYTHM"; of these 20, the "Idle" posture needs k % 3 == 0, which leaves seven:
    // 57, 207, ..., 957.
    std::string animation = map.getGestureByInfo("lexeme_7", "rhythm", "", "", "idle", "first");
    benchmark::DoNotOptimize(animation);
  }
  state.counters["mappings"] = 1000;
  AvScene::destroyScene();
}
BENCHMARK(BM_GestureMapQuery)->Unit(benchmark::kNanosecond);

}  // namespace
