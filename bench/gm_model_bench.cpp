// Mesh reading and processing: OBJ import beside assimp's importer on the same files, the .gmm
// format both ways, and the load-time operations on a 20k-vertex mesh.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_allocation_counter.h"
#include "gm/gm_input.h"
#include "gm/gm_model.h"
#include "gm/gm_output.h"
#include "gm/gm_string.h"

namespace {

// Files are made beside the benchmark program, never in the system's temporary folder.
std::filesystem::path scratch() {
  char exe[4096];
  // readlink writes no terminating zero, so the string below is built from the returned length. On
  // failure n is -1 and the folder is made under the current directory instead.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  std::filesystem::path dir = n > 0 ? std::filesystem::path(std::string(exe, size_t(n))).parent_path() : ".";
  dir /= "gm_model_bench_files";
  std::filesystem::create_directories(dir);
  return dir;
}

// A side x side grid of v/vt/vn quads: 1000 x 1000 is about 40 MB.
const std::string& grid_obj() {
  // The path is kept for the life of the process and the file between runs. An existing file is
  // taken as it is, so after a change to side or to the text written here the old file has to be
  // deleted for the change to show.
  static std::string path;
  if (!path.empty()) return path;
  path = (scratch() / "grid.obj").string();
  if (std::filesystem::exists(path)) return path;
  const int side = 1000;
  FILE* f = std::fopen(path.c_str(), "w");
  for (int y = 0; y < side; y++) {
    for (int x = 0; x < side; x++) std::fprintf(f, "v %.6f %.6f %.6f\n", x * 0.01, y * 0.01, (x ^ y) * 1e-4);
  }
  for (int y = 0; y < side; y++) {
    for (int x = 0; x < side; x++) std::fprintf(f, "vt %.6f %.6f\n", x / double(side), y / double(side));
  }
  std::fprintf(f, "vn 0 0 1\n");
  for (int y = 0; y + 1 < side; y++) {
    for (int x = 0; x + 1 < side; x++) {
      // OBJ indices count from 1, hence the + 1. With side 1000 the first quad has a = 1, b = 2, c
      // = 1002 and d = 1001, in order round its edge. Position and texture coordinate share an
      // index because both were written in the same row order, while each corner names the single
      // normal, 1.
      const int a = y * side + x + 1, b = a + 1, c = a + side + 1, d = a + side;
      std::fprintf(f, "f %d/%d/1 %d/%d/1 %d/%d/1 %d/%d/1\n", a, a, b, b, c, c, d, d);
    }
  }
  std::fclose(f);
  return path;
}

const std::string kWuson = "/usr/share/assimp/models/OBJ/WusonOBJ.obj";

// Maps the benchmark argument to a file: 0 is the generated grid, anything else the installed
// model. A null result means that model is absent, and the callers must skip before they use the
// pointer.
const std::string* obj_file(int which) {
  if (which == 0) return &grid_obj();
  if (!std::filesystem::exists(kWuson)) return nullptr;
  return &kWuson;
}

// Each iteration reads into a new model, so the time covers opening the file, parsing it, and
// building and freeing the mesh. The rate is in bytes of OBJ text.
void BM_ImportObj(benchmark::State& state) {
  const std::string* file = obj_file(int(state.range(0)));
  if (!file) return state.SkipWithError("assimp-testmodels is not installed");
  const auto bytes = std::filesystem::file_size(*file);
  size_t faces = 0;
  for (auto _ : state) {
    GmModel m;
    benchmark::DoNotOptimize(m.import_obj(file->c_str()));
    faces = m.faces.size();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  state.counters["faces"] = double(faces);
}
BENCHMARK(BM_ImportObj)->Arg(0)->Arg(1)->ArgNames({"wuson"})->Unit(benchmark::kMillisecond);

void BM_AssimpObj(benchmark::State& state) {
  const std::string* file = obj_file(int(state.range(0)));
  if (!file) return state.SkipWithError("assimp-testmodels is not installed");
  const auto bytes = std::filesystem::file_size(*file);
  for (auto _ : state) {
    // The importer owns the scene it returns, so making it inside the loop frees each scene before
    // the next read and puts that release in the measured time, as for GmModel above.
    Assimp::Importer importer;
    benchmark::DoNotOptimize(importer.ReadFile(*file, 0));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_AssimpObj)->Arg(0)->Arg(1)->ArgNames({"wuson"})->Unit(benchmark::kMillisecond);

// Imports the grid on the first call and shares the result with the save and load benchmarks. Both
// call it before their timed loops, so the import is not measured.
GmModel& big_model() {
  static GmModel m;
  if (m.faces.empty()) m.import_obj(grid_obj().c_str());
  return m;
}

void BM_GmmSave(benchmark::State& state) {
  const GmModel& m = big_model();
  size_t bytes = 0;
  for (auto _ : state) {
    GmString text;
    GmOutput out(text);
    m.save(out);
    // The rate is based on the length of the .gmm text produced, not on the size of the OBJ file
    // the model came from.
    bytes = size_t(text.len());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_GmmSave)->Unit(benchmark::kMillisecond);

// The model is saved to a string once, ahead of the loop; each iteration then parses that text
// from memory into a new model, with no file access in the measurement.
void BM_GmmLoad(benchmark::State& state) {
  GmString text;
  GmOutput out(text);
  big_model().save(out);
  for (auto _ : state) {
    GmInput in((const char*)text, 0);
    GmModel m;
    benchmark::DoNotOptimize(m.load(in));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.len()));
}
BENCHMARK(BM_GmmLoad)->Unit(benchmark::kMillisecond);

// About 20k vertices: 72 x 72 quads, each with its four corners stored apart as exporters do.
const GmModel& mesh20k() {
  // Built once and then only copied: 72 x 72 = 5,184 quads give 20,736 vertices and 10,368
  // triangles.
  static GmModel m;
  if (!m.faces.empty()) return m;
  const int side = 72;
  for (int y = 0; y < side; y++) {
    for (int x = 0; x < side; x++) {
      const int base = int(m.vertices.size());
      for (int k = 0; k < 4; k++) {
        // Corners k = 0 to 3 run (x, y), (x + 1, y), (x + 1, y + 1), (x, y + 1), round the quad,
        // which the two triangles below rely on.
        const float fx = float(x + (k == 1 || k == 2)), fy = float(y + (k >= 2));
        // The height belongs to the quad, not the corner. Quads (0,0), (1,0) and (0,1) lie at 0,
        // 0.1 and 0.15, so neighbours across an edge never meet, but (1,1) is back at 0 since 10 %
        // 5 == 0. Only diagonal neighbours therefore share a position, which makes 71 x 71
        // coincident pairs.
        m.vertices.emplace_back(fx * 0.1f, fy * 0.1f, 0.05f * float((x * 7 + y * 3) % 5));
      }
      m.faces.emplace_back(base, base + 1, base + 2);
      m.faces.emplace_back(base, base + 2, base + 3);
    }
  }
  m.computeNormals();
  return m;
}

// Runs an operation that changes its model on a new copy of the shared mesh each time, so every
// iteration sees the same input. The copy is made with the clock stopped and before the allocation
// scope opens, so neither figure includes it; its destruction at the end of the body is timed.
template <class F>
void run_operation(benchmark::State& state, F&& operation) {
  const GmModel& source = mesh20k();
  size_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    GmModel m = source;
    state.ResumeTiming();
    bench_allocations::Scope scope;
    operation(m);
    allocations = scope.count();
    benchmark::ClobberMemory();
  }
  // Taken from the source mesh, so this is the vertex count before the operation, even for those
  // that merge vertices.
  state.counters["vertices"] = double(source.vertices.size());
  state.counters["allocations"] = double(allocations);
}

void BM_Validate(benchmark::State& state) { run_operation(state, [](GmModel& m) { m.validate(); }); }
void BM_Smooth(benchmark::State& state) { run_operation(state, [](GmModel& m) { m.smooth(0.5f); }); }
void BM_MakeEdges(benchmark::State& state) {
  // Declared outside the loop, so the same vector is handed to every iteration.
  std::vector<int> edges;
  run_operation(state, [&](GmModel& m) { m.make_edges(edges); });
}
void BM_MergeVertices(benchmark::State& state) {
  run_operation(state, [](GmModel& m) { m.merge_redundant_vertices(0.001f); });
}
void BM_MergeNormals(benchmark::State& state) {
  run_operation(state, [](GmModel& m) { m.remove_redundant_normals(0.01f); });
}
BENCHMARK(BM_Validate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Smooth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeEdges)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeVertices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeNormals)->Unit(benchmark::kMillisecond);

}  // namespace
