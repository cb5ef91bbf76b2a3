#include "skeleton/sk_joint_quat.h"

#include "gm/gm_vec.h"

SkJointQuat::SkJointQuat(SkJoint* joint) : _joint(joint) {}

SkJointQuat::~SkJointQuat() { delete[] _prepost; }

void SkJointQuat::params_to_quat(GmQuat& /*q*/) const {}

void SkJointQuat::bring_params_uptodate() {
  if (_params_uptodate) return;
  raw_to_params();
  _params_uptodate = true;
  // Limits may have moved the rotation the parameters now describe.
  changed();
}

GmQuat SkJointQuat::ownValue() const {
  GmQuat r = _raw;
  if (_params_uptodate) params_to_quat(r);
  return r;
}

void SkJointQuat::recompute_value() {
  const GmQuat r = ownValue();
  if (_plain)
    _value = r;
  else if (_prepost)
    _value = _base * _prepost[0] * r * _prepost[1];
  else
    _value = _base * r;
  _recompute = false;
}

namespace {

bool is_identity(const GmQuat& q) { return q.w == 1.0f && q.x == 0.0f && q.y == 0.0f && q.z == 0.0f; }

}  // namespace

void SkJointQuat::update_plain() {
  _plain = is_identity(_base) && (!_prepost || (is_identity(_prepost[0]) && is_identity(_prepost[1])));
}

void SkJointQuat::prerot(const GmQuat& q) {
  if (!_prepost) _prepost = new GmQuat[2];
  _prepost[0] = q;
  update_plain();
  changed();
}

void SkJointQuat::postrot(const GmQuat& q) {
  if (!_prepost) _prepost = new GmQuat[2];
  _prepost[1] = q;
  update_plain();
  changed();
}

GmQuat SkJointQuat::prerot() const { return _prepost ? _prepost[0] : GmQuat(); }

GmQuat SkJointQuat::postrot() const { return _prepost ? _prepost[1] : GmQuat(); }

void SkJointQuat::base(const GmQuat& q) {
  _base = q;
  update_plain();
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
  update_plain();
  changed();
}
