#include "synthesis/me_ct_jacobian_ik.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gm/av_test_log_capture.h"
#include "gm/gm_linear_algebra.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "synthesis/me_ct_ik_test_rig.h"

namespace {

// The arm rig with a Jacobian solver beside it. Shoulder at (-3, 14, 0); the wrist reaches 20.
struct ArmRig : MeIKTestRig {
  ArmRig() : MeIKTestRig(me_ik_arm_joints(), "base") {}

  // One frame of a caller that continues from each result.
  bool step() {
    const bool ok = ik.update(scenario);
    for (MeCtIKTreeNode* n : scenario.nodes())
      n->columns[MeCtIKTreeNode::ColumnSolverStart] = n->columns[MeCtIKTreeNode::ColumnWorking];
    return ok;
  }
  double J(size_t row, const std::string& node, int axis) {
    return ik.jacobian()(row, 3 * size_t(scenario.findNode(node)->validIndex) + size_t(axis));
  }
  GmVec error(size_t first) const {
    return GmVec(float(ik.error()[first]), float(ik.error()[first + 1]), float(ik.error()[first + 2]));
  }
  bool finite() const {
    for (const MeCtIKTreeNode* n : scenario.nodes())
      if (!me_ik_finite(n->columns[3])) return false;
    return true;
  }

  MeCtJacobianIK ik;
};

const GmVec kShoulder(-3, 14, 0);
const float kArm = 20.0f;

// World rotation taking a to b, as a rotation vector. From the vector part: the angle from w
// alone (acos near 1) loses small rotations to float rounding.
GmVec rotation_between(const GmQuat& a, const GmQuat& b) {
  GmQuat d = b * a.inverse();
  d.normalize();
  const GmVec v(d.x, d.y, d.z);
  const float s = v.norm();
  return s == 0.0f ? GmVec() : v * (2.0f * std::atan2(s, d.w) / s);
}

TEST(MeCtJacobianIK, JacobianColumnsAreTheDerivativesOfTheEffectors) {
  ArmRig rig;
  // Fixed rotations and a pose, so that every axis frame differs from the world's.
  rig.skeleton->search_joint("r_elbow")->quat()->prerot(GmQuat(GmVec(1, 0, 0), 0.6f));
  rig.skeleton->search_joint("r_shoulder")->quat()->base(GmQuat(GmVec(0, 1, 1), -0.4f));
  float k = 1.0f;
  for (MeCtIKTreeNode* n : rig.scenario.nodes()) {
    n->columns[0] = GmQuat(GmVec(0.2f * k, 1.0f, -0.5f), 0.15f * k);
    k += 1.0f;
  }
  rig.scenario.setRootMatrix(GmMat(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 4, 5, 6, 1));
  rig.add(rig.positions, "r_wrist", "r_shoulder", GmVec(-10, 5, 3));
  rig.add(rig.rotations, "r_middle1", "r_elbow")->targetRotation = GmQuat(GmVec(0, 0, 1), 1.0f);
  rig.ik.setNullSpacePass(false);
  ASSERT_TRUE(rig.ik.update(rig.scenario));
  ASSERT_EQ(rig.ik.jacobian().size1(), 6u);
  ASSERT_EQ(rig.ik.jacobian().size2(), 12u);  // r_forearm, r_elbow, r_shoulder, r_wrist

  MeCtIKTreeScenario& s = rig.scenario;
  const MeCtIKTreeNode* wrist = s.findNode("r_wrist");
  const MeCtIKTreeNode* hand = s.findNode("r_middle1");
  const float h = 1e-3f;
  for (MeCtIKTreeNode* n : s.validNodes()) {
    for (int axis = 0; axis < 3; axis++) {
      // Central differences of a turn in front of column 0, the way increments apply.
      GmVec p[2];
      GmQuat r[2];
      const GmQuat start = n->columns[0];
      for (int side = 0; side < 2; side++) {
        GmVec v;
        (&v.x)[axis] = side == 0 ? h : -h;
        n->columns[0] = GmQuat(v) * start;
        s.updateGlobalMat(s.root(), 0);
        p[side] = wrist->gmat.get_translation();
        r[side] = GmQuat(hand->gmat);
      }
      n->columns[0] = start;
      const GmVec dp = (p[0] - p[1]) / (2 * h);
      const GmVec dr = rotation_between(r[1], r[0]) / (2 * h);
      const bool unweighted = n->name == "r_forearm";
      const bool inPositionChain = n->name != "r_wrist";
      const bool inRotationChain = n->name != "r_shoulder";
      for (int m = 0; m < 3; m++) {
        const double expectPos = unweighted || !inPositionChain ? 0.0 : (&dp.x)[m];
        const double expectRot = unweighted || !inRotationChain ? 0.0 : (&dr.x)[m];
        EXPECT_NEAR(rig.J(size_t(m), n->name, axis), expectPos, 0.02) << n->name << axis << m;
        EXPECT_NEAR(rig.J(size_t(3 + m), n->name, axis), expectRot, 0.002) << n->name << axis << m;
      }
    }
  }
  // Still a valid node: the null-space pass may turn it.
  EXPECT_GE(s.findNode("r_forearm")->validIndex, 0);
}

TEST(MeCtJacobianIK, ErrorsAreClampedBeforeSolving) {
  struct Case {
    const char* what;
    GmVec offset;     // position target from the wrist
    GmVec rotation;   // rotation target from the wrist's, as a world rotation vector
    GmVec position;   // expected position error
    GmVec turn;       // expected rotation error
  };
  const std::vector<Case> cases = {
      {"25 units away is shortened to 10", GmVec(0, 15, 20), GmVec(), GmVec(0, 6, 8), GmVec()},
      {"5 units away stays", GmVec(3, 0, -4), GmVec(), GmVec(3, 0, -4), GmVec()},
      {"0.5 radian is taken at 0.9 and shortened to 0.3", GmVec(), GmVec(0, 0.3f, 0.4f), GmVec(),
       GmVec(0, 0.18f, 0.24f)},
      {"0.2 radian is taken at 0.9", GmVec(), GmVec(0.2f, 0, 0), GmVec(), GmVec(0.18f, 0, 0)},
  };
  for (const Case& c : cases) {
    ArmRig rig;
    rig.scenario.updateGlobalMat(rig.scenario.root(), 0);
    const MeCtIKTreeNode* wrist = rig.scenario.findNode("r_wrist");
    rig.add(rig.positions, "r_wrist", "r_shoulder", wrist->gmat.get_translation() + c.offset);
    rig.add(rig.rotations, "r_wrist", "r_shoulder")->targetRotation =
        GmQuat(c.rotation) * GmQuat(wrist->gmat);
    ASSERT_TRUE(rig.ik.update(rig.scenario)) << c.what;
    me_ik_expect_vec_near(rig.error(0), c.position, 1e-4f);
    me_ik_expect_vec_near(rig.error(3), c.turn, 1e-4f);
  }
}

TEST(MeCtJacobianIK, RotationConstraintsTakeRowsInNameOrderAfterThePositions) {
  ArmRig rig;
  rig.add(rig.positions, "r_wrist", "r_shoulder", GmVec(-10, 5, 5));
  // Added out of order; "r_elbow" sorts first. Its chain is the shoulder, the wrist's the
  // (unweighted) forearm and the elbow.
  rig.add(rig.rotations, "r_wrist", "r_elbow")->targetRotation = GmQuat(GmVec(0, 1, 0), 0.5f);
  rig.add(rig.rotations, "r_elbow", "r_shoulder")->targetRotation = GmQuat(GmVec(1, 0, 0), 0.5f);
  ASSERT_TRUE(rig.ik.update(rig.scenario));
  ASSERT_EQ(rig.ik.jacobian().size1(), 9u);
  for (int axis = 0; axis < 3; axis++)
    for (size_t m = 0; m < 3; m++) {
      // Identity pose: a node's axes are the world's.
      EXPECT_EQ(rig.J(3 + m, "r_shoulder", axis), m == size_t(axis) ? 1.0 : 0.0);
      EXPECT_EQ(rig.J(3 + m, "r_elbow", axis), 0.0);
      EXPECT_EQ(rig.J(6 + m, "r_elbow", axis), m == size_t(axis) ? 1.0 : 0.0);
      EXPECT_EQ(rig.J(6 + m, "r_shoulder", axis), 0.0);
      for (size_t row = 0; row < 9; row++) EXPECT_EQ(rig.J(row, "r_forearm", axis), 0.0);
    }
}

TEST(MeCtJacobianIK, TheNullSpacePassPullsTowardTheReference) {
  for (bool pass : {false, true}) {
    ArmRig rig;
    rig.ik.setNullSpacePass(pass);
    // The incoming pose has the spine and the forearm turned; the solver starts from the rest.
    const GmQuat spineRef(GmVec(0, 1, 0), 0.5f), forearmRef(GmVec(1, 0, 0), 0.05f);
    rig.column("spine", 1) = spineRef;
    rig.column("r_forearm", 1) = forearmRef;
    rig.add(rig.positions, "r_wrist", "r_shoulder", GmVec(-15, 5, 5));
    ASSERT_TRUE(rig.ik.update(rig.scenario));
    const GmQuat spine = rig.column("spine"), forearm = rig.column("r_forearm");
    if (!pass) {
      // Outside every chain, and without a column in the step: untouched.
      me_ik_expect_quat_near(spine, GmQuat());
      me_ik_expect_quat_near(forearm, GmQuat());
      me_ik_expect_quat_near(rig.column("skullbase"), GmQuat());
    } else {
      // The spine turns 0.1 toward its reference; the forearm, only in the null space.
      me_ik_expect_quat_near(spine, GmQuat(GmVec(0, 1, 0), 0.1f));
      EXPECT_GT(forearm.x, 0.0f);
      EXPECT_LT(rotation_between(forearm, forearmRef).norm(), 0.05f);
    }
  }
}

TEST(MeCtJacobianIK, WithoutConstraintsNothingChanges) {
  ArmRig rig;
  MeCtIKTreeNode* wrist = rig.scenario.findNode("r_wrist");
  wrist->gmat = GmMat(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1);
  const GmMat sentinel = wrist->gmat;
  rig.column("spine", 1) = GmQuat(GmVec(0, 1, 0), 0.5f);
  EXPECT_TRUE(rig.ik.update(rig.scenario));
  EXPECT_EQ(wrist->gmat, sentinel);
  me_ik_expect_quat_near(rig.column("spine"), GmQuat());
  // Null maps count as empty.
  rig.scenario.setPositionConstraints(nullptr);
  rig.scenario.setRotationConstraints(nullptr);
  EXPECT_TRUE(rig.ik.update(rig.scenario));
  EXPECT_EQ(wrist->gmat, sentinel);
}

TEST(MeCtJacobianIK, ASingularSystemSkipsTheStep) {
  AvTestLogCapture log;
  ArmRig rig;
  rig.add(rig.positions, "r_wrist", "r_shoulder", GmVec(-15, 5, 5));
  // The only joint of this rotation chain is the unweighted forearm: the undamped rows are 0.
  EffectorConstantConstraint* turn = rig.add(rig.rotations, "r_wrist", "r_forearm");
  turn->targetRotation = GmQuat(GmVec(0, 1, 0), 0.5f);
  rig.column("spine", 1) = GmQuat(GmVec(0, 1, 0), 0.5f);
  for (int frame = 0; frame < 3; frame++) {
    EXPECT_FALSE(rig.step());
    for (const MeCtIKTreeNode* n : rig.scenario.nodes()) me_ik_expect_quat_near(n->columns[3], GmQuat());
  }
  EXPECT_EQ(log.lines.size(), 1u);  // when it starts, not every frame

  // Solvable again: the step is taken; failing again is reported again.
  turn->rootName = "r_shoulder";
  EXPECT_TRUE(rig.step());
  EXPECT_GT(dist(rig.solved("r_wrist"), GmVec(-23, 14, 0)), 0.1f);
  turn->rootName = "r_forearm";
  EXPECT_FALSE(rig.step());
  EXPECT_EQ(log.lines.size(), 2u);
}

TEST(MeCtJacobianIK, ConstraintsOutsideTheTreeAreLeftOut) {
  AvTestLogCapture log;
  ArmRig rig;
  rig.add(rig.positions, "r_wrist", "r_shoulder", GmVec(-15, 5, 5));
  rig.add(rig.rotations, "head", "spine");  // below the skull base: no node
  EXPECT_TRUE(rig.step());
  EXPECT_TRUE(rig.step());
  EXPECT_EQ(rig.ik.jacobian().size1(), 3u);
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST(MeCtJacobianIK, HeldRoundsGiveTheRoundsOfAnUnheldTree) {
  // Two rigs solve the same frames, one holding its joints through each frame's rounds; in
  // the middle of a frame both drop and restore the rotation constraints, and between frames
  // a constraint is added: the held one must see every change of map and entry that a new
  // hold brings, and end with the same floats.
  ArmRig rigs[2];
  for (ArmRig& rig : rigs) {
    rig.skeleton->search_joint("r_elbow")->quat()->prerot(GmQuat(GmVec(0, 0, 1), 0.3f));
    rig.column("spine", 1) = GmQuat(GmVec(0, 1, 0), 0.4f);
    rig.add(rig.positions, "r_wrist", "r_shoulder", GmVec(-12, 4, 6));
    rig.add(rig.rotations, "r_middle1", "r_shoulder")->targetRotation = GmQuat(GmVec(1, 0, 0), 0.4f);
  }
  for (int frame = 0; frame < 6; frame++) {
    if (frame == 3)
      for (ArmRig& rig : rigs) rig.add(rig.positions, "r_elbow", "r_shoulder", GmVec(-8, 10, 3));
    for (size_t r = 0; r < 2; r++) {
      ArmRig& rig = rigs[r];
      if (r == 1) rig.scenario.holdJoints();
      for (int round = 0; round < 4; round++) {
        rig.scenario.setRotationConstraints(round == 2 ? nullptr : &rig.rotations);
        ASSERT_TRUE(rig.step());
      }
      rig.scenario.releaseJoints();
    }
    EXPECT_EQ(rigs[1].ik.jacobian().size1(), rigs[0].ik.jacobian().size1());
    for (size_t i = 0; i < rigs[0].scenario.nodes().size(); i++) {
      const GmQuat& a = rigs[0].scenario.nodes()[i]->columns[3];
      const GmQuat& b = rigs[1].scenario.nodes()[i]->columns[3];
      EXPECT_TRUE(a.w == b.w && a.x == b.x && a.y == b.y && a.z == b.z)
          << "frame " << frame << " node " << rigs[0].scenario.nodes()[i]->name;
    }
  }
  EXPECT_EQ(rigs[1].ik.jacobian().size1(), 9u);
}

TEST(MeCtJacobianIK, TheStepIsTheDampedLeastSquaresSolutionForEveryOrder) {
  // Orders 3 and 6 have a solve of their own: each step must be the floats of the general
  // one, J^T (J J^T + damping on the position rows)^-1 e.
  const struct {
    const char* rows;
    int positions, rotations;
  } cases[] = {{"one position", 1, 0}, {"a position and a rotation", 1, 1},
               {"two positions and a rotation", 2, 1}, {"one rotation", 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    ArmRig rig;
    rig.column("spine", 1) = GmQuat(GmVec(0, 1, 0), 0.4f);
    if (c.positions > 0) rig.add(rig.positions, "r_wrist", "r_shoulder", GmVec(-12, 4, 6));
    if (c.positions > 1) rig.add(rig.positions, "r_elbow", "r_shoulder", GmVec(-8, 10, 3));
    if (c.rotations > 0)
      rig.add(rig.rotations, "r_middle1", "r_shoulder")->targetRotation = GmQuat(GmVec(1, 0, 0), 0.4f);
    for (int frame = 0; frame < 3; frame++) {
      ASSERT_TRUE(rig.step());
      const GmDenseMatrix& J = rig.ik.jacobian();
      ASSERT_EQ(J.size1(), 3u * size_t(c.positions + c.rotations));
      GmDenseMatrix A(J.size1(), J.size1());
      ASSERT_TRUE(matMultBlas(J, J, A, false, true));
      for (size_t i = 0; i < 3u * size_t(c.positions); i++) A(i, i) += rig.ik.damping();
      std::vector<double> b = rig.ik.error(), step;
      std::vector<int> pivots;
      ASSERT_TRUE(solveInPlace(A, b, pivots));
      ASSERT_TRUE(matVecMult(step, J, b, true));
      EXPECT_EQ(rig.ik.step(), step) << "frame " << frame;
    }
  }
}

TEST(MeCtJacobianIK, ConvergesOverFramesOnTheSkeleton) {
  // Reachable targets around the shoulder; each frame the caller continues from the result,
  // and the distance is measured on the skeleton posed with it.
  const std::vector<GmVec> targets = {GmVec(-12, 2, 8), GmVec(-3, 30, 5), GmVec(5, 10, 12),
                                      GmVec(-10, 5, -8)};
  for (const GmVec& target : targets) {
    ArmRig rig;
    rig.add(rig.positions, "r_wrist", "r_shoulder", target);
    float previous = dist(rig.solved("r_wrist"), target);
    for (int frame = 0; frame < 120; frame++) {
      ASSERT_TRUE(rig.step());
      const float d = dist(rig.solved("r_wrist"), target);
      EXPECT_LE(d, previous + 1e-4f) << "frame " << frame << " target " << target.x;
      previous = d;
    }
    EXPECT_LT(previous, 0.01f * kArm) << target.x << " " << target.y << " " << target.z;
  }
}

TEST(MeCtJacobianIK, ReachesARotationTarget) {
  ArmRig rig;
  const GmQuat goal = GmQuat(GmVec(0, 0, 1), 0.8f) * GmQuat(GmVec(1, 0, 0), -0.6f);
  rig.add(rig.rotations, "r_middle1", "r_shoulder")->targetRotation = goal;
  for (int frame = 0; frame < 60; frame++) ASSERT_TRUE(rig.step());
  rig.solved("r_middle1");
  const GmQuat shown(rig.skeleton->search_joint("r_middle1")->gmat());
  EXPECT_LT(rotation_between(shown, goal).norm(), 0.01f);
}

TEST(MeCtJacobianIK, AnUnreachableTargetStretchesTheArmTowardIt) {
  ArmRig rig;
  const GmVec target(-20, 40, 30);
  rig.add(rig.positions, "r_wrist", "r_shoulder", target);
  for (int frame = 0; frame < 200; frame++) ASSERT_TRUE(rig.step());
  const GmVec wrist = rig.solved("r_wrist");
  const GmVec shoulder = me_ik_joint_position(rig.skeleton, "r_shoulder");
  me_ik_expect_vec_near(shoulder, kShoulder);
  EXPECT_GT(dist(wrist, shoulder), 0.99f * kArm);
  EXPECT_GT(dot(normalize(wrist - shoulder), normalize(target - shoulder)), 0.999f);
  EXPECT_TRUE(rig.finite());
}

TEST(MeCtJacobianIK, AStretchedArmWithTheTargetOnItsLineStaysFinite) {
  // The arm rests straight along -x; targets on that line, beyond and within reach.
  for (float x : {-40.0f, -23.0f, -10.0f}) {
    ArmRig rig;
    rig.add(rig.positions, "r_wrist", "r_shoulder", GmVec(x, 14, 0));
    for (int frame = 0; frame < 50; frame++) {
      rig.step();
      ASSERT_TRUE(rig.finite()) << x << " frame " << frame;
    }
    const GmVec wrist = rig.solved("r_wrist");
    EXPECT_TRUE(std::isfinite(wrist.x) && std::isfinite(wrist.y) && std::isfinite(wrist.z));
  }
  // Without damping the stretched arm's system is singular: refused, not solved into NaN.
  AvTestLogCapture log;
  ArmRig rig;
  rig.ik.setDamping(0.0);
  rig.add(rig.positions, "r_wrist", "r_shoulder", GmVec(-40, 14, 0));
  EXPECT_FALSE(rig.step());
  EXPECT_TRUE(rig.finite());
  EXPECT_EQ(log.lines.size(), 1u);
}

}  // namespace
