#include "skeleton/sk_joint.h"

#include <algorithm>

#include "gm/gm_model.h"
#include "gm/gm_quat.h"
#include "skeleton/sk_joint_euler.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_joint_swing_twist.h"
#include "skeleton/sk_skeleton.h"

namespace {

SkJointQuat* new_rotation_part(SkJoint* joint, SkJoint::RotType type) {
  switch (type) {
    case SkJoint::TypeSwingTwist:
      return new SkJointSwingTwist(joint);
    case SkJoint::TypeEuler:
      return new SkJointEuler(joint);
    default:
      return new SkJointQuat(joint);
  }
}

SkJoint::RotType valid_rot_type(int type) {
  return (type == SkJoint::TypeSwingTwist || type == SkJoint::TypeEuler) ? SkJoint::RotType(type)
                                                                          : SkJoint::TypeQuat;
}

// r = a * b for matrices whose last column is (0, 0, 0, 1), as local and global joint matrices
// always are: each row of r is a sum of b's rows weighted by a's row, which vectorises, and the
// zero entries of a's last column are skipped.
inline void mult_affine(float* __restrict r, const float* __restrict a, const float* __restrict b) {
  for (int i = 0; i < 4; i++) {
    const float a0 = a[4 * i], a1 = a[4 * i + 1], a2 = a[4 * i + 2];
    const float w = i == 3 ? 1.0f : 0.0f;
    for (int j = 0; j < 4; j++) r[4 * i + j] = a0 * b[j] + a1 * b[4 + j] + a2 * b[8 + j] + w * b[12 + j];
  }
}

}  // namespace

SkJoint::SkJoint() : _pos(this) { _quat = new_rotation_part(this, _rtype); }

SkJoint::SkJoint(SkSkeleton* skeleton, SkJoint* parent, RotType type, int index)
    : _parent(parent), _index(index), _skeleton(skeleton), _rtype(valid_rot_type(type)), _pos(this) {
  _quat = new_rotation_part(this, _rtype);
  if (parent) parent->_children.push_back(this);
}

SkJoint::~SkJoint() {
  if (_visgeo) _visgeo->unref();
  if (_colgeo) _colgeo->unref();
  delete _quat;
}

void SkJoint::rot_type(int type) {
  const RotType t = valid_rot_type(type);
  if (t == _rtype) return;
  delete _quat;
  _quat = nullptr;
  _rtype = t;
  set_lmat_changed();
  _quat = new_rotation_part(this, t);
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

void SkJoint::set_lmat_changed() {
  _lmat_uptodate = false;
  if (_skeleton) _skeleton->invalidate_global_matrices();
}

void SkJoint::update_lmat() {
  if (_lmat_uptodate) return;
  _lmat_uptodate = true;
  if (!_quat->lmat_uptodate()) {
    _quat->lmat_uptodate(true);
    _quat->value().get_mat(_lmat);
    if (_lmat[0] == 0 && _lmat[1] == 0 && _lmat[2] == 0) _lmat.identity();
  }
  _lmat[12] = _offset.x + _pos.value(0);
  _lmat[13] = _offset.y + _pos.value(1);
  _lmat[14] = _offset.z + _pos.value(2);
}

void SkJoint::update_gmat_from_parent() {
  update_lmat();
  if (_parent)
    mult_affine(_gmat.e, _lmat.e, _parent->_gmat.e);
  else
    _gmat = _lmat;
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

GmVec SkJoint::localGlobalAxis(int i) const { return GmVec(_gmatZero[i], _gmatZero[4 + i], _gmatZero[8 + i]); }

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
