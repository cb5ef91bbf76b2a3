// Scene actions over the scene graph: bounding boxes and render modes (no OpenGL), and a GL
// render pass through the headless viewer in a 1 x 1 picture, so that what is measured is the
// traversal and the GL calls rather than the software rasteriser. The GL cases skip without a
// display (run under xvfb-run).
#include <benchmark/benchmark.h>

#include "bench_allocation_counter.h"
#include "gm/gm_box.h"
#include "gm/gm_lines.h"
#include "gm/gm_model.h"
#include "gm/gm_sn.h"
#include "gm/gm_sn_shape.h"
#include "gm/gm_sphere.h"
#include "render/gm_headless_viewer.h"
#include "render/gm_sa.h"

namespace {

// 1000 nodes: 200 separator groups, each with a matrix and three spheres.
GmSnGroup* thousand_nodes() {
  auto* root = new GmSnGroup;
  root->ref();
  for (int g = 0; g < 200; g++) {
    auto* group = new GmSnGroup;
    group->separator(true);
    GmMat m;
    m.identity();
    m.setl4(float(g), 0, 0, 1);
    group->add(new GmSnMatrix(m));
    for (int s = 0; s < 3; s++) group->add(new GmSnShape<GmSphere>);
    root->add(group);
  }
  return root;
}

void BM_BoundingBox(benchmark::State& state) {
  GmSnGroup* root = thousand_nodes();
  GmSaBBox action;
  action.apply(root);
  size_t allocations = 0;
  for (auto _ : state) {
    bench_allocations::Scope scope;
    action.apply(root);
    allocations = scope.count();
    benchmark::DoNotOptimize(action.get());
  }
  state.counters["allocations"] = double(allocations);
  root->unref();
}
BENCHMARK(BM_BoundingBox)->Unit(benchmark::kMicrosecond);

void BM_RenderMode(benchmark::State& state) {
  GmSnGroup* root = thousand_nodes();
  GmSaRenderMode over(3), restore;
  size_t allocations = 0;
  for (auto _ : state) {
    bench_allocations::Scope scope;
    over.apply(root);
    restore.apply(root);
    allocations = scope.count();
  }
  state.counters["allocations"] = double(allocations);
  root->unref();
}
BENCHMARK(BM_RenderMode)->Unit(benchmark::kMicrosecond);

void BM_GlRenderPass(benchmark::State& state) {
  GmHeadlessViewer viewer(1, 1);
  if (!viewer.open()) return state.SkipWithError("no X display (run under xvfb-run)");
  auto* root = new GmSnGroup;
  if (state.range(0) == 0) {
    // A stick figure: 60 joints and their bones.
    auto* bones = new GmSnShape<GmLines>;
    for (int j = 0; j < 60; j++) {
      auto* sphere = new GmSnShape<GmSphere>;
      sphere->shape().center = GmVec(float(j % 6), float(j / 6), 0);
      sphere->shape().radius = 0.1f;
      root->add(sphere);
      bones->shape().push_line(GmVec(float(j % 6), float(j / 6), 0), GmVec(float(j % 6), float(j / 6) + 1, 0));
    }
    root->add(bones);
  } else {
    // About 20k triangles: a grid of 100 x 100 quads.
    auto* node = new GmSnShape<GmModel>;
    GmModel& m = node->shape();
    for (int y = 0; y <= 100; y++) {
      for (int x = 0; x <= 100; x++) m.vertices.emplace_back(x * 0.01f, y * 0.01f, 0.0f);
    }
    for (int y = 0; y < 100; y++) {
      for (int x = 0; x < 100; x++) {
        const int a = y * 101 + x;
        m.faces.emplace_back(a, a + 1, a + 102);
        m.faces.emplace_back(a, a + 102, a + 101);
      }
    }
    m.computeNormals();
    root->add(node);
  }
  viewer.root(root);
  viewer.view_all();
  viewer.render();
  size_t allocations = 0;
  for (auto _ : state) {
    bench_allocations::Scope scope;
    viewer.render();
    allocations = scope.count();
  }
  state.counters["allocations"] = double(allocations);
}
BENCHMARK(BM_GlRenderPass)->Arg(0)->Arg(1)->ArgNames({"model"})->Unit(benchmark::kMicrosecond);

}  // namespace
