// The soak of a host that never prunes: characters built as "char init" builds them, each
// replaying a motion and changing a viseme every 100 frames, the frame loop's own prune alone
// keeping the tracks down. Reports the heap and the frame time early and late in the run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench_allocation_counter.h"
#include "bench_character_crowd.h"

namespace {

// The soak a host that never prunes runs: 10^5 frames of 10 characters, each replaying a
// half-second motion and changing a viseme every 100 frames. The frame loop's own prune keeps
// the heap and the frame time flat: the heap between the 10^4th frame and the last, and the
// frame time of the first and the last 5 000 frames, are reported.
void BM_CharacterSceneSoakWithoutPrune(benchmark::State& state) {
  const int characters = 10;
  const int frames = int(state.range(0));
  const int window = 5000;
  for (auto _ : state) {
    CharacterCrowd crowd;
    crowd.addCharacters(0, characters);
    AvMotion* sway = crowd.scene->getAssetManager()->getMotion("sway");
    auto stir = [&](int frame) {
      for (int c = 0; c < characters; c++) {
        AvCharacter* character = crowd.scene->getCharacter("c" + std::to_string(c));
        auto* replay = new MeCtMotion;
        replay->init(sway, character);
        character->getMotionScheduler()->schedule(replay, crowd.time,
                                                  MeCtScheduler2::BlendKey{0.0f, 1.0f},
                                                  MeCtScheduler2::BlendKey{0.5f, 0.0f});
        const int v = (frame / 100 + c) % kVisemes;
        character->setViseme(visemeName(v).c_str(), 0.2f + 0.05f * float(v), 0.1f, 0.0);
      }
    };
    long long liveAfterWarmUp = 0;
    double firstWindow = 0.0, lastWindow = 0.0;
    for (int i = 0; i < frames; i++) {
      if (i % 100 == 0) stir(i);
      const auto start = std::chrono::steady_clock::now();
      crowd.frame();
      const double spent =
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
              .count();
      if (i < window) firstWindow += spent;
      if (i >= frames - window) lastWindow += spent;
      if (i == 10000) liveAfterWarmUp = bench_allocations::g_live;
    }
    const long long growth = bench_allocations::g_live - liveAfterWarmUp;
    int tracks = 0;
    for (int c = 0; c < characters; c++) {
      AvCharacter* character = crowd.scene->getCharacter("c" + std::to_string(c));
      for (MeCtScheduler2* scheduler : {character->getMotionScheduler(), character->getHeadScheduler()})
        tracks += scheduler ? scheduler->track_count() : 0;
    }
    state.counters["tracks_at_end"] = tracks;
    state.counters["live_KiB_at_1e4"] = double(liveAfterWarmUp) / 1024.0;
    state.counters["live_KiB_growth_after"] = double(growth) / 1024.0;
    state.counters["us_per_frame_first"] = firstWindow / window;
    state.counters["us_per_frame_last"] = lastWindow / window;
    // Flat: at most the few tracks per character the loop lets pile up before it prunes.
    if (growth > 2 * 1024 * 1024) state.SkipWithError("the heap grew over the soak");
  }
}
BENCHMARK(BM_CharacterSceneSoakWithoutPrune)->Arg(20000)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
