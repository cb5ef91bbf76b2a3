#include "skeleton/sk_pose_order.h"

#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"

void SkPoseOrder::rebuild(SkJoint* root) {
  _entries.clear();
  _walk.clear();
  _walk.push_back(root);
  // The order of a recursive walk, node first and children in their order, as the joints'
  // own update_gmat visits them.
  while (!_walk.empty()) {
    SkJoint* j = _walk.back();
    _walk.pop_back();
    const int place = int(_entries.size());
    SkJointQuat* rotation = j->_quat;
    rotation->_pose_parent = j->_parent ? &j->_parent->_gmat : nullptr;
    // A joint listed twice keeps its first place, so a change recomputes both.
    const bool listed = lists(rotation->_pose_place, rotation);
    _entries.push_back({rotation});
    if (rotation->_pose == this && !listed) rotation->_pose_place = place;
    for (auto c = j->_children.rbegin(); c != j->_children.rend(); ++c) _walk.push_back(*c);
  }
  // Sized to the tree: the list is read every frame and lives as long as the skeleton.
  _entries.shrink_to_fit();
  _order_stale = false;
}

void SkPoseOrder::update(SkJoint* root) {
  if (_order_stale) rebuild(root);
  const int count = int(_entries.size());
  if (_first_stale < count) SkJoint::update_pose(_entries.data() + _first_stale, _entries.data() + count);
  _first_stale = kNone;
}
