/*
 * Measures the time and heap allocations of turning parameters into blend weights in one, two and
 * three dimensions. Builders place named example motions at regular parameter positions and, above
 * one dimension, connect them into triangles or tetrahedrons. Each benchmark builds its state
 * untimed, then gives runWeights a lambda that maps a sweep value from 0 to 1 onto a path through
 * or beside the examples.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "skeleton/av_asset_manager.h"
#include "skeleton/av_scene_services.h"
#include "synthesis/av_animation_blend.h"

// Weights of parameterized states as a controller asks for them each frame while its
// parameters change: inside a simplex and outside all of them (the nearest-point fallback).
#include "bench_allocation_counter.h"

namespace {

std::string exampleName(int i) { return "bench_example_" + std::to_string(i); }

AvAssetManager* assets() { return AvSceneServices::get()->getAssetManager(); }

void addExamples(int count) {
  // Names are shared by all the builders, so examples that an earlier benchmark added are found
  // and reused.
  for (int i = 0; i < count; ++i)
    if (!assets()->getMotion(exampleName(i))) assets()->addMotionDefinition(exampleName(i), 1.0);
}

// Seven speeds.
std::unique_ptr<AvAnimationBlend1D> makeLine() {
  addExamples(7);
  auto state = std::make_unique<AvAnimationBlend1D>("line");
  for (int i = 0; i < 7; ++i) state->addMotion(exampleName(i), float(i));
  return state;
}

// A 4 x 4 grid of examples cut into 18 triangles.
std::unique_ptr<AvAnimationBlend2D> makeGrid() {
  addExamples(16);
  auto state = std::make_unique<AvAnimationBlend2D>("grid");
  // Column first, then row by integer division: example 6 sits at (2, 1).
  for (int i = 0; i < 16; ++i) state->addMotion(exampleName(i), float(i % 4), float(i / 4));
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) {
      // Lower corner of a cell. Row 1, column 2 gives 6 and the triangles 6, 7, 11 and 6, 11, 10,
      // which share the diagonal from 6 to 11.
      const int corner = 4 * row + column;
      state->addTriangle(exampleName(corner), exampleName(corner + 1), exampleName(corner + 5));
      state->addTriangle(exampleName(corner), exampleName(corner + 5), exampleName(corner + 4));
    }
  return state;
}

// A cube of eight examples cut into five tetrahedrons.
std::unique_ptr<AvAnimationBlend3D> makeCube() {
  addExamples(8);
  auto state = std::make_unique<AvAnimationBlend3D>("cube");
  // The bits of the index are the coordinates: example 5, binary 101, sits at (1, 0, 1).
  for (int i = 0; i < 8; ++i)
    state->addMotion(exampleName(i), float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
  // The first four cut off the corners 0, 3, 5 and 6, each with its three neighbours; the last
  // fills the middle between 1, 2, 4 and 7.
  const int tetrahedrons[5][4] = {{0, 1, 2, 4}, {3, 2, 1, 7}, {5, 4, 7, 1}, {6, 7, 4, 2}, {1, 2, 4, 7}};
  for (const auto& t : tetrahedrons)
    state->addTetrahedron(exampleName(t[0]), exampleName(t[1]), exampleName(t[2]),
                          exampleName(t[3]));
  return state;
}

template <class Call>
void runWeights(benchmark::State& state, Call call) {
  std::vector<double> weights;
  // An untimed first call lets the vector grow before allocations are counted.
  call(weights, 0.0);
  const bench_allocations::Scope allocations;
  double t = 0.0;
  for (auto _ : state) {
    t += 0.001;
    if (t > 1.0) t = 0.0;
    benchmark::DoNotOptimize(call(weights, t));
    benchmark::ClobberMemory();
  }
  state.counters["allocs/call"] =
      double(allocations.count()) / double(state.iterations());
}

void BM_Weights1D(benchmark::State& state) {
  auto line = makeLine();
  runWeights(state, [&](std::vector<double>& w, double t) {
    return line->getWeightsFromParameters(6.0 * t, w);
  });
}
BENCHMARK(BM_Weights1D);

void BM_Weights2DInside(benchmark::State& state) {
  auto grid = makeGrid();
  runWeights(state, [&](std::vector<double>& w, double t) {
    // Runs from (0, 2.9) to (3, 0.1), within the grid's 0 to 3 square.
    return grid->getWeightsFromParameters(3.0 * t, 2.9 - 2.8 * t, w);
  });
}
BENCHMARK(BM_Weights2DInside);

void BM_Weights2DOutside(benchmark::State& state) {
  auto grid = makeGrid();
  runWeights(state, [&](std::vector<double>& w, double t) {
    // With y at -0.5 the whole path lies below the grid, while x runs from -1 to 4, past both
    // ends.
    return grid->getWeightsFromParameters(5.0 * t - 1.0, -0.5, w);
  });
}
BENCHMARK(BM_Weights2DOutside);

void BM_Weights3DInside(benchmark::State& state) {
  auto cube = makeCube();
  runWeights(state, [&](std::vector<double>& w, double t) {
    return cube->getWeightsFromParameters(t, 0.5, 1.0 - t, w);
  });
}
BENCHMARK(BM_Weights3DInside);

void BM_Weights3DOutside(benchmark::State& state) {
  auto cube = makeCube();
  runWeights(state, [&](std::vector<double>& w, double t) {
    // y is above 1 and z below 0 throughout, so no point of the sweep enters the cube.
    return cube->getWeightsFromParameters(2.0 * t - 0.5, 1.5, -0.25, w);
  });
}
BENCHMARK(BM_Weights3DOutside);

}  // namespace
