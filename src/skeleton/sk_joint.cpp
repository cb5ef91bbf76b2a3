#include "skeleton/sk_joint.h"

#include <algorithm>
#include <new>

#include "gm/gm_model.h"
#include "gm/gm_quat.h"
#include "skeleton/sk_joint_euler.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_joint_swing_twist.h"
#include "skeleton/sk_pose_math.h"
#include "skeleton/sk_skeleton.h"

namespace {

// A plain quaternion part is made in room, the others on the heap.
SkJointQuat* new_rotation_part(SkJoint* joint, SkJoint::RotType type, void* room) {
  switch (type) {
    case SkJoint::TypeSwingTwist:
      return new SkJointSwingTwist(joint);
    case SkJoint::TypeEuler:
      return new SkJointEuler(joint);
    default:
      return new (room) SkJointQuat(joint);
  }
}

SkJoint::RotType valid_rot_type(int type) {
  return (type == SkJoint::TypeSwingTwist || type == SkJoint::TypeEuler) ? SkJoint::RotType(type)
                                                                          : SkJoint::TypeQuat;
}

using sk_pose_math::Row;

// The rows of a joint's local matrix e, rebuilding what is stale: the rotation rows only when
// the rotation part changed, the translation row always.
inline void local_rows(float* e, bool& uptodate, SkJointQuat& rotation, const GmVec& offset,
                       const SkJointPos& pos, Row* rows) {
  using namespace sk_pose_math;
  if (uptodate) {
    for (int i = 0; i < 4; i++) rows[i] = load_row(e + 4 * i);
    return;
  }
  uptodate = true;
  if (rotation.lmat_uptodate()) {
    for (int i = 0; i < 3; i++) rows[i] = load_row(e + 4 * i);
  } else {
    rotation.lmat_uptodate(true);
    rotation_rows(rotation.value(), rows);
    // A quaternion too far from unit length to give a first row is taken as no rotation.
    if (zero3(rows[0])) {
      rows[0] = make_row(1, 0, 0, 0);
      rows[1] = make_row(0, 1, 0, 0);
      rows[2] = make_row(0, 0, 1, 0);
    }
    for (int i = 0; i < 3; i++) store_row(e + 4 * i, rows[i]);
  }
  rows[3] = make_row(offset.x + pos.value(0), offset.y + pos.value(1), offset.z + pos.value(2), 1.0f);
  store_row(e + 12, rows[3]);
}

// The global matrix g from the local rows and the parent's global matrix (none for a root).
inline void global_from_local(float* g, const Row* local, const GmMat* parent) {
  if (parent) {
    sk_pose_math::mult_affine(g, local, parent->e);
  } else {
    for (int i = 0; i < 4; i++) sk_pose_math::store_row(g + 4 * i, local[i]);
  }
}

}  // namespace

SkJoint::SkJoint() : _pos(this) { _quat = new_rotation_part(this, _rtype, _rotation_room); }

SkJoint::SkJoint(SkSkeleton* skeleton, SkJoint* parent, RotType type, int index)
    : _pose(skeleton ? &skeleton->pose_order() : nullptr),
      _rtype(valid_rot_type(type)),
      _pos(this),
      _parent(parent),
      _skeleton(skeleton),
      _index(index) {
  _quat = new_rotation_part(this, _rtype, _rotation_room);
  if (_pose) _pose->topology_changed();
  if (parent) parent->add_child(this);
}

SkJoint::~SkJoint() {
  if (_visgeo) _visgeo->unref();
  if (_colgeo) _colgeo->unref();
  destroy_rotation_part();
}

void SkJoint::destroy_rotation_part() {
  static_assert(sizeof(SkJointQuat) <= kRotationRoom && alignof(SkJointQuat) <= alignof(SkJoint),
                "a plain quaternion part fits inside its joint");
  if (rotation_inside())
    _quat->~SkJointQuat();
  else
    delete _quat;
  _quat = nullptr;
}

void SkJoint::rot_type(int type) {
  const RotType t = valid_rot_type(type);
  if (t == _rtype) return;
  destroy_rotation_part();
  _rtype = t;
  set_lmat_changed();
  _quat = new_rotation_part(this, t, _rotation_room);
}

void SkJoint::offset(const GmVec& v) {
  if (v == _offset) return;
  _offset = v;
  set_lmat_changed();
}

void SkJoint::end_offset(const GmVec& v) {
  if (v == _end_offset) return;
  _end_offset = v;
  set_lmat_changed();
}

SkJointEuler* SkJoint::euler() const {
  return _rtype == TypeEuler ? static_cast<SkJointEuler*>(_quat) : nullptr;
}

SkJointSwingTwist* SkJoint::st() const {
  return _rtype == TypeSwingTwist ? static_cast<SkJointSwingTwist*>(_quat) : nullptr;
}

void SkJoint::set_parent(SkJoint* p) {
  _parent = p;
  if (_pose) _pose->topology_changed();
}

void SkJoint::add_child(SkJoint* j) {
  _children.push_back(j);
  if (_pose) _pose->topology_changed();
}

void SkJoint::skeleton(SkSkeleton* s) {
  if (s == _skeleton) return;
  if (_pose) _pose->topology_changed();
  _skeleton = s;
  _pose = s ? &s->pose_order() : nullptr;
  _pose_place = -1;
  if (_pose) _pose->topology_changed();
}

void SkJoint::visgeo(GmModel* m) {
  if (m) m->ref();
  if (_visgeo) _visgeo->unref();
  _visgeo = m;
}

void SkJoint::colgeo(GmModel* m) {
  if (m) m->ref();
  if (_colgeo) _colgeo->unref();
  _colgeo = m;
}

void SkJoint::update_lmat() {
  if (_lmat_uptodate) return;
  Row rows[4];
  local_rows(_lmat.e, _lmat_uptodate, *_quat, _offset, _pos, rows);
}

void SkJoint::update_gmat_from_parent() {
  Row rows[4];
  local_rows(_lmat.e, _lmat_uptodate, *_quat, _offset, _pos, rows);
  global_from_local(_gmat.e, rows, _parent ? &_parent->_gmat : nullptr);
}

void SkJoint::update_pose(const SkPoseOrder::Entry* first, const SkPoseOrder::Entry* last) {
  for (const SkPoseOrder::Entry* entry = first; entry != last; ++entry) {
    SkJoint* j = entry->joint;
    Row rows[4];
    local_rows(j->_lmat.e, j->_lmat_uptodate, *j->_quat, j->_offset, j->_pos, rows);
    global_from_local(j->_gmat.e, rows, entry->parent);
  }
}

void SkJoint::update_gmat() {
  update_gmat_from_parent();
  for (SkJoint* c : _children) c->update_gmat();
}

void SkJoint::update_gmat(const std::vector<SkJoint*>& stop) {
  update_gmat_from_parent();
  if (std::find(stop.begin(), stop.end(), this) != stop.end()) return;
  for (SkJoint* c : _children) c->update_gmat(stop);
}

void SkJoint::update_gmat_up(SkJoint* ancestor) {
  // Parents first, by recursion rather than a list of the chain: IK targets refresh their
  // chain every frame and must not allocate.
  if (_parent && _parent != ancestor) _parent->update_gmat_up(ancestor);
  update_gmat_from_parent();
}

const GmMat& SkJoint::gmatZero() const {
  if (_skeleton) _skeleton->ensure_zero_pose();
  return _gmatZero;
}

void SkJoint::gmatZero(const GmMat& m) {
  if (_skeleton) _skeleton->ensure_zero_pose();
  _gmatZero = m;
}

GmVec SkJoint::localGlobalAxis(int i) const {
  const GmMat& zero = gmatZero();
  return GmVec(zero[i], zero[4 + i], zero[8 + i]);
}

void SkJoint::recursive_children(std::vector<SkJoint*>& list, SkJoint* joint) {
  list.push_back(joint);
  for (SkJoint* c : joint->_children) recursive_children(list, c);
}

void SkJoint::reset_position() {
  for (int axis = 0; axis < 3; axis++)
    if (!_pos.frozen(axis)) _pos.value(axis, 0);
}

void SkJoint::reset_rotation() {
  if (!_quat->active()) return;
  switch (_rtype) {
    case TypeSwingTwist: {
      SkJointSwingTwist* s = st();
      s->swing(0, 0);
      if (!s->twist_frozen()) s->twist(0);
      break;
    }
    case TypeEuler: {
      SkJointEuler* e = euler();
      for (int axis = 0; axis < 3; axis++)
        if (!e->frozen(axis)) e->value(axis, 0);
      break;
    }
    default:
      _quat->value(GmQuat());
      break;
  }
}

const std::string& SkJoint::alt_name(int i) const {
  static const std::string none;
  return _alt_names ? (*_alt_names)[size_t(i)] : none;
}

void SkJoint::alt_name(int i, const std::string& n) {
  if (!_alt_names) {
    if (n.empty()) return;
    _alt_names = std::make_unique<std::array<std::string, 3>>();
  }
  (*_alt_names)[size_t(i)] = n;
}
