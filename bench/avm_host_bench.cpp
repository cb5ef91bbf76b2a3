// The host's frame through the C interface: AVM_Update, then AVM_GetCharacter into each
// character's frame record, over 1, 10 and 100 characters made by "char <name> init" on the
// benchmarks' 60-joint skeleton, loaded from .sk text in memory. Reports ns per character-frame
// and heap allocations per frame; a second benchmark times the record reads alone.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "api/avm_host.h"
#include "bench_allocation_counter.h"
#include "bench_humanoid_skeleton.h"
#include "gm/gm_output.h"
#include "gm/gm_string.h"
#include "scene/av_scene.h"
#include "skeleton/sk_skeleton.h"

namespace {

class HostCrowd {
 public:
  explicit HostCrowd(int characters) : _records(size_t(characters)) {
    AvScene::destroyScene();
    _handle = AVM_CreateAVM();
    AVM_Init(_handle, "", false);
    AvSkeleton* skeleton = makeBenchSkeleton();
    skeleton->ref();
    GmString text;
    {
      GmOutput out(text);
      static_cast<SkSkeleton*>(skeleton)->save(out);
    }
    skeleton->unref();
    AVM_LoadSkeleton(_handle, static_cast<const char*>(text), int(text.len()), "bench.sk");
    for (int c = 0; c < characters; c++) {
      _names.push_back("c" + std::to_string(c));
      AVM_ProcessParlos(_handle, "char", (_names.back() + " init bench.sk bench").c_str());
      AVM_InitCharacter(_handle, _names.back().c_str(), &_records[size_t(c)]);
    }
    // The first frame lays out every tree's buffer and the records' arrays.
    frame();
  }
  ~HostCrowd() {
    for (AVM_CharacterFrameData& record : _records) AVM_ReleaseCharacter(&record);
    AVM_Shutdown(_handle);
    AvScene::destroyScene();
  }

  void frame() {
    _time += 1.0 / 60.0;
    AVM_Update(_handle, _time);
    readRecords();
  }
  void readRecords() {
    for (size_t c = 0; c < _names.size(); c++)
      AVM_GetCharacter(_handle, _names[c].c_str(), &_records[c]);
  }
  int joints() const { return _records.empty() ? 0 : _records[0].numJoints; }

 private:
  int _handle = 0;
  double _time = 0.0;
  std::vector<std::string> _names;
  std::vector<AVM_CharacterFrameData> _records;
};

template <typename Step>
void runHostFrames(benchmark::State& state, Step step) {
  const int characters = int(state.range(0));
  HostCrowd crowd(characters);
  for (int i = 0; i < 60; i++) crowd.frame();
  const bench_allocations::Scope allocations;
  for (auto _ : state) {
    step(crowd);
    benchmark::ClobberMemory();
  }
  // Before the counters, which allocate themselves.
  const std::size_t allocated = allocations.count();
  const double frames = double(state.iterations());
  state.SetItemsProcessed(state.iterations() * characters);
  // The rate of nanoseconds, inverted: nanoseconds per character-frame.
  state.counters["ns_per_char_frame"] =
      benchmark::Counter(frames * characters * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["joints"] = crowd.joints();
  state.counters["allocs_per_frame"] = double(allocated) / frames;
}

void BM_HostUpdateAndRead(benchmark::State& state) {
  runHostFrames(state, [](HostCrowd& crowd) { crowd.frame(); });
}
BENCHMARK(BM_HostUpdateAndRead)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_HostReadRecords(benchmark::State& state) {
  runHostFrames(state, [](HostCrowd& crowd) { crowd.readRecords(); });
}
BENCHMARK(BM_HostReadRecords)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
