#include "synthesis/me_ct_ccd_ik.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "skeleton/sk_skeleton.h"
#include "synthesis/me_ct_ik_effector_constraint.h"
#include "synthesis/me_ct_ik_test_rig.h"
#include "synthesis/me_ct_ik_tree_scenario.h"

namespace {

// The rig with a CCD solver beside it.
struct CcdRig : MeIKTestRig {
  using MeIKTestRig::MeIKTestRig;
  MeCtCCDIK ccd;
};

TEST(MeCtCCDIK, BringsAThreeLinkArmToAReachableTargetInOneCall) {
  // Chain length 30: within 1 % of it after one call.
  const std::vector<GmVec> targets = {GmVec(15, 12, 5), GmVec(3, -4, 22), GmVec(10, 0, 0)};
  for (const GmVec& target : targets) {
    CcdRig rig(me_ik_chain_joints(3, 10));
    rig.add(rig.positions, "tip", "root", target);
    ASSERT_TRUE(rig.ccd.update(rig.scenario));
    const GmVec tip = rig.solved("tip");
    EXPECT_LT(dist(tip, target), 0.3f) << target.x << " " << target.y << " " << target.z;
    // The solver's own matrices agree with the skeleton's.
    me_ik_expect_vec_near(rig.scenario.findNode("tip")->gmat.get_translation(), tip, 1e-3f);
  }
  // A target that needs the arm folded back: further calls continue from the result.
  CcdRig rig(me_ik_chain_joints(3, 10));
  rig.add(rig.positions, "tip", "root", GmVec(-5, 20, 3));
  float previous = 1e9f;
  for (int call = 0; call < 3; call++) {
    ASSERT_TRUE(rig.ccd.update(rig.scenario));
    const float d = dist(rig.solved("tip"), GmVec(-5, 20, 3));
    EXPECT_LE(d, previous);
    previous = d;
  }
  EXPECT_LT(previous, 0.05f);
}

TEST(MeCtCCDIK, ATargetOnTheLineThroughTheEffectorTurnsNothing) {
  CcdRig rig(me_ik_chain_joints(3, 10));
  rig.add(rig.positions, "tip", "root", GmVec(45, 0, 0));  // straight arm, target beyond
  ASSERT_TRUE(rig.ccd.update(rig.scenario));
  for (const MeCtIKTreeNode* n : rig.scenario.nodes()) me_ik_expect_quat_near(n->columns[3], GmQuat());
}

TEST(MeCtCCDIK, ASharedJointTurnsForTheShallowerEffectorOnly) {
  // j1 carries both "a" (level 4) and, further down, "b" (level 5); both chains end below j0.
  const std::vector<MeIKTestJoint> joints = {{"root", "", GmVec()},   {"j0", "root", GmVec()},
                                             {"j1", "j0", GmVec(10, 0, 0)}, {"a", "j1", GmVec(5, 0, 0)},
                                             {"j2", "j1", GmVec(0, 10, 0)}, {"b", "j2", GmVec(0, 5, 0)}};
  const GmVec targetA(10, 12, 0), targetB(-20, 5, 7);
  CcdRig both(joints);
  // Inserted deeper first: the order comes from the depth, not the map.
  both.add(both.positions, "b", "j0", targetB);  // chain j2, j1
  both.add(both.positions, "a", "j0", targetA);  // chain j1
  ASSERT_TRUE(both.ccd.update(both.scenario));
  CcdRig alone(joints);
  alone.add(alone.positions, "a", "j0", targetA);
  ASSERT_TRUE(alone.ccd.update(alone.scenario));
  // j1 answers to "a" alone, in every sweep, so "a" points at its target; "b" moves only j2.
  me_ik_expect_quat_near(both.column("j1"), alone.column("j1"));
  const GmVec j1 = both.solved("j1");
  EXPECT_GT(dot(normalize(both.solved("a") - j1), normalize(targetA - j1)), 0.99999f);
  EXPECT_LT(std::fabs(both.column("j2").w), 0.999f);
  me_ik_expect_quat_near(both.column("j0"), GmQuat());

  // At equal depth the effector whose name sorts first takes the shared joint.
  const std::vector<MeIKTestJoint> twins = {{"root", "", GmVec()}, {"j0", "root", GmVec()},
                                            {"j1", "j0", GmVec(10, 0, 0)}, {"x", "j1", GmVec(5, 0, 0)},
                                            {"y", "j1", GmVec(0, 5, 0)}};
  CcdRig pair(twins);
  pair.add(pair.positions, "y", "root", GmVec(0, 0, 20));
  pair.add(pair.positions, "x", "root", GmVec(0, 20, 0));
  ASSERT_TRUE(pair.ccd.update(pair.scenario));
  CcdRig first(twins);
  first.add(first.positions, "x", "root", GmVec(0, 20, 0));
  ASSERT_TRUE(first.ccd.update(first.scenario));
  me_ik_expect_quat_near(pair.column("j1"), first.column("j1"));
  me_ik_expect_quat_near(pair.column("j0"), first.column("j0"));
}

TEST(MeCtCCDIK, ARootNameOutsideTheTreeTurnsEveryAncestorButTheTreeRoot) {
  CcdRig rig(me_ik_chain_joints(3, 10));
  rig.add(rig.positions, "tip", "nowhere", GmVec(0, 20, 10));
  ASSERT_TRUE(rig.ccd.update(rig.scenario));
  me_ik_expect_quat_near(rig.column("root"), GmQuat());
  for (const char* joint : {"j0", "j1", "j2"}) EXPECT_LT(std::fabs(rig.column(joint).w), 0.9999f) << joint;

  // A root name that is in the tree but not above the effector: the same walk.
  CcdRig aside(me_ik_chain_joints(3, 10));
  aside.add(aside.positions, "tip", "nowhere", GmVec(0, 20, 10));
  aside.add(aside.positions, "j1", "tip", GmVec(0, 10, 0));
  CcdRig reference(me_ik_chain_joints(3, 10));
  reference.add(reference.positions, "tip", "nowhere", GmVec(0, 20, 10));
  reference.add(reference.positions, "j1", "nowhere", GmVec(0, 10, 0));
  ASSERT_TRUE(aside.ccd.update(aside.scenario));
  ASSERT_TRUE(reference.ccd.update(reference.scenario));
  for (const char* joint : {"root", "j0", "j1", "j2"})
    me_ik_expect_quat_near(aside.column(joint), reference.column(joint));
}

TEST(MeCtCCDIK, RotationConstraintsAndInactiveNodesAreLeftAlone) {
  CcdRig plain(me_ik_chain_joints(3, 10));
  plain.add(plain.positions, "tip", "root", GmVec(5, 15, 10));
  ASSERT_TRUE(plain.ccd.update(plain.scenario));

  CcdRig rotated(me_ik_chain_joints(3, 10));
  rotated.add(rotated.positions, "tip", "root", GmVec(5, 15, 10));
  rotated.add(rotated.rotations, "tip", "root", GmVec())->targetRotation = GmQuat(GmVec(1, 0, 0), 1.0f);
  rotated.add(rotated.rotations, "j2", "root", GmVec())->targetRotation = GmQuat(GmVec(0, 1, 0), 1.0f);
  ASSERT_TRUE(rotated.ccd.update(rotated.scenario));
  for (const char* joint : {"j0", "j1", "j2"}) me_ik_expect_quat_near(rotated.column(joint), plain.column(joint));

  CcdRig held(me_ik_chain_joints(3, 10));
  held.add(held.positions, "tip", "root", GmVec(5, 15, 10));
  held.scenario.findNode("j1")->active = false;
  ASSERT_TRUE(held.ccd.update(held.scenario));
  me_ik_expect_quat_near(held.column("j1"), GmQuat());
  EXPECT_LT(std::fabs(held.column("j0").w), 0.9999f);
}

TEST(MeCtCCDIK, DegenerateTargetsGiveFiniteRotations) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    GmVec target;
  };
  const std::vector<Case> cases = {{"on the base joint", GmVec(0, 0, 0)},
                                   {"on the middle joint", GmVec(10, 0, 0)},
                                   {"straight behind", GmVec(-25, 0, 0)},
                                   {"not a number", GmVec(nan, 1, 2)}};
  for (const Case& c : cases) {
    CcdRig rig(me_ik_chain_joints(3, 10));
    rig.add(rig.positions, "tip", "root", c.target);
    ASSERT_TRUE(rig.ccd.update(rig.scenario)) << c.what;
    for (const MeCtIKTreeNode* n : rig.scenario.nodes()) {
      EXPECT_TRUE(me_ik_finite(n->columns[3])) << c.what << " " << n->name;
      for (int i = 0; i < 16; i++) EXPECT_TRUE(std::isfinite(n->gmat[i])) << c.what << " " << n->name;
    }
  }
  // Exactly opposite the effector: the arm swings round onto the target's side (and stays on
  // the line through it, where cyclic descent has nothing left to turn).
  CcdRig behind(me_ik_chain_joints(3, 10));
  behind.add(behind.positions, "tip", "root", GmVec(-25, 0, 0));
  ASSERT_TRUE(behind.ccd.update(behind.scenario));
  EXPECT_LT(behind.solved("tip").x, -20.0f);
}

TEST(MeCtCCDIK, AScenarioWithoutATreeFails) {
  MeCtIKTreeScenario empty;
  MeCtCCDIK ccd;
  EXPECT_FALSE(ccd.update(empty));
}

}  // namespace
