/*
 * Checks the IK tree against an independently computed source, the skeleton itself. A rig builds a
 * small arm skeleton in code, and the scenario turns it into nodes that each carry several columns
 * of rotations. The tests write a column, walk the tree to refresh the node matrices, then compare
 * these with the joint matrices that the skeleton computes from the same rotations. Order matters
 * throughout: constraints and active flags come before the valid-node update, columns before a
 * matrix walk, and a joint hold has to begin after the joint changes it is meant to see.
 */
#include "synthesis/me_ct_ik_tree_scenario.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gm/gm_mat.h"
#include "gm/gm_quat.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"
#include "synthesis/me_ct_ik_effector_constraint.h"
#include "synthesis/me_ct_ik_test_rig.h"

namespace {

// Comparing names instead of pointers checks membership and order in one expectation, and a
// failure prints readable lists.
std::vector<std::string> node_names(const std::vector<MeCtIKTreeNode*>& nodes) {
  std::vector<std::string> names;
  for (const MeCtIKTreeNode* n : nodes) names.push_back(n->name);
  return names;
}

// The tree starts at "base" because the arm has no joint with the rig's default root name. Tests
// rely on the resulting indices: base 0, spine 1, skullbase 2, r_shoulder 3, r_elbow 4, r_forearm
// 5, r_wrist 6, r_middle1 7.
struct ArmScenario : MeIKTestRig {
  ArmScenario() : MeIKTestRig(me_ik_arm_joints(), "base") {}
};

// Changes of a joint's fixed rotations and offset that leave its rotation as it is.
struct JointChange {
  const char* change;
  std::function<void()> apply;
};
// The closures hold the bare joint pointer, so the skeleton must outlive the returned list.
// Nothing undoes a change: applied in turn they add up, and the offset case runs with the new base
// and pre-rotation still in place.
std::vector<JointChange> joint_changes(SkJoint* joint) {
  return {{"base", [=] { joint->quat()->base(GmQuat(GmVec(0, 1, 0), 0.7f)); }},
          {"pre-rotation", [=] { joint->quat()->prerot(GmQuat(GmVec(0, 0, 1), 0.2f)); }},
          {"offset", [=] { joint->offset(GmVec(0.0f, 0.5f, 0.25f)); }}};
}

TEST(MeCtIKTreeScenario, BuildsDepthFirstAndStopsAtSkullbaseAndStopNames) {
  ArmScenario arm;
  const std::vector<MeCtIKTreeNode*>& nodes = arm.scenario.nodes();
  // skullbase gets its node, head and eyeball_left none.
  EXPECT_EQ(node_names(nodes), (std::vector<std::string>{"base", "spine", "skullbase", "r_shoulder",
                                                         "r_elbow", "r_forearm", "r_wrist",
                                                         "r_middle1"}));
  // A node's index is its place in the depth-first list, which is also how arrays with one entry
  // per node are addressed.
  for (size_t i = 0; i < nodes.size(); i++) EXPECT_EQ(nodes[i]->nodeIndex, int(i));
  MeCtIKTreeNode* spine = nodes[1];
  EXPECT_EQ(arm.scenario.root(), nodes[0]);
  EXPECT_EQ(nodes[0]->parent, nullptr);
  EXPECT_EQ(spine->parent, nodes[0]);
  EXPECT_EQ(spine->child, nodes[2]);
  EXPECT_EQ(nodes[2]->sibling, nodes[3]);
  EXPECT_EQ(nodes[2]->child, nullptr);
  // Level counts the steps from the tree root: spine 1, r_shoulder 2, r_elbow 3, r_forearm 4,
  // r_wrist 5, r_middle1 6. It differs from the index 7 because skullbase takes a place in the
  // list beside r_shoulder.
  EXPECT_EQ(nodes[7]->level, 6);
  EXPECT_EQ(nodes[7]->joint, arm.skeleton->search_joint("r_middle1"));
  // Stays -1 until a valid-node update finds the node on the chain of some constraint.
  EXPECT_EQ(nodes[3]->validIndex, -1);
  EXPECT_TRUE(nodes[3]->active);

  // Building again replaces the previous tree. A stop name ends the descent below its joint but
  // the joint still gets a node, so r_elbow is the last one here.
  arm.scenario.buildIKTreeFromJointRoot(arm.skeleton->search_joint("spine"), {"r_elbow"});
  EXPECT_EQ(node_names(arm.scenario.nodes()),
            (std::vector<std::string>{"spine", "skullbase", "r_shoulder", "r_elbow"}));
  EXPECT_EQ(arm.scenario.root()->level, 0);

  // A null joint is accepted and leaves an empty tree, not the one built before.
  arm.scenario.buildIKTreeFromJointRoot(nullptr);
  EXPECT_TRUE(arm.scenario.nodes().empty());
  EXPECT_EQ(arm.scenario.root(), nullptr);
}

TEST(MeCtIKTreeScenario, FindsNodesByExactName) {
  ArmScenario arm;
  EXPECT_EQ(arm.scenario.findNodeIndex("r_wrist"), 6);
  EXPECT_EQ(arm.scenario.findNodeIndex("R_wrist"), -1);
  EXPECT_EQ(arm.scenario.findNodeIndex("head"), -1);  // below the skull base
  EXPECT_EQ(arm.scenario.findNode("r_elbow")->name, "r_elbow");
}

// The walk starts at the effector's parent, so the effector itself is left out, while the named
// root is included. If the name is never met, the walk ends below the tree root: spine is valid,
// base is not. Positions are walked before rotations, and a joint already listed keeps its first
// place.
TEST(MeCtIKTreeScenario, ValidNodesWalkFromTheEffectorUpToTheRootName) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> positions, rotations;  // effector, root
    std::vector<std::string> inactive;
    std::vector<std::string> valid;
  };
  const std::vector<Case> cases = {
      {"wrist from the shoulder", {{"r_wrist", "r_shoulder"}}, {}, {}, {"r_forearm", "r_elbow", "r_shoulder"}},
      {"root name not an ancestor", {{"r_wrist", "skullbase"}}, {}, {},
       {"r_forearm", "r_elbow", "r_shoulder", "spine"}},
      {"root name not in the tree", {{"r_wrist", "nowhere"}}, {}, {},
       {"r_forearm", "r_elbow", "r_shoulder", "spine"}},
      {"effector is the root name", {{"r_wrist", "r_wrist"}}, {}, {}, {}},
      {"inactive joints are left out", {{"r_wrist", "r_shoulder"}}, {}, {"r_elbow"}, {"r_forearm", "r_shoulder"}},
      {"shared joints once, positions first", {{"r_middle1", "r_elbow"}}, {{"r_wrist", "r_shoulder"}}, {},
       {"r_wrist", "r_forearm", "r_elbow", "r_shoulder"}},
      {"effector outside the tree", {{"head", "spine"}}, {}, {}, {}},
  };
  // A new rig per case keeps constraints and inactive flags from leaking into the next one.
  for (const Case& c : cases) {
    ArmScenario arm;
    for (const auto& p : c.positions) arm.add(arm.positions, p.first, p.second);
    for (const auto& r : c.rotations) arm.add(arm.rotations, r.first, r.second);
    for (const std::string& name : c.inactive) arm.scenario.findNode(name)->active = false;
    arm.scenario.updateValidNodes();
    EXPECT_EQ(node_names(arm.scenario.validNodes()), c.valid) << c.what;
    for (size_t i = 0; i < arm.scenario.validNodes().size(); i++)
      EXPECT_EQ(arm.scenario.validNodes()[i]->validIndex, int(i)) << c.what;
    // Counting over the whole tree also catches a node that carries a valid index without being in
    // the list.
    int valid = 0;
    for (const MeCtIKTreeNode* n : arm.scenario.nodes()) valid += n->validIndex >= 0;
    EXPECT_EQ(valid, int(c.valid.size())) << c.what;
  }
}

TEST(MeCtIKTreeScenario, GlobalMatricesAgreeWithTheSkeleton) {
  ArmScenario arm;
  // Fixed rotations on the joints: the tree composes leading x pre x column.
  SkJoint* elbow = arm.skeleton->search_joint("r_elbow");
  elbow->quat()->base(GmQuat(GmVec(0, 0, 1), 0.4f));
  elbow->quat()->prerot(GmQuat(GmVec(1, 0, 0), -0.3f));
  SkJoint* base = arm.skeleton->search_joint("base");
  base->pos()->value(0, 2.0f);
  base->pos()->value(2, -1.0f);
  // Gives each joint a different rotation, so that a swapped order of factors or a mixed-up node
  // shows in the matrices. The first joint gets angle 0.
  float k = 0.0f;
  for (SkJoint* j : arm.skeleton->joints()) {
    j->quat()->value(GmQuat(GmVec(0.3f, 1.0f, 0.2f * k), 0.1f * k));
    k += 1.0f;
  }
  arm.skeleton->update_global_matrices();

  // The IK tree of the arm alone, hung in the spine's frame.
  arm.scenario.buildIKTreeFromJointRoot(arm.skeleton->search_joint("r_shoulder"));
  // r_shoulder hangs from the spine, whose matrix stands in for the ancestors this tree lacks. It
  // has to be read after the skeleton update above, or it would not carry the new pose.
  arm.scenario.setRootMatrix(arm.skeleton->search_joint("spine")->gmat());
  arm.scenario.setTreeNodeQuat(arm.skeleton, 2);
  arm.scenario.updateGlobalMat(arm.scenario.root(), 2);
  for (const MeCtIKTreeNode* n : arm.scenario.nodes())
    for (int i = 0; i < 16; i++) EXPECT_NEAR(n->gmat[i], n->joint->gmat()[i], 1e-4f) << n->name << i;

  // The whole tree from the skeleton root: the root position is the root's translation.
  arm.scenario.buildIKTreeFromJointRoot(base);
  arm.scenario.setRootMatrix(GmMat::id);
  // Repeats the values given to the base joint's x and z channels above; y was left at 0.
  arm.scenario.setRootPosition(GmVec(2.0f, 0.0f, -1.0f));
  arm.scenario.setTreeNodeQuat(arm.skeleton, 4);
  // Column 4 was filled just before, so the matrices match only if the out-of-range 7 ends up
  // there.
  arm.scenario.updateGlobalMat(arm.scenario.root(), 7);  // outside 0..4: column 4
  for (const MeCtIKTreeNode* n : arm.scenario.nodes())
    for (int i = 0; i < 16; i++) EXPECT_NEAR(n->gmat[i], n->joint->gmat()[i], 1e-4f) << n->name << i;

  // A joint's fixed rotations or offset changed since the last computation, its rotation kept:
  // the matrices follow.
  for (const JointChange& c : joint_changes(elbow)) {
    SCOPED_TRACE(c.change);
    c.apply();
    // The joint's rotation value did not change, so the skeleton is told explicitly to recompute.
    // The tree gets no such call and no fresh copy of the rotations: its next walk has to pick up
    // the change by itself.
    arm.skeleton->invalidate_global_matrices();
    arm.skeleton->update_global_matrices();
    arm.scenario.updateGlobalMat(arm.scenario.root(), 4);
    for (const MeCtIKTreeNode* n : arm.scenario.nodes())
      for (int i = 0; i < 16; i++) EXPECT_NEAR(n->gmat[i], n->joint->gmat()[i], 1e-4f) << n->name << i;
  }
}

TEST(MeCtIKTreeScenario, AHoldReadsTheJointsAsTheyAreWhenItBegins) {
  ArmScenario arm;
  MeCtIKTreeScenario& s = arm.scenario;
  SkJoint* elbow = arm.skeleton->search_joint("r_elbow");
  for (MeCtIKTreeNode* n : s.nodes()) n->columns[3] = GmQuat(GmVec(0.2f, 1, 0), 0.3f);
  s.updateGlobalMat(s.root(), 3);
  // Changed between two holds, with the rotations kept: the next hold's walks follow.
  for (const JointChange& c : joint_changes(elbow)) {
    SCOPED_TRACE(c.change);
    // This first hold and walk run on the joints as they were before the change. Anything kept
    // from them would then show up as a mismatch in the second hold.
    s.holdJoints();
    s.updateGlobalMat(s.root(), 3);
    s.releaseJoints();
    c.apply();
    s.holdJoints();
    // Zero tolerance: during the hold, the scenario must give the very floats that the node
    // computes from its joint.
    me_ik_expect_quat_near(s.fixedRotation(*s.findNode("r_elbow")),
                           s.findNode("r_elbow")->fixedRotation(), 0.0f);
    // The skeleton's base joint is never given the root position, so it is added here. A plain
    // addition suffices because the position shifts the whole tree in world space and is not
    // turned by the root's rotation.
    auto expectSkeleton = [&](const GmVec& rootPosition) {
      me_ik_pose_skeleton(s, arm.skeleton, 3);
      for (const MeCtIKTreeNode* n : s.nodes()) {
        GmMat expected = n->joint->gmat();
        expected.set_translation(expected.get_translation() + rootPosition);
        for (int i = 0; i < 16; i++) EXPECT_NEAR(n->gmat[i], expected[i], 1e-4f) << n->name << i;
      }
    };
    s.updateGlobalMat(s.root(), 3);
    expectSkeleton(GmVec());
    // Within the hold the columns and the root position still move the matrices.
    s.findNode("spine")->columns[3] = GmQuat(GmVec(1, 0, 0), 0.25f);
    s.setRootPosition(GmVec(1.0f, 2.0f, 3.0f));
    s.updateGlobalMat(s.root(), 3);
    expectSkeleton(GmVec(1.0f, 2.0f, 3.0f));
    s.releaseJoints();
    // An id of 0 means that no hold is running.
    EXPECT_EQ(s.holdId(), 0u);
    // Puts back the shared column and the zero root position, since the next change is first
    // compared without a root offset.
    s.findNode("spine")->columns[3] = GmQuat(GmVec(0.2f, 1, 0), 0.3f);
    s.setRootPosition(GmVec());
  }
}

TEST(MeCtIKTreeScenario, GlobalMatricesFromANodeCoverItsSubtreeAndLaterSiblings) {
  ArmScenario arm;
  MeCtIKTreeScenario& s = arm.scenario;
  s.updateGlobalMat(s.root(), 3);
  const GmMat skullBefore = s.findNode("skullbase")->gmat;
  // New rotations go into all columns 3 before any walk, so an unchanged matrix afterwards proves
  // that the walk did not reach that node.
  for (MeCtIKTreeNode* n : s.nodes()) n->columns[3] = GmQuat(GmVec(0, 0, 1), 0.5f);
  // From skullbase: it, its later sibling r_shoulder and the arm below move; spine does not.
  const GmMat spineBefore = s.findNode("spine")->gmat;
  const GmVec wristBefore = s.findNode("r_wrist")->gmat.get_translation();
  s.updateGlobalMat(s.findNode("skullbase"), 3);
  EXPECT_EQ(s.findNode("spine")->gmat, spineBefore);
  EXPECT_NE(s.findNode("skullbase")->gmat, skullBefore);
  EXPECT_GT(dist(s.findNode("r_wrist")->gmat.get_translation(), wristBefore), 1.0f);
  // From r_shoulder: the earlier sibling skullbase is left alone.
  const GmMat skull = s.findNode("skullbase")->gmat;
  // Without this new rotation, recomputing skullbase would give the same matrix and the check
  // below could not tell whether it was visited.
  s.findNode("skullbase")->columns[3] = GmQuat();
  s.updateGlobalMat(s.findNode("r_shoulder"), 3);
  EXPECT_EQ(s.findNode("skullbase")->gmat, skull);

  // The subtree form leaves the later siblings too: from skullbase, r_shoulder stays.
  const GmMat shoulder = s.findNode("r_shoulder")->gmat;
  // Both nodes now have a pending change: skullbase from the step above, r_shoulder from this one.
  // The subtree walk must apply the first and leave the second waiting.
  s.findNode("r_shoulder")->columns[3] = GmQuat();
  s.updateSubtreeGlobalMat(s.findNode("skullbase"), 3);
  EXPECT_NE(s.findNode("skullbase")->gmat, skull);
  EXPECT_EQ(s.findNode("r_shoulder")->gmat, shoulder);
  s.updateSubtreeGlobalMat(s.findNode("r_shoulder"), 3);
  EXPECT_NE(s.findNode("r_shoulder")->gmat, shoulder);
  s.updateSubtreeGlobalMat(nullptr, 3);  // nothing
}

TEST(MeCtIKTreeScenario, CopiesRotationsInAndOut) {
  ArmScenario arm;
  MeCtIKTreeScenario& s = arm.scenario;
  const size_t n = s.nodes().size();
  std::vector<GmQuat> rotations(n);
  for (size_t i = 0; i < n; i++) rotations[i] = GmQuat(GmVec(0, 1, 0), 0.1f * float(i));
  EXPECT_FALSE(s.setTreeNodeQuat(std::vector<GmQuat>(n - 1), 3));
  // Here a column outside 0..4 is refused, unlike in the matrix walk, which falls back to column
  // 4.
  EXPECT_FALSE(s.setTreeNodeQuat(rotations, 5));
  // Node 5 would have received 0.5 radian; identity shows that neither refused call wrote to it.
  me_ik_expect_quat_near(s.nodes()[5]->columns[3], GmQuat());
  ASSERT_TRUE(s.setTreeNodeQuat(rotations, 3));
  std::vector<GmQuat> out;
  s.getTreeNodeQuat(out);
  ASSERT_EQ(out.size(), n);
  for (size_t i = 0; i < n; i++) me_ik_expect_quat_near(out[i], rotations[i]);

  // From a skeleton that lacks some joints: those nodes keep their column.
  SkSkeleton* other = me_ik_skeleton({{"base", "", GmVec()}, {"r_elbow", "base", GmVec()}});
  other->ref();
  other->search_joint("r_elbow")->quat()->value(GmQuat(GmVec(1, 0, 0), 0.7f));
  s.setTreeNodeQuat(other, 3);
  me_ik_expect_quat_near(s.findNode("r_elbow")->columns[3], GmQuat(GmVec(1, 0, 0), 0.7f));
  // The other skeleton has no r_wrist, so node 6 still holds the 0.6 radian copied in earlier.
  me_ik_expect_quat_near(s.findNode("r_wrist")->columns[3], rotations[6]);
  other->unref();
}

TEST(MeCtIKTreeScenario, IncrementsTurnInFrontOfColumnThree) {
  ArmScenario arm;
  MeCtIKTreeScenario& s = arm.scenario;
  arm.add(arm.positions, "r_wrist", "r_shoulder");
  // Increments for valid nodes are laid out by valid index, so this has to run first. The chain
  // has three nodes, hence nine values.
  s.updateValidNodes();
  // A start about z does not commute with the turns about x and y below, so multiplying on the
  // wrong side would give a different result.
  const GmQuat start(GmVec(0, 0, 1), 0.3f);
  for (MeCtIKTreeNode* n : s.nodes()) n->columns[3] = start;

  struct Case {
    const char* what;
    std::vector<double> increments;
    bool validOnly;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The tree has eight nodes, so the form for all nodes needs 24 values and nine are too few.
  // 1e300 is a finite double but has no finite float, so checking the doubles alone would let it
  // through.
  const std::vector<Case> refused = {{"two values short", std::vector<double>(7), true},
                                     {"valid length for all nodes", std::vector<double>(9), false},
                                     {"not finite", {0, 0, 0, nan, 0, 0, 0, 0, 0}, true},
                                     {"beyond float range", {1e300, 0, 0, 0, 0, 0, 0, 0, 0}, true}};
  for (const Case& c : refused) {
    EXPECT_FALSE(s.applyIncrements(c.increments, c.validOnly)) << c.what;
    // Refusal is all or nothing: the bad value sits in the second triple in one case, yet the
    // first node must not have turned either.
    for (const MeCtIKTreeNode* n : s.nodes()) me_ik_expect_quat_near(n->columns[3], start);
  }

  // One triple per valid node (r_forearm, r_elbow, r_shoulder): a rotation vector.
  ASSERT_TRUE(s.applyIncrements({0, 0, 0, 0.2, 0, 0, 0, 0, 0}, true));
  me_ik_expect_quat_near(s.findNode("r_elbow")->columns[3], GmQuat(GmVec(1, 0, 0), 0.2f) * start);
  me_ik_expect_quat_near(s.findNode("r_forearm")->columns[3], start);
  me_ik_expect_quat_near(s.findNode("spine")->columns[3], start);

  std::vector<double> all(3 * s.nodes().size(), 0.0);
  // Triples follow the node index here: 3 * 1 + 1 = 4 is the y component of node 1. The spine is
  // not a valid node, so the short form could not reach it.
  all[3 * 1 + 1] = -0.4;  // spine, about y
  ASSERT_TRUE(s.applyIncrements(all, false));
  me_ik_expect_quat_near(s.findNode("spine")->columns[3], GmQuat(GmVec(0, 1, 0), -0.4f) * start);
  EXPECT_GE(s.findNode("spine")->columns[3].w, 0.0f);  // normalised
}

TEST(MeCtIKTreeScenario, JointConstraintsFollowTheirTargetJoint) {
  SkSkeleton* skeleton = me_ik_skeleton(me_ik_arm_joints());
  skeleton->ref();
  skeleton->update_global_matrices();
  EffectorJointConstraint c;
  // Without a target joint the targets are the zero vector and the identity rotation.
  me_ik_expect_vec_near(c.getPosTarget(), GmVec());
  me_ik_expect_quat_near(c.getRotTarget(), GmQuat());

  c.targetJoint = skeleton->search_joint("r_wrist");
  c.positionOffset = GmVec(0, 1, 0);
  c.rotationOffset = GmQuat(GmVec(1, 0, 0), 0.5f);
  // Turn the elbow after the skeleton's matrices were computed: the target sees it anyway.
  const GmQuat bend(GmVec(0, 0, 1), GM_PIF / 2);
  skeleton->search_joint("r_elbow")->quat()->value(bend);
  // Elbow at (-13, 14, 0); the forearm now points along -y; the offset turns with it.
  me_ik_expect_vec_near(c.getPosTarget(), GmVec(-13 - 1, 14 - 10, 0));
  // The rotation offset multiplies on the right, so it acts in the joint's own frame. The other
  // joints are unturned, which makes the wrist's world rotation equal to the elbow's bend.
  me_ik_expect_quat_near(c.getRotTarget(), bend * c.rotationOffset);
  // The chain's matrices are current afterwards.
  me_ik_expect_vec_near(skeleton->search_joint("r_wrist")->gmat().get_translation(), GmVec(-13, 4, 0));

  EffectorConstantConstraint fixed;
  fixed.targetPosition = GmVec(1, 2, 3);
  fixed.targetRotation = bend;
  me_ik_expect_vec_near(fixed.getPosTarget(), GmVec(1, 2, 3));
  me_ik_expect_quat_near(fixed.getRotTarget(), bend);
  EXPECT_EQ(fixed.weight, 1.0f);
  skeleton->unref();
}

}  // namespace
