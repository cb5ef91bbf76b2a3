#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_mat.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "synthesis/me_ct_ik_effector_constraint.h"
#include "synthesis/me_ct_ik_tree_node.h"

class SkJoint;
class SkSkeleton;

// The one shape of every IK problem: a tree of nodes copied from a skeleton subtree, the
// position and rotation constraints on its effectors, and the matrix that places the tree in
// the world. Solvers read and write only the nodes; the skeleton is never written.
class AVATERA_API MeCtIKTreeScenario {
 public:
  MeCtIKTreeScenario() = default;
  MeCtIKTreeScenario(const MeCtIKTreeScenario&) = delete;
  MeCtIKTreeScenario& operator=(const MeCtIKTreeScenario&) = delete;
  ~MeCtIKTreeScenario();

  // Replaces the tree by one node per joint below root, depth first in the joints' child
  // order. A child named "skullbase" or one of stopNames gets its node but no descendants.
  // A null root leaves an empty tree.
  void buildIKTreeFromJointRoot(SkJoint* root, const std::vector<std::string>& stopNames = {});
  // The valid nodes: for each position, then each rotation constraint, the active ancestors of
  // its effector from the parent up to and including the node named by its root name, never
  // the tree root, each node once. Constraints whose effector has no node add nothing.
  void updateValidNodes();
  // Global matrices from node down through its subtree and the subtrees of its later siblings,
  // with the rotations of the given column (4 for a column outside 0 to 4). A node whose
  // rotation, offset and parent matrix are those of its last computation keeps its matrix.
  void updateGlobalMat(MeCtIKTreeNode* node, int column);
  // The same for node and its subtree only: what a turn of node alone changes.
  void updateSubtreeGlobalMat(MeCtIKTreeNode* node, int column);
  // The same for the listed nodes only, in their order, which puts each node after its parent
  // (or the node is the tree root): what one chain's matrices need.
  void updateGlobalMat(const std::vector<MeCtIKTreeNode*>& nodes, int column);

  // A solve of several rounds holds the joints: from holdJoints to releaseJoints the scenario
  // takes everything but the nodes' columns, the root matrix and the root position as fixed:
  // the joints' base, pre-rotation and offset, the nodes' names, links and active flags, and
  // the entries of the constraint maps set on it. The joints are then read once, by
  // holdJoints, instead of at every node of every walk, and the valid nodes are collected
  // once per pair of maps. A caller that changes any of these must release first; holding
  // again reads the joints anew. Building or clearing the tree ends a hold.
  void holdJoints();
  void releaseJoints();
  bool jointsHeld() const { return _held; }
  // Names the current hold; a new hold never reuses it, in any scenario. Solvers keep what
  // they found by name for as long as it is the same.
  unsigned long long holdId() const { return _held ? _holdId : 0; }
  // The node's fixed rotation (MeCtIKTreeNode::fixedRotation), as held while held.
  GmQuat fixedRotation(const MeCtIKTreeNode& node) const {
    return _held ? node.heldFixed : node.fixedRotation();
  }

  // Index of the first node of exactly this name, or -1.
  int findNodeIndex(const std::string& jointName) const;
  MeCtIKTreeNode* findNode(const std::string& jointName) const;

  // One rotation per node in node order into the column; false (nothing copied) for a column
  // outside 0 to 4 or fewer rotations than nodes.
  bool setTreeNodeQuat(const std::vector<GmQuat>& rotations, int column);
  // Each node's column receives the rotation of the skeleton's joint of its name (without the
  // joint's fixed rotations); nodes whose joint the skeleton lacks keep theirs.
  void setTreeNodeQuat(SkSkeleton* skeleton, int column);
  // Column 3 of every node, in node order.
  void getTreeNodeQuat(std::vector<GmQuat>& rotations) const;
  // Three values per node of the valid list (or of all nodes), each triple a rotation vector
  // that is applied in front of the node's column 3: column 3 = normalize(increment x column 3);
  // a zero triple leaves the node's column 3 as it is.
  // False, changing nothing, when the length is not three per node or a value is not finite.
  bool applyIncrements(const std::vector<double>& increments, bool validOnly);
  void clearNodes();

  const std::vector<MeCtIKTreeNode*>& nodes() const { return _nodes; }
  const std::vector<MeCtIKTreeNode*>& validNodes() const { return _validNodes; }
  MeCtIKTreeNode* root() const { return _root; }

  // Added to the tree root's joint offset: the root joint's own translation.
  const GmVec& rootPosition() const { return _rootPosition; }
  void setRootPosition(const GmVec& p) { _rootPosition = p; }
  // Global matrix of the frame the tree root hangs in.
  const GmMat& rootMatrix() const { return _rootMatrix; }
  void setRootMatrix(const GmMat& m) {
    _rootMatrix = m;
    _rootStamp = ++_poseStamp;
  }
  // The maps are the caller's; a null map counts as empty.
  MeCtIKConstraintMap* rotationConstraints() const { return _rotationConstraints; }
  MeCtIKConstraintMap* positionConstraints() const { return _positionConstraints; }
  void setRotationConstraints(MeCtIKConstraintMap* map) { _rotationConstraints = map; }
  void setPositionConstraints(MeCtIKConstraintMap* map) { _positionConstraints = map; }

 private:
  // One node's matrix from its parent's, when its inputs changed; column is valid. Held, the
  // joint's inputs are the node's held ones.
  template <bool Held>
  void updateNodeGlobalMat(MeCtIKTreeNode* node, int column);
  template <bool Held>
  void updateGlobalMatFrom(MeCtIKTreeNode* node, int column);
  void addChildren(MeCtIKTreeNode* parent, const std::vector<std::string>& stopNames);
  void collectChain(const EffectorConstraint& constraint);

  std::vector<MeCtIKTreeNode*> _nodes;  // owned
  std::vector<MeCtIKTreeNode*> _validNodes;
  MeCtIKTreeNode* _root = nullptr;
  GmVec _rootPosition;
  MeCtIKConstraintMap* _rotationConstraints = nullptr;
  MeCtIKConstraintMap* _positionConstraints = nullptr;
  GmMat _rootMatrix;
  // Counts the computations of node matrices (and root matrix changes): a stamp names one.
  unsigned long long _poseStamp = 1;
  unsigned long long _rootStamp = 1;
  bool _held = false;
  unsigned long long _holdId = 0;
  // The maps the valid nodes were last collected for in this hold (_validHold).
  const MeCtIKConstraintMap* _validPositions = nullptr;
  const MeCtIKConstraintMap* _validRotations = nullptr;
  unsigned long long _validHold = 0;
};
