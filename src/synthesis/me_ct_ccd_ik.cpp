#include "synthesis/me_ct_ccd_ik.h"

#include <cmath>

#include "gm/gm_mat.h"
#include "gm/gm_quat.h"
#include "gm/kcom_log.h"
#include "synthesis/me_ct_ik_effector_constraint.h"
#include "synthesis/me_ct_ik_tree_node.h"
#include "synthesis/me_ct_ik_tree_scenario.h"

namespace {

// Closer than this to the target direction counts as there (an angle of about 0.001 radian).
const float kAlignedCosine = 0.9999995f;

// Any unit vector perpendicular to a unit vector.
GmVec perpendicular(const GmVec& a) {
  const float ax = std::fabs(a.x), ay = std::fabs(a.y), az = std::fabs(a.z);
  const GmVec other = ax <= ay && ax <= az ? GmVec(1, 0, 0) : (ay <= az ? GmVec(0, 1, 0) : GmVec(0, 0, 1));
  return normalize(cross(a, other));
}

}  // namespace

void MeCtCCDIK::turn(MeCtIKTreeScenario& scenario, const Chain& chain, MeCtIKTreeNode& node) {
  // Work in the frame the node's own rotation turns in: its parent's frame without the joint's
  // fixed rotation.
  // A singular parent frame leaves the identity in place rather than garbage.
  GmMat parentInverse, fixedInverse(GmMat::NotInitialized);
  (node.parent ? node.parent->gmat : scenario.rootMatrix()).inverse(parentInverse);
  scenario.fixedRotation(node).inverse().get_mat(fixedInverse);
  const GmMat frame = parentInverse * fixedInverse;

  const GmVec joint = node.gmat.get_translation() * frame;
  GmVec a = chain.effector->gmat.get_translation() * frame - joint;
  GmVec b = chain.target * frame - joint;
  // An effector or target on the joint gives no direction to turn toward.
  const float tiny = 1e-12f;
  if (a.norm2() < tiny || b.norm2() < tiny) return;
  a.normalize();
  b.normalize();
  float d = dot(a, b);
  if (!std::isfinite(d) || d >= kAlignedCosine) return;
  if (d < -1.0f) d = -1.0f;
  GmVec axis = cross(b, a);
  // Exactly opposite: every perpendicular axis turns a onto b; pick one.
  if (axis.norm2() < tiny) axis = perpendicular(a);
  const float angle = -std::acos(d);
  GmMat rotation(GmMat::NotInitialized);
  rotation.rot(axis, std::sin(angle), std::cos(angle));
  GmQuat& q = node.columns[MeCtIKTreeNode::ColumnWorking];
  q = GmQuat(rotation) * q;
  // Its siblings hang from the same, unchanged parent.
  scenario.updateSubtreeGlobalMat(&node, MeCtIKTreeNode::ColumnWorking);
}

bool MeCtCCDIK::update(MeCtIKTreeScenario& scenario) {
  MeCtIKTreeNode* root = scenario.root();
  if (!root) {
    LOG("ERROR: MeCtCCDIK::update: the IK scenario has no tree");
    return false;
  }
  // Shallow effectors first; equal depths keep the map's (name) order. Insertion sorting is
  // stable and, unlike std::stable_sort, needs no buffer.
  _chains.clear();
  if (const MeCtIKConstraintMap* positions = scenario.positionConstraints()) {
    for (const auto& entry : *positions) {
      EffectorConstraint* constraint = entry.second;
      MeCtIKTreeNode* effector = constraint ? scenario.findNode(constraint->effectorName) : nullptr;
      if (!effector) continue;
      MeCtIKTreeNode* stop = scenario.findNode(constraint->rootName);
      Chain chain{effector->level, effector, stop ? stop : root, constraint->getPosTarget()};
      size_t i = _chains.size();
      _chains.push_back(chain);
      for (; i > 0 && _chains[i - 1].level > chain.level; i--) _chains[i] = _chains[i - 1];
      _chains[i] = chain;
    }
  }

  // Each turn brings its own subtree up to date, so the matrices stay current from here on.
  scenario.updateGlobalMat(root, MeCtIKTreeNode::ColumnWorking);
  if (_chains.empty()) return true;
  for (int sweep = 0; sweep < kSweeps; sweep++) {
    for (MeCtIKTreeNode* node : scenario.nodes()) node->visited = false;
    for (const Chain& chain : _chains) {
      // A joint shared by several chains turns for the first of them in a sweep. The tree
      // root is never turned, also when the stop node is not an ancestor of the effector.
      for (MeCtIKTreeNode* n = chain.effector->parent; n && n != chain.stop && n != root;
           n = n->parent) {
        if (n->visited || !n->active) continue;
        turn(scenario, chain, *n);
        n->visited = true;
      }
    }
  }
  return true;
}
