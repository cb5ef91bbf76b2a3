/*
 * Times two inverse kinematics solvers on their own and a constraint controller inside a
 * character's tree, reporting heap allocations per call for each. The solver benchmarks build a
 * skeleton, derive a scenario from its root, attach maps of position constraints and then move the
 * targets before every timed update. The controller benchmark instead evaluates a whole tree and
 * writes the buffer back to the skeleton each frame. All three run the measured path at least once
 * before the allocation scope opens, so storage set up by the first call stays out of the count.
 */
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "controllers/me_controller_tree_root.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"
#include "synthesis/me_ct_ccd_ik.h"
#include "synthesis/me_ct_constraint.h"
#include "synthesis/me_ct_ik_effector_constraint.h"
#include "synthesis/me_ct_ik_tree_scenario.h"
#include "synthesis/me_ct_jacobian_ik.h"

// The solvers must make no heap allocation in steady state.
#include "bench_allocation_counter.h"

namespace {

std::string joint_name(int i) { return "j" + std::to_string(i); }

// Joints in limb l: nodes - 1 shared among four limbs, the first ones one longer.
int limb_length(int nodes, int limb) { return (nodes - 1) / 4 + (limb < (nodes - 1) % 4 ? 1 : 0); }

// A root with four limbs hanging from it, posed slightly bent so that no chain starts singular.
SkSkeleton* make_tree(int nodes) {
  auto* skeleton = new SkSkeleton;
  SkJoint* root = skeleton->add_joint(SkJoint::TypeQuat, -1);
  root->name(joint_name(0));
  root->quat()->active(true);
  // Counts joints in the order they are added, so the name j<n> belongs to the joint with index n.
  // The parent links below and limb_end rely on this.
  int index = 1;
  for (int limb = 0; limb < 4; limb++) {
    int parent = 0;
    for (int k = 0; k < limb_length(nodes, limb); k++, index++) {
      SkJoint* j = skeleton->add_joint(SkJoint::TypeQuat, parent);
      j->name(joint_name(index));
      const float angle = 1.5708f * float(limb);
      // The first joint of each limb is placed around the root a quarter turn from the last one;
      // the others lie 3 units along their parent's x axis.
      j->offset(k == 0 ? GmVec(std::cos(angle), 0.2f, std::sin(angle)) : GmVec(3, 0, 0));
      j->quat()->active(true);
      j->quat()->value(GmQuat(GmVec(0.2f, 1, 0.3f), 0.1f));
      parent = index;
    }
  }
  return skeleton;
}

// The last joint of limb l.
int limb_end(int nodes, int limb) {
  // Limbs are numbered one after another, so the running sum of lengths is the index of the last
  // joint. With 10 nodes the lengths are 3, 2, 2, 2 and the ends are j3, j5, j7, j9.
  int end = 0;
  for (int l = 0; l <= limb; l++) end += limb_length(nodes, l);
  return end;
}

// Keeps a skeleton, its scenario and the constraints together for one run. The scenario is given
// the addresses of the two maps, and the maps point at constraints held by owned, so the object
// must stay in place while the scenario is in use.
struct Problem {
  Problem(SkSkeleton* s, int constraints, int nodes) : skeleton(s) {
    skeleton->ref();
    scenario.buildIKTreeFromJointRoot(skeleton->root());
    scenario.setTreeNodeQuat(skeleton, 0);
    scenario.setTreeNodeQuat(skeleton, 1);
    scenario.setTreeNodeQuat(skeleton, 3);
    scenario.setPositionConstraints(&positions);
    scenario.setRotationConstraints(&rotations);
    // One constraint per limb end, so at most four: with 10 nodes, c = 4 would ask for j11, which
    // does not exist. The rotation map stays empty, so positions alone are constrained.
    for (int c = 0; c < constraints; c++) {
      auto* k = new EffectorConstantConstraint;
      k->effectorName = joint_name(limb_end(nodes, c));
      k->rootName = joint_name(0);
      owned.emplace_back(k);
      positions[k->effectorName] = k;
    }
  }
  ~Problem() { skeleton->unref(); }
  // Targets circle so that every call has an error to solve.
  void move(int frame) {
    // At 0.05 radians a frame, a full circle takes about 126 frames.
    const float phase = 0.05f * float(frame);
    float r = 0.0f;
    for (auto& k : owned) {
      MeCtIKTreeNode* e = scenario.findNode(k->effectorName);
      // Reads the joint's global matrix, so the skeleton's matrices must be up to date before the
      // first move.
      const GmVec base = e->joint->gmat().get_translation();
      // Pulls the target a fifth of the way towards the origin and adds a circle of radius 2 in x
      // and y, with a constant 1 in z. The growing r puts each effector one radian ahead of the
      // one before.
      k->targetPosition = base * 0.8f + GmVec(std::cos(phase + r), std::sin(phase + r), 0.5f) * 2.0f;
      r += 1.0f;
    }
  }
  SkSkeleton* skeleton;
  MeCtIKTreeScenario scenario;
  MeCtIKConstraintMap positions, rotations;
  std::vector<std::unique_ptr<EffectorConstantConstraint>> owned;
};

// Carries column 3 of every node over into column 0 between updates, so successive calls build on
// each other instead of starting from the same column 0 again.
void continue_from_result(MeCtIKTreeScenario& s) {
  for (MeCtIKTreeNode* n : s.nodes()) n->columns[0] = n->columns[3];
}

void BM_JacobianIKUpdate(benchmark::State& state) {
  const int nodes = int(state.range(0));
  const int constraints = int(state.range(1));
  SkSkeleton* skeleton = make_tree(nodes);
  // Must come before problem.move, which takes the effector positions from these matrices.
  skeleton->update_global_matrices();
  Problem problem(skeleton, constraints, nodes);
  MeCtJacobianIK ik;
  ik.setDamping(14.0);
  int frame = 0;
  problem.move(frame);
  ik.update(problem.scenario);  // sizes the work storage
  continue_from_result(problem.scenario);
  const bench_allocations::Scope allocations;
  for (auto _ : state) {
    problem.move(++frame);
    ik.update(problem.scenario);
    continue_from_result(problem.scenario);
    benchmark::ClobberMemory();
  }
  state.counters["allocs/call"] = double(allocations.count()) / double(state.iterations());
  state.counters["valid nodes"] = double(problem.scenario.validNodes().size());
  state.counters["nodes"] = double(problem.scenario.nodes().size());
}
BENCHMARK(BM_JacobianIKUpdate)
    ->ArgNames({"nodes", "constraints"})
    ->ArgsProduct({{10, 20, 40}, {1, 2, 3, 4}});

// A chain j0 .. j<links-1>, tip, each link 10 long, bent a little at every joint.
SkSkeleton* make_chain(int links) {
  auto* skeleton = new SkSkeleton;
  SkJoint* root = skeleton->add_joint(SkJoint::TypeQuat, -1);
  root->name("root");
  // The root already has index 0, so joint i gets index i + 1 and its parent is index i. The loop
  // runs to links inclusive because j0 sits on the root with no offset: 3 links give root, j0, j1,
  // j2 and tip, with the tip 30 from the root when straight.
  for (int i = 0; i <= links; i++) {
    SkJoint* j = skeleton->add_joint(SkJoint::TypeQuat, i);
    j->name(i == links ? "tip" : joint_name(i));
    j->offset(i == 0 ? GmVec() : GmVec(10, 0, 0));
    j->quat()->active(true);
    if (i < links) j->quat()->value(GmQuat(GmVec(0, 0, 1), 0.2f));
  }
  return skeleton;
}

void BM_CCDIKUpdate(benchmark::State& state) {
  const int links = int(state.range(0));
  SkSkeleton* skeleton = make_chain(links);
  skeleton->ref();
  MeCtIKTreeScenario scenario;
  scenario.buildIKTreeFromJointRoot(skeleton->root());
  scenario.setTreeNodeQuat(skeleton, 3);
  MeCtIKConstraintMap positions, rotations;
  EffectorConstantConstraint tip;
  tip.effectorName = "tip";
  tip.rootName = "root";
  // The map holds a plain pointer to the local constraint, so changing tip.targetPosition in the
  // loop is enough to move the goal.
  positions["tip"] = &tip;
  scenario.setPositionConstraints(&positions);
  scenario.setRotationConstraints(&rotations);
  MeCtCCDIK ccd;
  // Keeps the target within the chain's length. For 3 links reach is 21, and the direction vector
  // is about 1.04 long, which puts the target about 21.9 from the origin against a chain of 30.
  const float reach = 10.0f * float(links) * 0.7f;
  int frame = 0;
  ccd.update(scenario);
  const bench_allocations::Scope allocations;
  for (auto _ : state) {
    const float phase = 0.05f * float(++frame);
    tip.targetPosition = GmVec(std::cos(phase), std::sin(phase), 0.3f) * reach;
    ccd.update(scenario);
    benchmark::ClobberMemory();
  }
  state.counters["allocs/call"] = double(allocations.count()) / double(state.iterations());
  skeleton->unref();
}
BENCHMARK(BM_CCDIKUpdate)->ArgName("links")->Arg(3)->Arg(7);

// One frame of a character's tree with a constraint controller over a 20-node tree holding
// two limb ends on moving joints: the controller's own per-frame path.
void BM_ConstraintControllerFrame(benchmark::State& state) {
  const int nodes = 21;
  SkSkeleton* skeleton = make_tree(nodes);
  skeleton->make_active_channels();
  SkSkeleton* targets = make_tree(nodes);
  // This second skeleton is not added to the tree, so the benchmark holds its own reference to it.
  targets->ref();
  MeControllerTreeRoot* root = MeControllerTreeRoot::create();
  root->ref();
  root->addSkeleton("character", skeleton);
  auto* constraint = new MeCtConstraint(skeleton);
  constraint->setCharacterHeight(50.0f);
  constraint->init(nullptr, joint_name(0));
  // With 21 nodes each limb has 5 joints, so the effectors are j5 and j10 and their targets are j4
  // and j9 of the other skeleton. Being one joint further up, the targets lie 3 units away even
  // when both skeletons have the same pose.
  for (int limb = 0; limb < 2; limb++)
    constraint->addEffectorJointPair(joint_name(0), targets->search_joint(joint_name(limb_end(nodes, limb) - 1)),
                                     joint_name(limb_end(nodes, limb)), GmVec(), GmQuat(), 0);
  root->addController(constraint, MeControllerTreeRoot::kAppend);
  constraint->setFadeIn(0.5f);
  double time = 0.0;
  for (int i = 0; i < 3; i++) {
    root->evaluate(time);
    // Writes the evaluated pose into the skeleton, so the next frame starts from a pose that has
    // moved.
    root->applyBufferToAllSkeletons();
    time += 1.0 / 60.0;
  }
  const bench_allocations::Scope allocations;
  for (auto _ : state) {
    // Both target joints hang below this root, so one rotation about y, by time in radians, covers
    // them both.
    targets->root()->quat()->value(GmQuat(GmVec(0, 1, 0), float(time)));
    root->evaluate(time);
    root->applyBufferToAllSkeletons();
    time += 1.0 / 60.0;
    benchmark::ClobberMemory();
  }
  state.counters["allocs/call"] = double(allocations.count()) / double(state.iterations());
  // The controller was given joints of the target skeleton, so the tree is released before the
  // targets.
  root->unref();
  targets->unref();
}
BENCHMARK(BM_ConstraintControllerFrame);

}  // namespace
