#include "skeleton/sk_joint_quat.h"

#include "gm/gm_vec.h"
#include "skeleton/sk_joint.h"

SkJointQuat::SkJointQuat(SkJoint* joint) : _joint(joint) {}

SkJointQuat::~SkJointQuat() { delete[] _prepost; }

void SkJointQuat::params_to_quat(GmQuat& /*q*/) const {}

void SkJointQuat::changed() {
  _lmat_uptodate = false;
  _recompute = true;
  if (_joint) _joint->set_lmat_changed();
}

void SkJointQuat::bring_params_uptodate() {
  if (_params_uptodate) return;
  raw_to_params();
  _params_uptodate = true;
  // Limits may have moved the rotation the parameters now describe.
  changed();
}

void SkJointQuat::value(const GmQuat& q) {
  if (!_active) return;
  _value = q;
  _raw = q;
  // Euler and swing-twist parameters are derived from this rotation when next read, so a
  // direct rotation drives every kind of part.
  _params_uptodate = false;
  changed();
}

GmQuat SkJointQuat::ownValue() const {
  GmQuat r = _raw;
  if (_params_uptodate) params_to_quat(r);
  return r;
}

const GmQuat& SkJointQuat::value() {
  if (!_recompute) return _value;
  const GmQuat r = ownValue();
  if (_prepost)
    _value = _base * _prepost[0] * r * _prepost[1];
  else
    _value = _base * r;
  _recompute = false;
  return _value;
}

void SkJointQuat::prerot(const GmQuat& q) {
  if (!_prepost) _prepost = new GmQuat[2];
  _prepost[0] = q;
  changed();
}

void SkJointQuat::postrot(const GmQuat& q) {
  if (!_prepost) _prepost = new GmQuat[2];
  _prepost[1] = q;
  changed();
}

GmQuat SkJointQuat::prerot() const { return _prepost ? _prepost[0] : GmQuat(); }

GmQuat SkJointQuat::postrot() const { return _prepost ? _prepost[1] : GmQuat(); }

void SkJointQuat::base(const GmQuat& q) {
  _base = q;
  changed();
}

void SkJointQuat::align(int mode, const GmVec& v) {
  if (!_joint || _joint->num_children() == 0) return;
  if (!_prepost) _prepost = new GmQuat[2];
  GmQuat& pre = _prepost[0];
  GmQuat& post = _prepost[1];
  const GmVec& bone_in = _joint->offset();
  const GmVec& bone_out = _joint->child(0)->offset();
  auto align_pre = [&]() {
    const GmQuat r(v * pre, bone_in);
    pre = r * pre;
    return r;
  };
  auto align_post = [&]() {
    const GmQuat r(v, bone_out * post);
    post = r.inverse() * post;
    return r;
  };
  switch (mode) {
    case 0:
      align_pre();
      break;
    case 1:
      align_post();
      break;
    case 2:
      align_pre();
      align_post();
      break;
    case 3: {
      const GmQuat r = align_pre();
      post = r.inverse() * post;
      break;
    }
    default: {
      const GmQuat r = align_post();
      pre = r * pre;
      break;
    }
  }
  changed();
}
