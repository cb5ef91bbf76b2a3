#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "bench_allocation_counter.h"
#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_gaze.h"
#include "gm/gm_vec.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

namespace {

const int kJoints = 60;

// A character of 60 joints: the gaze chain from the hips to the eyes, arms with hands and
// fingers, legs, and a few face joints. Every joint rotates by a quaternion.
SkSkeleton* make_skeleton() {
  auto* skeleton = new SkSkeleton;
  auto add = [skeleton](const std::string& name, int parent, const GmVec& offset) {
    SkJoint* joint = skeleton->add_joint(SkJoint::TypeQuat, parent);
    joint->name(name);
    joint->offset(offset);
    joint->quat()->active(true);
    return joint->index();
  };
  const int base = add("base", -1, GmVec(0, 100, 0));
  int parent = base;
  const char* spine[] = {"spine1", "spine2", "spine3", "spine4", "spine5", "skullbase"};
  const float rise[] = {10, 10, 10, 15, 5, 5};
  int chest = -1;
  for (int i = 0; i < 6; i++) {
    parent = add(spine[i], parent, GmVec(0, rise[i], 0));
    if (i == 2) chest = parent;
  }
  const int skull = parent;
  add("eyeball_left", skull, GmVec(3.2f, 8, 9));
  add("eyeball_right", skull, GmVec(-3.2f, 8, 9));
  for (const char* face : {"jaw", "tongue", "eyelid_left", "eyelid_right", "head_top"})
    add(face, skull, GmVec(0, 4, 6));
  for (int side = 0; side < 2; side++) {
    const float s = side == 0 ? 1.0f : -1.0f;
    const std::string p = side == 0 ? "l_" : "r_";
    int arm = add(p + "clavicle", chest, GmVec(s * 3, 8, 0));
    for (const char* part : {"shoulder", "elbow", "wrist"}) arm = add(p + part, arm, GmVec(s * 15, 0, 0));
    for (int finger = 0; finger < 5; finger++) {
      int joint = arm;
      for (int k = 0; k < 3; k++)
        joint = add(p + "finger" + std::to_string(finger) + std::to_string(k), joint,
                    GmVec(s * 2.5f, 0, float(finger) - 2));
    }
    int leg = add(p + "hip", base, GmVec(s * 9, -5, 0));
    for (const char* part : {"knee", "ankle", "toe"}) leg = add(p + part, leg, GmVec(0, -40, part[0] == 't' ? 10.0f : 0.0f));
  }
  skeleton->resetSearchJoint();
  skeleton->make_active_channels();
  skeleton->updateGlobalMatricesZero();
  return skeleton;
}

struct GazeScene {
  GazeScene() : skeleton(make_skeleton()), root(MeControllerTreeRoot::create()) {
    root->ref();
    root->addSkeleton("bench", skeleton);
    gaze = new MeCtGaze;
    gaze->init(MeCtGaze::KeyBack, MeCtGaze::KeyEyes, skeleton, nullptr);
    root->addController(gaze, MeControllerTreeRoot::kAppend);
  }
  ~GazeScene() { root->unref(); }

  // A target circling in front of the character, so every joint keeps turning.
  void frame(bool apply) {
    time += 1.0 / 60.0;
    const double a = time * 0.7;
    gaze->set_target(float(std::sin(a) * 120.0), float(160.0 + std::sin(a * 1.3) * 30.0),
                     float(100.0 + std::cos(a) * 40.0));
    root->evaluate(time);
    if (apply) root->applyBufferToAllSkeletons();
  }

  SkSkeleton* skeleton;
  MeControllerTreeRoot* root;
  MeCtGaze* gaze = nullptr;
  double time = 0.0;
};

void run(benchmark::State& state, bool apply) {
  GazeScene scene;
  if (scene.skeleton->joints().size() != size_t(kJoints)) {
    state.SkipWithError("the skeleton does not have 60 joints");
    return;
  }
  for (int i = 0; i < 120; i++) scene.frame(true);
  const bench_allocations::Scope allocations_scope;
  for (auto _ : state) scene.frame(apply);
  const std::size_t allocations = allocations_scope.count();
  state.counters["allocs_per_eval"] =
      benchmark::Counter(double(allocations) / double(state.iterations()));
  state.counters["joints"] = 8;
  if (allocations != 0) state.SkipWithError("the steady state allocated");
}

// One gaze controller over the whole key range (spine to eyes) evaluated in its tree.
void BM_MeCtGazeEvaluate(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_MeCtGazeEvaluate);

// The same, with the buffer written into the 60-joint skeleton as the frame loop does, so every
// evaluation reads a pose that moved.
void BM_MeCtGazeEvaluateAndApply(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_MeCtGazeEvaluateAndApply);

}  // namespace
