// Pose evaluation, the inner loop of every character: SkMotion::apply writing a 120 Hz clip into
// a connected skeleton, SkSkeleton::update_global_matrices rebuilding every local and global
// matrix, and the two together, for 31, 60 and 120 joints, at forward playback (60 fps) and at
// random times. Each reports its heap allocations per call, which must be 0. The global matrices
// are also rebuilt by the engine's earlier loop (a recursive walk through the child lists with a
// general quaternion-to-matrix conversion per joint), kept here as the baseline of the pass.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_allocation_counter.h"
#include "skeleton/parser_bvh.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_motion.h"
#include "skeleton/sk_skeleton.h"
#include "sway_motion.h"

namespace {

const float kClipRate = 120.0f;
const int kClipFrames = 1200;  // ten seconds
const float kPlaybackStep = 1.0f / 60.0f;

// A humanoid-like tree named as the sway motion names its joints: a spine, and limbs of five
// joints hanging off it; the root moves, every joint turns.
void build_skeleton(SkSkeleton& sk, int joints) {
  SkJoint* root = sk.add_joint(SkJoint::TypeQuat);
  root->name("joint0");
  root->quat()->active(true);
  for (int axis = 0; axis < 3; axis++) root->pos()->limits(axis, false);
  int spine = 0;
  while (int(sk.joints().size()) < joints) {
    const int index = int(sk.joints().size());
    const int parent = (index % 6 == 1) ? spine : -1;
    SkJoint* j = sk.add_joint(SkJoint::TypeQuat, parent);
    j->name("joint" + std::to_string(index));
    j->offset(GmVec(0.01f * float(index % 7), 0.1f, 0.02f));
    j->quat()->active(true);
    if (parent == spine) spine = j->index();
  }
  sk.make_active_channels();
}

struct Pose {
  SkSkeleton skeleton;
  SkMotion motion;
  std::vector<float> random_times;
  float time = 0.001f;
  size_t next_random = 0;

  bool loaded() const { return !skeleton.joints().empty() && motion.frames() > 1; }

  void prepare() {
    motion.channels().connect(&skeleton);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(0.001f, motion.duration());
    random_times.resize(4096);
    for (float& t : random_times) t = dist(rng);
  }

  float next_time(bool random) {
    if (random) {
      next_random = (next_random + 1) & (random_times.size() - 1);
      return random_times[next_random];
    }
    time += kPlaybackStep;
    if (time >= motion.duration()) time = 0.001f;
    return time;
  }

  // Every local matrix stale, as after a frame that moved every joint, with no sampling cost.
  void mark_all_changed() {
    for (SkJoint* j : skeleton.joints()) {
      j->quat()->lmat_uptodate(false);
      j->set_lmat_changed();
    }
  }
};

void build_sway(Pose& pose, int joints) {
  build_skeleton(pose.skeleton, joints);
  buildSwayMotion(pose.motion, joints, kClipFrames, 1.0f / kClipRate);
  pose.prepare();
}

// The earlier pass, on matrices of its own so that it leaves the skeleton's alone: each joint's
// local matrix from its rotation and translation, then its global matrix from its parent's,
// node first and children in their order.
struct BaselinePass {
  std::vector<GmMat> local, global;

  explicit BaselinePass(const SkSkeleton& sk) : local(sk.joints().size()), global(sk.joints().size()) {}

  static void mult_affine(float* __restrict r, const float* __restrict a, const float* __restrict b) {
    for (int i = 0; i < 4; i++) {
      const float a0 = a[4 * i], a1 = a[4 * i + 1], a2 = a[4 * i + 2];
      const float w = i == 3 ? 1.0f : 0.0f;
      for (int j = 0; j < 4; j++) r[4 * i + j] = a0 * b[j] + a1 * b[4 + j] + a2 * b[8 + j] + w * b[12 + j];
    }
  }

  void visit(SkJoint* j, const GmMat* parent) {
    GmMat& l = local[size_t(j->index())];
    j->quat()->value().get_mat(l);
    if (l[0] == 0 && l[1] == 0 && l[2] == 0) l.identity();
    const GmVec& offset = j->offset();
    l[12] = offset.x + j->pos()->value(0);
    l[13] = offset.y + j->pos()->value(1);
    l[14] = offset.z + j->pos()->value(2);
    GmMat& g = global[size_t(j->index())];
    if (parent)
      mult_affine(g.e, l.e, parent->e);
    else
      g = l;
    for (SkJoint* c : j->children()) visit(c, &g);
  }

  void run(SkSkeleton& sk) { visit(sk.root(), nullptr); }
};

// The engine's pass and the baseline on the same skeleton, alternating per iteration, so that
// both are timed under the same load: the counters give each one's nanoseconds per call and
// their ratio. Both are told first that every joint moved, as a frame that moves every joint
// tells them.
void run_global_pair(benchmark::State& state) {
  Pose pose;
  build_sway(pose, int(state.range(0)));
  BaselinePass baseline(pose.skeleton);
  using Clock = std::chrono::steady_clock;
  Clock::duration engine_time{}, baseline_time{};
  int64_t calls = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < 64; i++) {
      pose.mark_all_changed();
      pose.skeleton.update_global_matrices();
      benchmark::DoNotOptimize(pose.skeleton.joints().back()->gmat().e);
    }
    const auto t1 = Clock::now();
    for (int i = 0; i < 64; i++) {
      pose.mark_all_changed();
      baseline.run(pose.skeleton);
      benchmark::DoNotOptimize(baseline.global.back().e);
    }
    const auto t2 = Clock::now();
    engine_time += t1 - t0;
    baseline_time += t2 - t1;
    calls += 64;
  }
  const double engine_ns = std::chrono::duration<double, std::nano>(engine_time).count() / double(calls);
  const double baseline_ns = std::chrono::duration<double, std::nano>(baseline_time).count() / double(calls);
  state.counters["engine_ns"] = engine_ns;
  state.counters["baseline_ns"] = baseline_ns;
  state.counters["ratio"] = baseline_ns > 0 ? engine_ns / baseline_ns : 0.0;
}

enum class Work { Apply, GlobalMatrices, Both };

void run(benchmark::State& state, Pose& pose, Work work, bool random) {
  if (!pose.loaded()) {
    state.SkipWithError("no pose to evaluate");
    return;
  }
  auto call = [&]() {
    if (work == Work::GlobalMatrices)
      pose.mark_all_changed();
    else
      pose.motion.apply(pose.next_time(random));
    if (work != Work::Apply) pose.skeleton.update_global_matrices();
  };
  // Warm up, then count the allocations of a run of calls outside the timed loop (the loop's own
  // bookkeeping allocates when it ends).
  for (int i = 0; i < 8; i++) call();
  const int counted_calls = 1000;
  const bench_allocations::Scope allocations;
  for (int i = 0; i < counted_calls; i++) call();
  const double allocations_per_call = double(allocations.count()) / counted_calls;
  for (auto _ : state) {
    call();
    benchmark::DoNotOptimize(pose.skeleton.joints().back()->gmat().e);
    benchmark::ClobberMemory();
  }
  state.counters["allocs_per_call"] = benchmark::Counter(allocations_per_call);
  state.counters["per_joint"] =
      benchmark::Counter(double(state.iterations()) * double(pose.skeleton.joints().size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (allocations_per_call != 0) state.SkipWithError("the steady state allocated");
}

void run_sway(benchmark::State& state, Work work, bool random) {
  Pose pose;
  build_sway(pose, int(state.range(0)));
  run(state, pose, work, random);
}

}  // namespace

static void BM_PoseApplyForward(benchmark::State& state) { run_sway(state, Work::Apply, false); }
static void BM_PoseApplyRandom(benchmark::State& state) { run_sway(state, Work::Apply, true); }
static void BM_PoseGlobalMatrices(benchmark::State& state) { run_sway(state, Work::GlobalMatrices, false); }
static void BM_PoseBothForward(benchmark::State& state) { run_sway(state, Work::Both, false); }
static void BM_PoseBothRandom(benchmark::State& state) { run_sway(state, Work::Both, true); }
BENCHMARK(BM_PoseApplyForward)->Arg(31)->Arg(60)->Arg(120);
BENCHMARK(BM_PoseApplyRandom)->Arg(31)->Arg(60)->Arg(120);
BENCHMARK(BM_PoseGlobalMatrices)->Arg(31)->Arg(60)->Arg(120);
static void BM_PoseGlobalMatricesVsBaseline(benchmark::State& state) { run_global_pair(state); }
BENCHMARK(BM_PoseGlobalMatricesVsBaseline)->Arg(31)->Arg(60)->Arg(120);
BENCHMARK(BM_PoseBothForward)->Arg(31)->Arg(60)->Arg(120);
BENCHMARK(BM_PoseBothRandom)->Arg(31)->Arg(60)->Arg(120);

// The same pair on captured data: 01_01.bvh of Debian's assimp-testmodels (31 joints, 120 Hz).
static void BM_PoseBothBvh0101(benchmark::State& state) {
  Pose pose;
  std::ifstream file("/usr/share/assimp/models/BVH/01_01.bvh");
  if (file && ParserBVH::parse(pose.skeleton, pose.motion, "01_01", file, 1.0f)) pose.prepare();
  run(state, pose, Work::Both, state.range(0) != 0);
}
BENCHMARK(BM_PoseBothBvh0101)->ArgName("random")->Arg(0)->Arg(1);
