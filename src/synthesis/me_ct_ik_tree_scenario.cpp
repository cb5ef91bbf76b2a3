#include "synthesis/me_ct_ik_tree_scenario.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_pose_math.h"
#include "skeleton/sk_skeleton.h"

namespace {

bool valid_column(int column) { return column >= 0 && column < MeCtIKTreeNode::kColumns; }

}  // namespace

MeCtIKTreeScenario::~MeCtIKTreeScenario() { clearNodes(); }

void MeCtIKTreeScenario::clearNodes() {
  for (MeCtIKTreeNode* node : _nodes) delete node;
  _nodes.clear();
  _validNodes.clear();
  _root = nullptr;
  _validHold = 0;
  // What solvers kept of a hold names the old nodes.
  _held = false;
}

void MeCtIKTreeScenario::buildIKTreeFromJointRoot(SkJoint* root,
                                                  const std::vector<std::string>& stopNames) {
  clearNodes();
  if (!root) return;
  auto* node = new MeCtIKTreeNode;
  node->nodeIndex = 0;
  node->name = root->name();
  node->joint = root;
  _nodes.push_back(node);
  _root = node;
  addChildren(node, stopNames);
}

void MeCtIKTreeScenario::addChildren(MeCtIKTreeNode* parent,
                                     const std::vector<std::string>& stopNames) {
  MeCtIKTreeNode* previous = nullptr;
  for (SkJoint* joint : parent->joint->children()) {
    auto* node = new MeCtIKTreeNode;
    node->nodeIndex = int(_nodes.size());
    node->level = parent->level + 1;
    node->name = joint->name();
    node->joint = joint;
    node->parent = parent;
    if (previous)
      previous->sibling = node;
    else
      parent->child = node;
    previous = node;
    _nodes.push_back(node);
    // The head and eyes below the skull base are left to their own controllers.
    const bool stop = node->name == "skullbase" ||
                      std::find(stopNames.begin(), stopNames.end(), node->name) != stopNames.end();
    if (!stop) addChildren(node, stopNames);
  }
}

MeCtIKTreeNode* MeCtIKTreeScenario::findNode(const std::string& jointName) const {
  for (MeCtIKTreeNode* node : _nodes)
    if (node->name == jointName) return node;
  return nullptr;
}

int MeCtIKTreeScenario::findNodeIndex(const std::string& jointName) const {
  const MeCtIKTreeNode* node = findNode(jointName);
  return node ? node->nodeIndex : -1;
}

void MeCtIKTreeScenario::collectChain(const EffectorConstraint& constraint) {
  const MeCtIKTreeNode* effector = findNode(constraint.effectorName);
  if (!effector || effector->name == constraint.rootName) return;
  for (MeCtIKTreeNode* n = effector->parent; n && n->parent; n = n->parent) {
    if (n->active && n->validIndex < 0) {
      n->validIndex = int(_validNodes.size());
      _validNodes.push_back(n);
    }
    if (n->name == constraint.rootName) break;
  }
}

void MeCtIKTreeScenario::updateValidNodes() {
  // Held, the chains cannot have changed since they were collected for the same maps.
  if (_held && _validHold == _holdId && _validPositions == _positionConstraints &&
      _validRotations == _rotationConstraints)
    return;
  if (_held) {
    _validHold = _holdId;
    _validPositions = _positionConstraints;
    _validRotations = _rotationConstraints;
  }
  for (MeCtIKTreeNode* node : _nodes) node->validIndex = -1;
  _validNodes.clear();
  for (const MeCtIKConstraintMap* map : {_positionConstraints, _rotationConstraints}) {
    if (!map) continue;
    for (const auto& entry : *map)
      if (entry.second) collectChain(*entry.second);
  }
}

namespace {

bool sameQuat(const GmQuat& a, const GmQuat& b) {
  return a.w == b.w && a.x == b.x && a.y == b.y && a.z == b.z;
}

}  // namespace

namespace {

// Hold ids are unique across scenarios, so that a solver's cache cannot mistake another
// scenario's hold for the one it was filled in.
std::atomic<unsigned long long> g_lastHoldId{0};

}  // namespace

void MeCtIKTreeScenario::holdJoints() {
  _held = true;
  _holdId = ++g_lastHoldId;
  for (MeCtIKTreeNode* node : _nodes) {
    const SkJointQuat* part = node->joint ? node->joint->quat() : nullptr;
    const GmQuat base = part ? part->base() : GmQuat();
    const GmQuat prerot = part ? part->prerot() : GmQuat();
    node->heldFixed = base * prerot;
    node->heldOffset = node->joint ? node->joint->offset() : GmVec();
    // A joint changed since the node's last computation: held walks compare only the
    // column, the offset and the parent, so the node is marked for computing.
    if (!sameQuat(base, node->poseBase) || !sameQuat(prerot, node->posePrerot)) {
      node->poseBase = base;
      node->posePrerot = prerot;
      node->poseStamp = 0;
    }
  }
}

void MeCtIKTreeScenario::releaseJoints() { _held = false; }

template <bool Held>
inline __attribute__((always_inline)) void MeCtIKTreeScenario::updateNodeGlobalMat(
    MeCtIKTreeNode* node, int column) {
  const GmQuat& own = node->columns[column];
  const SkJointQuat* part = !Held && node->joint ? node->joint->quat() : nullptr;
  const GmQuat base = part ? part->base() : GmQuat();
  const GmQuat prerot = part ? part->prerot() : GmQuat();
  GmVec offset = Held ? node->heldOffset : node->joint ? node->joint->offset() : GmVec();
  if (node == _root) offset += _rootPosition;
  const unsigned long long parentStamp = node->parent ? node->parent->poseStamp : _rootStamp;
  // The same inputs give the same matrix: only what moved is recomputed, and a node that did
  // not move costs a few comparisons, not its rotation's products.
  const bool same = node->poseStamp != 0 && node->poseParentStamp == parentStamp &&
                    node->poseOffset == offset && sameQuat(own, node->poseColumn) &&
                    (Held || (sameQuat(base, node->poseBase) && sameQuat(prerot, node->posePrerot)));
  if (same) return;
  // The fixed rotation (base times pre-rotation, as MeCtIKTreeNode::fixedRotation) in front of
  // the column's.
  const GmQuat rotation = (Held ? node->heldFixed : base * prerot) * own;
  // The local matrix is affine: the pose pass's row arithmetic gives the general product's
  // floats with a quarter fewer operations.
  using namespace sk_pose_math;
  Row local[4];
  rotation_rows(rotation, local);
  local[3] = make_row(offset.x, offset.y, offset.z, 1.0f);
  mult_affine(node->gmat.e, local, (node->parent ? node->parent->gmat : _rootMatrix).e);
  node->poseColumn = own;
  if (!Held) {
    node->poseBase = base;
    node->posePrerot = prerot;
  }
  node->poseOffset = offset;
  node->poseParentStamp = parentStamp;
  node->poseStamp = ++_poseStamp;
}

template <bool Held>
void MeCtIKTreeScenario::updateGlobalMatFrom(MeCtIKTreeNode* node, int column) {
  // Siblings by iteration, children by recursion: each node needs only its parent's matrix.
  for (; node; node = node->sibling) {
    updateNodeGlobalMat<Held>(node, column);
    updateGlobalMatFrom<Held>(node->child, column);
  }
}

void MeCtIKTreeScenario::updateGlobalMat(MeCtIKTreeNode* node, int column) {
  if (!valid_column(column)) column = MeCtIKTreeNode::ColumnSpare;
  if (_held)
    updateGlobalMatFrom<true>(node, column);
  else
    updateGlobalMatFrom<false>(node, column);
}

void MeCtIKTreeScenario::updateSubtreeGlobalMat(MeCtIKTreeNode* node, int column) {
  if (!node) return;
  if (!valid_column(column)) column = MeCtIKTreeNode::ColumnSpare;
  if (_held) {
    updateNodeGlobalMat<true>(node, column);
    updateGlobalMatFrom<true>(node->child, column);
  } else {
    updateNodeGlobalMat<false>(node, column);
    updateGlobalMatFrom<false>(node->child, column);
  }
}

void MeCtIKTreeScenario::updateGlobalMat(const std::vector<MeCtIKTreeNode*>& nodes, int column) {
  if (!valid_column(column)) column = MeCtIKTreeNode::ColumnSpare;
  if (_held)
    for (MeCtIKTreeNode* node : nodes) updateNodeGlobalMat<true>(node, column);
  else
    for (MeCtIKTreeNode* node : nodes) updateNodeGlobalMat<false>(node, column);
}

bool MeCtIKTreeScenario::setTreeNodeQuat(const std::vector<GmQuat>& rotations, int column) {
  if (!valid_column(column) || rotations.size() < _nodes.size()) return false;
  for (size_t i = 0; i < _nodes.size(); i++) _nodes[i]->columns[column] = rotations[i];
  return true;
}

void MeCtIKTreeScenario::setTreeNodeQuat(SkSkeleton* skeleton, int column) {
  if (!skeleton || !valid_column(column)) return;
  for (MeCtIKTreeNode* node : _nodes) {
    SkJoint* joint = skeleton->search_joint(node->name);
    if (joint) node->columns[column] = joint->quat()->ownValue();
  }
}

void MeCtIKTreeScenario::getTreeNodeQuat(std::vector<GmQuat>& rotations) const {
  rotations.resize(_nodes.size());
  for (size_t i = 0; i < _nodes.size(); i++)
    rotations[i] = _nodes[i]->columns[MeCtIKTreeNode::ColumnWorking];
}

bool MeCtIKTreeScenario::applyIncrements(const std::vector<double>& increments, bool validOnly) {
  const std::vector<MeCtIKTreeNode*>& list = validOnly ? _validNodes : _nodes;
  if (increments.size() != 3 * list.size()) return false;
  // The rotations are floats: a value beyond their range has no conversion. One pass without
  // early exits; NaN fails the comparison as infinities do.
  bool convertible = true;
  for (double v : increments) convertible &= std::fabs(v) <= double(std::numeric_limits<float>::max());
  if (!convertible) return false;
  for (size_t i = 0; i < list.size(); i++) {
    const GmVec v(static_cast<float>(increments[3 * i]), static_cast<float>(increments[3 * i + 1]),
                  static_cast<float>(increments[3 * i + 2]));
    GmQuat& q = list[i]->columns[MeCtIKTreeNode::ColumnWorking];
    // No turn leaves the rotation as it is, so that the node's matrices stay current.
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) continue;
    q = GmQuat(v) * q;
    q.normalize();
  }
  return true;
}
