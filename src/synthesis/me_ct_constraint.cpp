#include "synthesis/me_ct_constraint.h"

#include <cmath>

#include "controllers/me_controller_type_names.h"
#include "controllers/me_frame_data.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "gm/kcom_log.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

namespace {

// The step the first evaluation after a start advances fades by.
const float kRestartStep = 0.001f;
// The projector of the null-space pass is damped by this share of the step's damping.
const double kProjectorDampingFactor = 0.01;

// Damping for a character of this height: 14 (0.02 h)^2, which scales with the squared
// lengths in J J^T. A height that is not positive or finite keeps the solver's default.
double damping_for_height(float height, double fallback) {
  if (!std::isfinite(height) || height <= 0.0f) return fallback;
  const double unit = 0.02 * double(height);
  return 14.0 * unit * unit;
}

}  // namespace

MeCtConstraint::MeCtConstraint(SkSkeleton* skeleton) : _skeleton(skeleton) {
  if (_skeleton) _skeleton->ref();
  _damping = _solver.damping();
}

MeCtConstraint::~MeCtConstraint() {
  for (auto& entry : _rotationConstraints) delete entry.second;
  for (auto& entry : _positionConstraints) delete entry.second;
  if (_skeleton) _skeleton->unref();
}

const std::string& MeCtConstraint::controller_type() const { return MeTypeNames::Constraint(); }

bool MeCtConstraint::init(AvmPawn* pawn, const std::string& rootJointName) {
  if (!_skeleton) {
    LOG("ERROR: MeCtConstraint::init: no skeleton");
    return false;
  }
  SkJoint* root = _skeleton->search_joint(rootJointName);
  if (!root && _skeleton->root() && _skeleton->root()->num_children() > 0)
    root = _skeleton->root()->child(0);
  if (!root) {
    LOG("ERROR: MeCtConstraint::init: skeleton '%s' has no joint '%s' and its root has no child",
        _skeleton->getName().c_str(), rootJointName.c_str());
    return false;
  }
  _rootJoint = root;
  _scenario.buildIKTreeFromJointRoot(root);
  // Only quaternion joints have the channel this controller writes. A swing-twist or Euler
  // joint keeps its own rotation: the solve holds it as it is instead of turning it in a model
  // that nothing would ever write back.
  for (MeCtIKTreeNode* node : _scenario.nodes())
    node->active = node->joint && node->joint->rot_type() == SkJoint::TypeQuat;
  _scenario.setRotationConstraints(&_rotationConstraints);
  _scenario.setPositionConstraints(&_positionConstraints);

  SkChannelArray& own = channels();
  own.init();
  for (const MeCtIKTreeNode* node : _scenario.nodes()) own.add(node->name, SkChannel::Quat);
  own.rebuild_search_map();
  _nodeChannels.clear();
  for (const MeCtIKTreeNode* node : _scenario.nodes())
    _nodeChannels.push_back(own.search(node->name, SkChannel::Quat));

  if (!std::isfinite(_characterHeight) || _characterHeight <= 0.0f)
    LOG("WARNING: MeCtConstraint::init: character height %g is not positive; the IK damping "
        "stays %g",
        double(_characterHeight), _solver.damping());
  _damping = damping_for_height(_characterHeight, _solver.damping());
  _firstEvaluation = true;
  MeController::init(pawn);
  return true;
}

bool MeCtConstraint::addEffectorJointPair(const std::string& rootName, SkJoint* targetJoint,
                                          const std::string& effectorName,
                                          const GmVec& positionOffset,
                                          const GmQuat& rotationOffset, int type) {
  if (!_scenario.findNode(effectorName)) {
    LOG("MeCtConstraint::addEffectorJointPair ERR: joint '%s' is not in the IK tree",
        effectorName.c_str());
    return false;
  }
  const std::string& chainRoot = _scenario.findNode(rootName) ? rootName : _scenario.root()->name;
  MeCtIKConstraintMap& map = type == Rotation ? _rotationConstraints : _positionConstraints;
  EffectorConstraint*& slot = map[effectorName];
  auto* constraint = dynamic_cast<EffectorJointConstraint*>(slot);
  if (!constraint) {
    // An entry of another kind, put in through the scenario's map, gives way.
    delete slot;
    constraint = new EffectorJointConstraint;
    constraint->effectorName = effectorName;
    slot = constraint;
  }
  constraint->rootName = chainRoot;
  constraint->targetJoint = targetJoint;
  constraint->positionOffset = positionOffset;
  constraint->rotationOffset = rotationOffset;
  return true;
}

int MeCtConstraint::bufferIndex(MeFrameData& frame, size_t node, int* contextChannel) const {
  const int own = _nodeChannels[node];
  if (own < 0 || own >= remap_table().size()) return -1;
  const int ctx = getContextChannel(own);
  const int b = frame.buffer_index(ctx);
  if (b < 0 || b + 4 > frame.buffer().size()) return -1;
  *contextChannel = ctx;
  return b;
}

GmQuat MeCtConstraint::readRotation(MeFrameData& frame, size_t node) const {
  const MeCtIKTreeNode* treeNode = _scenario.nodes()[node];
  // A joint of another rotation type turns by channels of its own, which the skeleton applied
  // last frame.
  if (!treeNode->active && treeNode->joint) {
    const GmQuat q = treeNode->joint->quat()->value();
    if (std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z))
      return q;
    return GmQuat();
  }
  int ctx = -1;
  const int b = bufferIndex(frame, node, &ctx);
  if (b < 0) return GmQuat();
  const float* v = &frame.buffer()[b];
  const GmQuat q(v);
  // Nothing upstream may turn this controller's output into NaN.
  if (!std::isfinite(q.w) || !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) ||
      q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z == 0.0f)
    return GmQuat();
  return q;
}

void MeCtConstraint::recordTargets() {
  for (const auto& entry : _rotationConstraints)
    if (MeCtIKTreeNode* node = _scenario.findNode(entry.first))
      node->targetRotation = entry.second->getRotTarget();
  for (const auto& entry : _positionConstraints)
    if (MeCtIKTreeNode* node = _scenario.findNode(entry.first))
      node->targetPosition = entry.second->getPosTarget();
}

void MeCtConstraint::placeTree() {
  // The skeleton holds the pose of the previous frame: the frame the tree hangs in comes from
  // there, as do the joint targets.
  _skeleton->update_global_matrices();
  if (SkJoint* parent = _rootJoint->parent()) {
    parent->update_gmat_up();
    _scenario.setRootMatrix(parent->gmat());
  } else {
    _scenario.setRootMatrix(GmMat::id);
  }
  const SkJointPos* p = _rootJoint->pos();
  _scenario.setRootPosition(GmVec(p->value(0), p->value(1), p->value(2)));
}

bool MeCtConstraint::controller_evaluate(double time, MeFrameData& frame) {
  if (!_scenario.root()) return true;
  const std::vector<MeCtIKTreeNode*>& nodes = _scenario.nodes();
  if (_firstEvaluation) {
    for (size_t i = 0; i < nodes.size(); i++) {
      const GmQuat q = readRotation(frame, i);
      nodes[i]->columns[MeCtIKTreeNode::ColumnSolverStart] = q;
      nodes[i]->columns[MeCtIKTreeNode::ColumnInitial] = q;
      nodes[i]->columns[MeCtIKTreeNode::ColumnWorking] = q;
    }
  }
  // Without a previous evaluation there is no step to measure either.
  _timeStep = _restart || _firstEvaluation ? kRestartStep : float(time - _previousTime);
  _restart = false;
  _firstEvaluation = false;
  _previousTime = time;

  for (size_t i = 0; i < nodes.size(); i++) {
    MeCtIKTreeNode& node = *nodes[i];
    node.columns[MeCtIKTreeNode::ColumnReference] = readRotation(frame, i);
    // The solve moves the chain around the joints it cannot turn as they stand now.
    if (!node.active) {
      node.columns[MeCtIKTreeNode::ColumnWorking] = node.columns[MeCtIKTreeNode::ColumnReference];
      node.columns[MeCtIKTreeNode::ColumnSolverStart] = node.columns[MeCtIKTreeNode::ColumnReference];
    }
  }
  recordTargets();
  placeTree();

  if (_fadeMode == FadeIn) _useIKConstraint = true;
  if (updateFading(_timeStep)) {
    _useIKConstraint = false;
    return true;
  }
  if (!_useIKConstraint) return true;

  _solver.setDamping(_damping);
  _solver.setProjectorDampingFactor(kProjectorDampingFactor);
  _solver.update(_scenario);

  for (size_t i = 0; i < nodes.size(); i++) {
    MeCtIKTreeNode& node = *nodes[i];
    node.columns[MeCtIKTreeNode::ColumnSolverStart] = node.columns[MeCtIKTreeNode::ColumnWorking];
    if (!node.active) continue;
    int ctx = -1;
    const int b = bufferIndex(frame, i, &ctx);
    if (b < 0) continue;
    GmQuat incoming = node.columns[MeCtIKTreeNode::ColumnReference];
    GmQuat solved = node.columns[MeCtIKTreeNode::ColumnWorking];
    incoming.normalize();
    solved.normalize();
    const GmQuat out = slerp(incoming, solved, _blendWeight);
    float* v = &frame.buffer()[b];
    v[0] = out.w;
    v[1] = out.x;
    v[2] = out.y;
    v[3] = out.z;
    frame.channel_updated(ctx);
  }
  return true;
}
