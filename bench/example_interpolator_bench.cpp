#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gm/gm_quat.h"
#include "gm/gm_rand15.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "synthesis/me_ct_blend_engine.h"

// Training and queries of the example interpolators as a motion blend base uses them: walks of
// different speeds and turning rates measured by the locomotion parameter, for 10, 25 and 50
// examples. Training is one build of the engine (measuring every walk and training the
// interpolator, which for KNN measures 5000 random blends); a query is one weight list for a
// parameter point, the call a controller makes whenever the wanted speed changes.
#include "bench_allocation_counter.h"

namespace {

// base (free, turning) with a spine, two arms and two legs: the joints a walk is measured on.
std::unique_ptr<AvSkeleton> makeBody() {
  auto body = std::make_unique<AvSkeleton>();
  body->setName("bench_body");
  SkJoint* base = body->add_joint(SkJoint::TypeQuat, -1);
  base->name("base");
  for (int axis = 0; axis < 3; ++axis) base->pos()->limits(axis, false);
  base->quat()->active(true);
  const char* names[] = {"spine", "l_shoulder", "l_wrist", "r_shoulder", "r_wrist",
                         "l_hip", "l_ankle",    "r_hip",   "r_ankle"};
  const int parents[] = {0, 1, 2, 1, 4, 0, 6, 0, 8};
  for (int i = 0; i < 9; ++i) {
    SkJoint* joint = body->add_joint(SkJoint::TypeQuat, parents[i]);
    joint->name(names[i]);
    joint->offset(GmVec(0.1f * float(i % 3) - 0.1f, 0.3f, 0.0f));
    joint->quat()->active(true);
  }
  body->resetSearchJoint();
  body->make_active_channels();
  return body;
}

// One second of a walk at 30 frames per second: the base moves and turns, the limbs swing.
AvMotion* makeWalk(int index, double speed, double turnDegrees) {
  auto* walk = new AvMotion;
  walk->setName("bench_walk_" + std::to_string(index));
  SkChannelArray channels;
  channels.add("base", SkChannel::XPos);
  channels.add("base", SkChannel::ZPos);
  channels.add("base", SkChannel::Quat);
  for (const char* limb : {"l_shoulder", "r_shoulder", "l_hip", "r_hip"})
    channels.add(limb, SkChannel::Quat);
  walk->init(channels);
  const double turn = turnDegrees * M_PI / 180.0;
  for (int f = 0; f < 31; ++f) {
    const double t = f / 30.0;
    walk->insert_frame(f, float(t));
    float* p = walk->posture(f);
    const double heading = turn * t;
    // Along the turning heading: the arc of a circle, a straight line without turning.
    const double x = std::fabs(turn) > 1e-9 ? speed * std::sin(heading) / turn : speed * t;
    const double z = std::fabs(turn) > 1e-9 ? speed * (1.0 - std::cos(heading)) / turn : 0.0;
    p[0] = float(x);
    p[1] = float(z);
    GmQuat q[5] = {GmQuat(GmVec(0, 1, 0), float(heading))};
    for (int limb = 0; limb < 4; ++limb)
      q[limb + 1] = GmQuat(GmVec(1, 0, 0), float(0.5 * std::sin(2 * M_PI * t + limb)));
    for (int j = 0; j < 5; ++j) {
      p[2 + 4 * j] = q[j].w;
      p[3 + 4 * j] = q[j].x;
      p[4 + 4 * j] = q[j].y;
      p[5 + 4 * j] = q[j].z;
    }
  }
  return walk;
}

// count walks on a grid of speeds (0.5 to 3 units per second) and turning rates (-90 to 90
// degrees per second).
struct Walks {
  explicit Walks(int count) {
    const int columns = int(std::ceil(std::sqrt(double(count))));
    for (int i = 0; i < count; ++i) {
      const int row = i / columns, column = i % columns;
      const double speed = 0.5 + 2.5 * row / std::max(1, columns - 1);
      const double turn = -90.0 + 180.0 * column / std::max(1, columns - 1);
      owned.emplace_back(makeWalk(i, speed, turn));
      list.push_back(owned.back().get());
    }
  }
  std::vector<std::unique_ptr<AvMotion>> owned;
  std::vector<SkMotion*> list;
};

std::unique_ptr<MeCtBlendEngine> build(AvSkeleton* body, const Walks& walks,
                                       const std::string& type) {
  auto engine = std::make_unique<MeCtBlendEngine>(body, "base");
  engine->initMotionParameter("locomotion");
  engine->init(walks.list, type);
  return engine;
}

void BM_Train(benchmark::State& state, const std::string& type) {
  gm_srand15(7);
  auto body = makeBody();
  const Walks walks(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(build(body.get(), walks, type));
  state.SetLabel(std::to_string(state.range(0)) + " examples");
}

void BM_Query(benchmark::State& state, const std::string& type) {
  gm_srand15(7);
  auto body = makeBody();
  const Walks walks(int(state.range(0)));
  auto engine = build(body.get(), walks, type);
  // Targets inside the examples' parameter box: (speed, turning, speed along x).
  std::vector<std::vector<double>> targets;
  for (int i = 0; i < 64; ++i) {
    const double speed = 0.6 + 2.3 * (i % 8) / 7.0;
    const double turn = -80.0 + 160.0 * (i / 8) / 7.0;
    targets.push_back({speed, turn, speed * std::cos(turn * M_PI / 360.0)});
  }
  std::vector<double> weights;
  engine->getBlendWeights(targets[0], weights);
  size_t next = 0;
  const bench_allocations::Scope allocations;
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine->getBlendWeights(targets[next], weights));
    next = (next + 1) % targets.size();
  }
  state.counters["allocs/query"] = double(allocations.count()) / double(state.iterations());
  state.SetLabel(std::to_string(state.range(0)) + " examples");
}

}  // namespace

BENCHMARK_CAPTURE(BM_Train, KNN, std::string("KNN"))
    ->Arg(10)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Train, RBF, std::string("RBF"))
    ->Arg(10)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Train, Inverse, std::string("Inverse"))
    ->Arg(10)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Query, KNN, std::string("KNN"))
    ->Arg(10)->Arg(25)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Query, RBF, std::string("RBF"))
    ->Arg(10)->Arg(25)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Query, Inverse, std::string("Inverse"))
    ->Arg(10)->Arg(25)->Arg(50)->Unit(benchmark::kMicrosecond);
