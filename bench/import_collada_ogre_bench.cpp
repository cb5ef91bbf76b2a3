// Skeleton and motion import from real COLLADA files (assimp-testmodels) and an Ogre XML
// skeleton (pink-pony-data), in bytes per second: our readers, the bare DOM parse they build
// on (the floor they can reach), and assimp's importer (ReadFile without post-processing) where
// it reads the file. Allocations per read are reported beside, ours against the DOM's own.
// Files that are not installed are left out.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/av_xml_document.h"
#include "assets/parser_ogre_skeleton.h"
#include "assets/parser_open_collada.h"
#include "bench_allocation_counter.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"

#ifdef AVATERA_BENCH_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif

namespace {

// Must keep its final slash, because file names are appended to it directly.
const char* const kCollada = "/usr/share/assimp/models/Collada/";
const char* const kPony = "/usr/share/games/pink-pony/models/Pony-animated.skeleton.xml";

// Reads the whole file unchanged, in binary mode, which matters for the UTF-16 file. A file that
// cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Expects the allocation total of the whole loop and divides it by the iterations, so the counter
// is the mean per read: 5,000 allocations in 10 iterations are shown as 500. Call it after the
// loop, when the iteration count is final.
void report(benchmark::State& state, size_t bytes, size_t allocations) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  state.counters["allocations"] = benchmark::Counter(double(allocations) / double(state.iterations()));
}

void domParse(benchmark::State& state, const std::string& path) {
  const std::string bytes = slurp(path);
  // Opened after the file has been read, so the text buffer is not counted; the same order holds
  // in the readers below.
  bench_allocations::Scope allocations;
  for (auto _ : state) {
    AvXmlDocument document;
    if (document.parseMemory(bytes.data(), bytes.size(), path) != AvXmlDocument::Status::Ok) {
      state.SkipWithError("the DOM does not parse the file");
      // SkipWithError does not leave a range-based loop by itself, so the function has to return
      // here.
      return;
    }
    benchmark::DoNotOptimize(document.document());
  }
  report(state, bytes.size(), allocations.count());
}

// Times a complete import from memory, including the creation and release of the skeleton and
// motion it fills.
void colladaRead(benchmark::State& state, const std::string& path) {
  const std::string bytes = slurp(path);
  bench_allocations::Scope allocations;
  for (auto _ : state) {
    auto* skeleton = new AvSkeleton;
    // The reference taken here is dropped at the end of the iteration. The inner block makes sure
    // that the motion is destroyed before that happens.
    skeleton->ref();
    {
      AvMotion motion;
      if (!ParserOpenCOLLADA::parseMemory(motion, *skeleton, bytes.data(), bytes.size(), path,
                                          1.0f, true, true)) {
        state.SkipWithError("the reader fails on the file");
      }
      benchmark::DoNotOptimize(motion.frames());
    }
    skeleton->unref();
  }
  report(state, bytes.size(), allocations.count());
}

void ogreRead(benchmark::State& state, const std::string& path) {
  const std::string bytes = slurp(path);
  bench_allocations::Scope allocations;
  for (auto _ : state) {
    auto* skeleton = new AvSkeleton;
    skeleton->ref();
    std::vector<AvMotion*> motions;
    if (!ParserOgreSkeleton::parseMemory(*skeleton, motions, bytes.data(), bytes.size(), path,
                                         1.0f, true, true))
      state.SkipWithError("the reader fails on the file");
    // The reader hands back motions that the caller owns. They are deleted in every iteration,
    // whether or not the read succeeded, and before the skeleton is released.
    for (AvMotion* m : motions) delete m;
    skeleton->unref();
  }
  report(state, bytes.size(), allocations.count());
}

#ifdef AVATERA_BENCH_ASSIMP
// Unlike the readers above, this one is given the path, so its time includes reading the file from
// disk. The size is looked up only to work out the rate.
void assimpRead(benchmark::State& state, const std::string& path) {
  const size_t size = size_t(std::filesystem::file_size(path));
  bench_allocations::Scope allocations;
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    if (!scene) {
      state.SkipWithError(importer.GetErrorString());
      return;
    }
    benchmark::DoNotOptimize(scene);
  }
  report(state, size, allocations.count());
}
#endif

// Registers the benchmarks while static objects are initialised, before main runs, because which
// ones exist depends on the files found on the machine. The variable is there only to run the
// lambda; its value means nothing.
const int registered = [] {
  const std::vector<std::string> files = {"library_animation_clips.dae", "box_nested_animation.dae",
                                          "anims_with_full_rotations_between_keys.DAE", "duck.dae",
                                          "teapots.DAE", "cube_UTF16LE.dae"};
  for (const std::string& name : files) {
    const std::string path = kCollada + name;
    if (!std::filesystem::exists(path)) continue;
    // The prefix names the reader and the rest the file, so a filter on "duck.dae" sets
    // Dom/duck.dae, Collada/duck.dae and, where it is built in, Assimp/duck.dae side by side.
    benchmark::RegisterBenchmark(("Dom/" + name).c_str(), domParse, path);
    benchmark::RegisterBenchmark(("Collada/" + name).c_str(), colladaRead, path);
#ifdef AVATERA_BENCH_ASSIMP
    // assimp 5.2.5 refuses these two.
    if (name != "library_animation_clips.dae" && name != "cube_UTF16LE.dae")
      benchmark::RegisterBenchmark(("Assimp/" + name).c_str(), assimpRead, path);
#endif
  }
  // The Ogre skeleton is compared with the bare DOM parse alone; no assimp case is registered for
  // it.
  if (std::filesystem::exists(kPony)) {
    benchmark::RegisterBenchmark("Dom/Pony-animated.skeleton.xml", domParse, std::string(kPony));
    benchmark::RegisterBenchmark("Ogre/Pony-animated.skeleton.xml", ogreRead, std::string(kPony));
  }
  return 0;
}();

}  // namespace
