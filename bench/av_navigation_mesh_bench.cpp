// Path queries on a 100 m x 100 m floor with 20 box-shaped holes, with the heap allocations each
// makes, and the build of a navigation mesh from a floor of about 10,000 triangles with the most
// bytes it holds at once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "bench_allocation_counter.h"
#include "gm/gm_model.h"
#include "world/navigation_mesh.h"

namespace {

// A floor of 1 m tiles, tiles x tiles, without the 2 m x 2 m blocks whose lower corners are in
// blocks (whole metres).
GmModel tiledFloor(int tiles, const std::vector<std::pair<int, int>>& blocks) {
  GmModel model;
  for (int x = 0; x <= tiles; x++)
    for (int z = 0; z <= tiles; z++) model.vertices.emplace_back(float(x), 0.0f, float(z));
  auto index = [tiles](int x, int z) { return x * (tiles + 1) + z; };
  for (int x = 0; x < tiles; x++)
    for (int z = 0; z < tiles; z++) {
      bool hole = false;
      for (const auto& b : blocks) hole = hole || (x >= b.first && x < b.first + 2 && z >= b.second && z < b.second + 2);
      if (hole) continue;
      model.faces.emplace_back(index(x, z), index(x, z + 1), index(x + 1, z));
      model.faces.emplace_back(index(x + 1, z), index(x, z + 1), index(x + 1, z + 1));
    }
  return model;
}

std::vector<std::pair<int, int>> twentyBlocks(int tiles) {
  std::vector<std::pair<int, int>> blocks;
  for (int i = 0; i < 20; i++) blocks.emplace_back(8 + (i % 5) * tiles / 5, 10 + (i / 5) * tiles / 4);
  return blocks;
}

void BM_FindPathHundredMetreFloorTwentyBoxes(benchmark::State& state) {
  NavigationMesh mesh;
  if (!mesh.buildNavigationMesh(tiledFloor(100, twentyBlocks(100)))) {
    state.SkipWithError("the floor did not build");
    return;
  }
  // Pairs across the floor, most of them past a box.
  std::vector<std::pair<GmVec, GmVec>> queries;
  for (int i = 0; i < 16; i++)
    queries.emplace_back(GmVec(2.0f + i * 6.0f, 0, 3.0f), GmVec(97.0f - i * 5.5f, 0, 96.0f - i * 2.0f));
  std::vector<GmVec> path;
  path.reserve(NavigationMesh::kMaxPathEntries);
  std::size_t allocations = 0, points = 0, i = 0;
  for (auto _ : state) {
    const auto& q = queries[i++ % queries.size()];
    bench_allocations::Scope scope;
    mesh.findPath(q.first, q.second, path);
    allocations += scope.count();
    points += path.size();
  }
  state.counters["allocations_per_query"] = double(allocations) / double(state.iterations());
  state.counters["points_per_path"] = double(points) / double(state.iterations());
}
BENCHMARK(BM_FindPathHundredMetreFloorTwentyBoxes)->Unit(benchmark::kMicrosecond);

void BM_BuildFromTenThousandTriangles(benchmark::State& state) {
  const GmModel floor = tiledFloor(71, twentyBlocks(71));
  long long peak = 0;
  for (auto _ : state) {
    NavigationMesh mesh;
    bench_allocations::PeakScope scope;
    if (!mesh.buildNavigationMesh(floor)) state.SkipWithError("the floor did not build");
    peak = std::max(peak, scope.peak());
  }
  state.counters["triangles"] = double(floor.faces.size());
  state.counters["peak_bytes"] = double(peak);
}
BENCHMARK(BM_BuildFromTenThousandTriangles)->Unit(benchmark::kMillisecond);

}  // namespace
