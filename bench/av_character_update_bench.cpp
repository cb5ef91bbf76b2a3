// The engine's headline figure: the whole frame loop over characters built as "char init" builds
// them, each a 60-joint skeleton with the standard tree of twenty controllers, playing a looping
// body motion, gazing at a pawn, blinking, breathing and holding 10 visemes. Reports
// character-frames per second, ns per character-frame, heap bytes per character, an estimate of
// the bytes a character-frame touches and heap allocations per frame; long runs check that the
// heap stays flat over 10^5 frames of 10 characters and a chosen number of frames of 500.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>
#include <string>

#include "bench_allocation_counter.h"
#include "bench_character_crowd.h"
#include "controllers/me_controller.h"
#include "controllers/me_controller_tree_root.h"
#include "controllers/me_frame_data.h"
#include "gm/gm_frame_pool.h"
#include "skeleton/sk_channel.h"

namespace {

// The headline scene with its characters added, and the heap they took.
struct MeasuredCrowd {
  explicit MeasuredCrowd(int characters) {
    const long long heapBefore = heapBytes();
    crowd.addCharacters(0, characters);
    bytesPerCharacter = double(heapBytes() - heapBefore) / characters;
    if (AvCharacter* first = crowd.scene->getCharacter("c0")) bytesTouched = touchedBytes(*first);
  }
  void frame() { crowd.frame(); }

  // The live bytes of the general heap and of the frame pool.
  static long long heapBytes() {
    return bench_allocations::g_live + (long long)GmFramePool::bytesInUse();
  }

  // The characters' gazes start facing ahead, and those far from the target, which stands behind
  // most of a large crowd, turn for about five seconds. Ten seconds of frames leave every
  // character in the steady frame that a run of one character measures (over millions of
  // frames), so that every crowd size times the same work per character.
  void settle() {
    for (int i = 0; i < kSettleFrames; i++) crowd.frame();
  }
  static constexpr int kSettleFrames = 600;

  // An estimate of the bytes a frame of one character touches, from the sizes of what it walks
  // every frame: the tree's channel buffer (written by the controllers, read into the joints),
  // its plan of the move into the joints (a pointer per channel; the runs of channels of one
  // type are few and left out), per joint the cache lines the channel writes and the pose pass
  // touch and its place in the update order (a pointer), and kControllerBytes of every
  // controller in the tree (schedulers, their tracks' blends and time warps, the standard
  // controllers, the visemes' writers).
  // A memory trace of one frame of the headline scene (every 64-byte line read or written,
  // mapped to the block and the allocation site holding it, the frame pool's blocks taken from
  // the heap) finds about 510 lines, 32 KiB, of the character's own blocks (joints about 180 of
  // them), plus about 330 lines shared by all characters (scene, statics, stack); a controller
  // takes one to five lines with its side blocks (blend maps, curves, face places). The
  // estimate follows the layouts' sizes, not the lines a change stops touching:
  // bench/trace/run.sh traces them.
  static constexpr double kControllerBytes = 5 * 64;
  static double touchedBytes(AvCharacter& character) {
    double bytes = 0.0;
    if (MeControllerTreeRoot* root = character.ct_tree_root()) {
      bytes += double(root->getFrameData().buffer().size()) * sizeof(float);
      bytes += double(root->channels().size()) * sizeof(void*);
      for (unsigned i = 0; i < root->countControllers(); i++)
        bytes += controllerBytes(root->controllerAt(i));
    }
    if (SkSkeleton* skeleton = character.skeleton())
      bytes += double(skeleton->joints().size()) * (SkJoint::kFrameBytes + sizeof(void*));
    return bytes;
  }
  static double controllerBytes(const MeController* controller) {
    if (!controller) return 0.0;
    double bytes = kControllerBytes;
    for (int i = 0; i < controller->count_children(); i++)
      bytes += controllerBytes(controller->child(i));
    return bytes;
  }

  CharacterCrowd crowd;
  double bytesPerCharacter = 0.0;
  double bytesTouched = 0.0;
};

// The frame loop over 1 to 500 characters.
void BM_CharacterSceneUpdate(benchmark::State& state) {
  const int characters = int(state.range(0));
  MeasuredCrowd crowd(characters);
  crowd.settle();
  const bench_allocations::Scope allocations;
  for (auto _ : state) {
    crowd.frame();
    benchmark::ClobberMemory();
  }
  // Before the counters, which allocate themselves.
  const std::size_t allocated = allocations.count();
  const double frames = double(state.iterations());
  state.SetItemsProcessed(state.iterations() * characters);
  state.counters["char_frames_per_s"] =
      benchmark::Counter(frames * characters, benchmark::Counter::kIsRate);
  // The rate of nanoseconds, inverted: nanoseconds per character-frame.
  state.counters["ns_per_char_frame"] =
      benchmark::Counter(frames * characters * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["KiB_per_char"] = crowd.bytesPerCharacter / 1024.0;
  state.counters["KiB_touched_per_char_frame"] = crowd.bytesTouched / 1024.0;
  state.counters["allocs_per_frame"] = double(allocated) / frames;
  if (allocated != 0) state.SkipWithError("the steady state allocated");
}
BENCHMARK(BM_CharacterSceneUpdate)->Arg(1)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

// The heap over a long run: the heap holds as many bytes at the end as after the first second,
// and the loop allocates nothing in between. Runs 10 characters for 10^5 frames and 500
// characters for AVATERA_LONG_RUN_FRAMES frames (1000 unless set: 10^5 frames of 500 characters
// take about half an hour on one core).
void BM_CharacterSceneLongRun(benchmark::State& state) {
  const int characters = int(state.range(0));
  const int frames = int(state.range(1));
  for (auto _ : state) {
    MeasuredCrowd crowd(characters);
    for (int i = 0; i < 60; i++) crowd.frame();
    const long long liveAtStart = MeasuredCrowd::heapBytes();
    const std::size_t poolAtStart = GmFramePool::bytesTaken();
    const bench_allocations::Scope allocations;
    for (int i = 0; i < frames; i++) crowd.frame();
    const std::size_t allocated = allocations.count();
    const long long growth = MeasuredCrowd::heapBytes() - liveAtStart +
                             (long long)(GmFramePool::bytesTaken() - poolAtStart);
    state.counters["live_bytes_growth"] = double(growth);
    state.counters["allocs_per_frame"] = double(allocated) / frames;
    state.counters["simulated_s"] = crowd.crowd.time;
    if (growth != 0 || allocated != 0) state.SkipWithError("the heap grew over the run");
  }
}

void longRunArguments(benchmark::internal::Benchmark* benchmark) {
  long long crowdFrames = 1000;
  if (const char* text = std::getenv("AVATERA_LONG_RUN_FRAMES")) {
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end != text && *end == '\0' && value > 0 && value <= 100000000) crowdFrames = value;
  }
  benchmark->Args({10, 100000});
  benchmark->Args({500, crowdFrames});
}
BENCHMARK(BM_CharacterSceneLongRun)->Apply(longRunArguments)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
