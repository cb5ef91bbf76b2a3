#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_breathing.h"
#include "controllers/me_ct_noise_controller.h"
#include "controllers/me_ct_simple_nod.h"
#include "gm/gm_quat.h"
#include "gm/gm_synch_points.h"
#include "gm/gm_vec.h"
#include "skeleton/av_motion.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_pos.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

// Every heap allocation of the process, so that a frame's share can be reported.
#include "bench_allocation_counter.h"

namespace {

const int kJoints = 60;
// The breathing motion turns the spine and chest joints.
const int kBreathingJoints = 8;
const int kNoisyJoints = 10;

std::string joint_name(int i) {
  // The nod's joints sit in the spine chain like a character's.
  if (i == 5) return "spine4";
  if (i == 6) return "spine5";
  if (i == 8) return "skullbase";
  return "j" + std::to_string(i);
}

// A character-sized hierarchy: a root with free position, a spine chain, four limb chains.
SkSkeleton* make_skeleton() {
  auto* skeleton = new SkSkeleton;
  for (int i = 0; i < kJoints; i++) {
    const int parent = i == 0 ? -1 : (i < 10 ? i - 1 : (i % 5 == 0 ? 9 : i - 1));
    SkJoint* joint = skeleton->add_joint(SkJoint::TypeQuat, parent);
    joint->name(joint_name(i));
    joint->offset(GmVec(0.0f, 0.1f, 0.02f * float(i % 3)));
    joint->quat()->active(true);
    if (i == 0)
      for (int axis = 0; axis < 3; axis++) joint->pos()->limits(axis, false);
  }
  return skeleton;
}

// Two seconds at 30 frames per second over the spine joints, full lungs at one second.
std::unique_ptr<AvMotion> make_breathing_motion() {
  SkChannelArray channels;
  for (int i = 1; i <= kBreathingJoints; i++) channels.add(joint_name(i), SkChannel::Quat);
  auto motion = std::make_unique<AvMotion>();
  motion->init(channels);
  for (int f = 0; f <= 60; f++) {
    motion->insert_frame(f, float(f) / 30.0f);
    float* posture = motion->posture(f);
    for (int j = 0; j < kBreathingJoints; j++) {
      const GmQuat q(GmVec(1.0f, 0.0f, 0.1f * float(j)), 0.002f * float(f % 31) * float(j + 1));
      posture[4 * j] = q.w;
      posture[4 * j + 1] = q.x;
      posture[4 * j + 2] = q.y;
      posture[4 * j + 3] = q.z;
    }
  }
  motion->synch_points().set_time(gmSynchPoints::STROKE, 1.0);
  return motion;
}

// One controller in a 60-joint character's tree, evaluated alone once per simulated frame at
// 60 frames per second; the frame's buffer holds what earlier controllers would have written.
void run_frames(benchmark::State& state, MeControllerTreeRoot* root, MeController* controller) {
  double time = 0.0;
  root->evaluate(time);
  for (int warm = 0; warm < 600; warm++)
    controller->evaluate(time += 1.0 / 60.0, root->getFrameData());
  const bench_allocations::Scope allocations;
  for (auto _ : state) {
    time = time >= 100.0 ? 0.0 : time + 1.0 / 60.0;
    controller->evaluate(time, root->getFrameData());
    benchmark::ClobberMemory();
  }
  state.counters["allocs_per_frame"] =
      double(allocations.count()) / double(state.iterations() ? state.iterations() : 1);
}

MeControllerTreeRoot* make_tree() {
  MeControllerTreeRoot* root = MeControllerTreeRoot::create();
  root->ref();
  root->addSkeleton("character", make_skeleton());
  return root;
}

void BM_BreathingFrame(benchmark::State& state) {
  auto motion = make_breathing_motion();
  MeControllerTreeRoot* root = make_tree();
  auto* breathing = new MeCtBreathing;
  breathing->set_motion(motion.get());
  // A layered stack as commands leave it: a sine cycle on the default one.
  breathing->push_breath_cycle(new SineBreathCycle(0.1f, 0.9f), -1, false);
  root->addController(breathing, MeControllerTreeRoot::kAppend);
  run_frames(state, root, breathing);
  state.counters["joints"] = kBreathingJoints;
  root->unref();
}
BENCHMARK(BM_BreathingFrame);

void BM_SimpleNodFrame(benchmark::State& state) {
  MeControllerTreeRoot* root = make_tree();
  auto* nod = new MeCtSimpleNod;
  nod->init(nullptr);
  // A long nod, so that every frame turns the joints.
  nod->set_duration(1000.0f);
  nod->set_magnitude(20.0f);
  nod->set_repetitions(200.0f);
  root->addController(nod, MeControllerTreeRoot::kAppend);
  run_frames(state, root, nod);
  state.counters["joints"] = 3;
  root->unref();
}
BENCHMARK(BM_SimpleNodFrame);

void BM_NoiseFrame(benchmark::State& state) {
  MeControllerTreeRoot* root = make_tree();
  root->evaluate(0.0);
  auto* noise = new MeCtNoiseController(nullptr, root->getSkeleton());
  root->addController(noise, MeControllerTreeRoot::kAppend);
  std::vector<std::string> joints;
  for (int i = 0; i < kNoisyJoints; i++) joints.push_back(joint_name(10 + 5 * i));
  noise->set_joint_noise(joints, 0.02f, 0.03f);
  run_frames(state, root, noise);
  state.counters["joints"] = kNoisyJoints;
  root->unref();
}
BENCHMARK(BM_NoiseFrame);

}  // namespace
