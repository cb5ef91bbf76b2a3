// Motion file parsing throughput: a generated BVH file of 10,000 frames of a 31-joint
// motion-capture skeleton, read by the BVH reader, and the same motion as .skm text, read from
// memory and from a file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "gm/gm_input.h"
#include "gm/gm_output.h"
#include "gm/gm_string.h"
#include "skeleton/av_motion.h"
#include "skeleton/parser_bvh.h"
#include "skeleton/sk_skeleton.h"
#include "support/scratch_dir.h"

namespace {

const int kFrames = 10000;
const int kJoints = 31;

std::string tempPath(const char* name) { return processScratchDir().file(name); }

// A chain of joints under a root with six channels, each other joint with three rotations,
// one frame line of values such as "-12.345678" per frame.
const std::string& bvhPath() {
  // The lambda runs on the first call and its result stays in the static, so the file is generated
  // once per process and later calls just return the path.
  static const std::string path = [] {
    std::string t = "HIERARCHY\nROOT Hips\n{\n\tOFFSET 0 0 0\n"
                    "\tCHANNELS 6 Xposition Yposition Zposition Zrotation Yrotation Xrotation\n";
    // Joint 0 is the root, so the loop starts at 1. Each JOINT block stays open to nest the next
    // one inside it; the 31 closing braces below end 30 joints and the root.
    for (int j = 1; j < kJoints; j++)
      t += "\tJOINT joint" + std::to_string(j) +
           "\n\t{\n\t\tOFFSET 0 1.5 0\n\t\tCHANNELS 3 Zrotation Yrotation Xrotation\n";
    t += "\tEnd Site\n\t{\n\t\tOFFSET 0 1 0\n\t}\n";
    for (int j = 0; j < kJoints; j++) t += "}\n";
    t += "MOTION\nFrames: " + std::to_string(kFrames) + "\nFrame Time: 0.0083333\n";
    // The fixed seed makes repeated runs parse the same numbers.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
    char buf[32];
    for (int f = 0; f < kFrames; f++) {
      // Must match the declared channels: 3 positions plus 3 rotations for each of 31 joints is 96
      // values a line, the same as 6 for the root and 30 times 3.
      for (int c = 0; c < 3 + 3 * kJoints; c++) {
        std::snprintf(buf, sizeof(buf), c ? " %.6f" : "%.6f", angle(rng));
        t += buf;
      }
      t += '\n';
    }
    const std::string p = tempPath("avatera_bench_motion.bvh");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a reader opens it.
    std::ofstream(p, std::ios::binary) << t;
    return p;
  }();
  return path;
}

void readBvh(SkSkeleton& skeleton, AvMotion& motion) {
  std::ifstream file(bvhPath());
  if (!ParserBVH::parse(skeleton, motion, "bench", file, 1.0f, -1, 2000000)) std::abort();
}

// The BVH motion saved as .skm, to a file ("%f" values) and as text in memory.
const std::string& skmPath() {
  static const std::string path = [] {
    SkSkeleton skeleton;
    AvMotion motion;
    readBvh(skeleton, motion);
    const std::string p = tempPath("avatera_bench_motion.skm");
    GmOutput out(p.c_str(), "w");
    motion.save(out);
    return p;
  }();
  return path;
}

const std::string& skmText() {
  // The first call may set off the whole chain: skmPath() parses the BVH file, which bvhPath()
  // generates if needed.
  static const std::string text = [] {
    std::ifstream f(skmPath(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }();
  return text;
}

int64_t fileSize(const std::string& path) { return int64_t(std::filesystem::file_size(path)); }

void BM_BvhParse(benchmark::State& state) {
  // Asking for the size before the loop also creates the file, which keeps generation out of the
  // timing.
  const int64_t bytes = fileSize(bvhPath());
  for (auto _ : state) {
    // New objects for each pass, so no parse starts from an earlier result; their construction and
    // destruction are timed too.
    SkSkeleton skeleton;
    AvMotion motion;
    readBvh(skeleton, motion);
    benchmark::DoNotOptimize(motion.posture(kFrames - 1));
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  // This counter kind multiplies by the iterations and divides by the time: 10 passes in 2 s show
  // 50,000 frames per second.
  state.counters["frames"] = benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BvhParse)->Unit(benchmark::kMillisecond);

void BM_SkmParseFromMemory(benchmark::State& state) {
  // Prepared outside the loop; the reference is to a static string, so the pointer given to
  // GmInput stays valid.
  const std::string& text = skmText();
  for (auto _ : state) {
    AvMotion motion;
    GmInput in(text.c_str(), 0);
    if (!motion.load(in, 1.0)) std::abort();
    benchmark::DoNotOptimize(motion.posture(kFrames - 1));
  }
  state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
  state.counters["frames"] = benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SkmParseFromMemory)->Unit(benchmark::kMillisecond);

void BM_SkmParseFromFile(benchmark::State& state) {
  const int64_t bytes = fileSize(skmPath());
  for (auto _ : state) {
    AvMotion motion;
    // Opening the file is part of each timed pass, unlike in the memory variant.
    GmInput in(skmPath().c_str(), "rt", 0);
    if (!motion.load(in, 1.0)) std::abort();
    benchmark::DoNotOptimize(motion.posture(kFrames - 1));
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["frames"] = benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SkmParseFromFile)->Unit(benchmark::kMillisecond);

}  // namespace
