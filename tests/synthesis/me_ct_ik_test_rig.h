#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gm/gm_mat.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"
#include "synthesis/me_ct_ik_effector_constraint.h"
#include "synthesis/me_ct_ik_tree_scenario.h"

// Skeletons for the IK tests, built in code: every joint a free quaternion joint.
struct MeIKTestJoint {
  std::string name;
  std::string parent;  // empty for the root
  GmVec offset;
};

// Adds the joints, in parent-before-child order, to an empty skeleton and returns it. The root
// gets free translation.
inline SkSkeleton* me_ik_build_skeleton(SkSkeleton* skeleton,
                                        const std::vector<MeIKTestJoint>& joints) {
  for (const MeIKTestJoint& j : joints) {
    int parent = -1;
    if (!j.parent.empty()) parent = skeleton->linear_search_joint(j.parent.c_str())->index();
    SkJoint* joint = skeleton->add_joint(SkJoint::TypeQuat, parent);
    joint->name(j.name);
    joint->offset(j.offset);
    joint->quat()->active(true);
    if (parent < 0)
      for (int axis = 0; axis < 3; axis++) joint->pos()->limits(axis, false);
  }
  skeleton->resetSearchJoint();
  skeleton->make_active_channels();
  return skeleton;
}

inline SkSkeleton* me_ik_skeleton(const std::vector<MeIKTestJoint>& joints) {
  return me_ik_build_skeleton(new SkSkeleton, joints);
}

// A character's upper body: spine, head and eyes below "skullbase", and a right arm
// r_shoulder -> r_elbow -> r_forearm -> r_wrist -> r_middle1 reaching along -x (upper arm 10,
// forearm 10, hand 2).
inline std::vector<MeIKTestJoint> me_ik_arm_joints() {
  return {{"base", "", GmVec(0, 0, 0)},
          {"spine", "base", GmVec(0, 10, 0)},
          {"skullbase", "spine", GmVec(0, 5, 0)},
          {"head", "skullbase", GmVec(0, 2, 0)},
          {"eyeball_left", "skullbase", GmVec(1, 1, 1)},
          {"r_shoulder", "spine", GmVec(-3, 4, 0)},
          {"r_elbow", "r_shoulder", GmVec(-10, 0, 0)},
          {"r_forearm", "r_elbow", GmVec(-5, 0, 0)},
          {"r_wrist", "r_forearm", GmVec(-5, 0, 0)},
          {"r_middle1", "r_wrist", GmVec(-2, 0, 0)}};
}

// A straight chain "root" -> "j0" ... "j<links-1>" -> "tip" along +x, each link `length` long;
// j0 sits at the root.
inline std::vector<MeIKTestJoint> me_ik_chain_joints(int links, float length) {
  std::vector<MeIKTestJoint> joints = {{"root", "", GmVec()}, {"j0", "root", GmVec()}};
  for (int i = 1; i < links; i++)
    joints.push_back({"j" + std::to_string(i), "j" + std::to_string(i - 1), GmVec(length, 0, 0)});
  joints.push_back({"tip", "j" + std::to_string(links - 1), GmVec(length, 0, 0)});
  return joints;
}

// Writes a column of every node into the skeleton joint of its name and brings the skeleton's
// global matrices up to date: the independent view of what a solver produced.
inline void me_ik_pose_skeleton(const MeCtIKTreeScenario& scenario, SkSkeleton* skeleton,
                                int column) {
  for (const MeCtIKTreeNode* node : scenario.nodes())
    if (SkJoint* joint = skeleton->search_joint(node->name)) joint->quat()->value(node->columns[column]);
  skeleton->update_global_matrices();
}

inline GmVec me_ik_joint_position(SkSkeleton* skeleton, const std::string& joint) {
  skeleton->update_global_matrices();
  return skeleton->search_joint(joint)->gmat().get_translation();
}

inline bool me_ik_finite(const GmQuat& q) {
  return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

inline void me_ik_expect_quat_near(const GmQuat& a, const GmQuat& b, float eps = 1e-5f) {
  // q and -q are the same rotation.
  const float s = (a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z) < 0 ? -1.0f : 1.0f;
  EXPECT_NEAR(a.w, s * b.w, eps);
  EXPECT_NEAR(a.x, s * b.x, eps);
  EXPECT_NEAR(a.y, s * b.y, eps);
  EXPECT_NEAR(a.z, s * b.z, eps);
}

inline void me_ik_expect_vec_near(const GmVec& a, const GmVec& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// A scenario over its own skeleton, from the joint named root down, with constant constraints
// that it owns.
struct MeIKTestRig {
  explicit MeIKTestRig(const std::vector<MeIKTestJoint>& joints, const std::string& root = "root")
      : skeleton(me_ik_skeleton(joints)) {
    skeleton->ref();
    scenario.buildIKTreeFromJointRoot(skeleton->search_joint(root));
    scenario.setPositionConstraints(&positions);
    scenario.setRotationConstraints(&rotations);
  }
  ~MeIKTestRig() { skeleton->unref(); }
  MeIKTestRig(const MeIKTestRig&) = delete;
  MeIKTestRig& operator=(const MeIKTestRig&) = delete;

  EffectorConstantConstraint* add(MeCtIKConstraintMap& map, const std::string& effector,
                                  const std::string& root, const GmVec& target = GmVec()) {
    owned.emplace_back(new EffectorConstantConstraint);
    EffectorConstantConstraint* c = owned.back().get();
    c->effectorName = effector;
    c->rootName = root;
    c->targetPosition = target;
    map[effector] = c;
    return c;
  }
  // Where the skeleton puts the joint once it carries the solver's column 3.
  GmVec solved(const std::string& joint) {
    me_ik_pose_skeleton(scenario, skeleton, MeCtIKTreeNode::ColumnWorking);
    return me_ik_joint_position(skeleton, joint);
  }
  GmQuat& column(const std::string& node, int column = MeCtIKTreeNode::ColumnWorking) {
    return scenario.findNode(node)->columns[column];
  }

  SkSkeleton* skeleton;
  MeCtIKTreeScenario scenario;
  MeCtIKConstraintMap positions, rotations;
  std::vector<std::unique_ptr<EffectorConstantConstraint>> owned;
};
