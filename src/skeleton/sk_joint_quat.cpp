/*
 * Holds a joint's rotation as a raw quaternion or as a derived part's parameters, and multiplies
 * in the optional base, pre- and post-rotations when the value is next read. Setters store their
 * input and mark the result stale through changed(). A direct quaternion invalidates the
 * parameters; bring_params_uptodate() derives them again on demand, and from then on they decide
 * the value instead of the raw quaternion.
 */
#include "skeleton/sk_joint_quat.h"

#include <cstring>

#include "gm/gm_vec.h"
#include "skeleton/sk_joint_euler.h"
#include "skeleton/sk_joint_swing_twist.h"

struct SkJointQuat::Turns {
  GmQuat base;
  GmQuat pre;
  GmQuat post;
  bool prepost = false;  // a pre- or post-rotation was given
};

SkJointQuat::SkJointQuat(SkJoint* joint) : SkJointQuat(joint, SkJoint::TypeQuat) {}

SkJointQuat::SkJointQuat(SkJoint* joint, unsigned char kind)
    : _joint(joint), _kind(kind) {}

SkJointQuat::~SkJointQuat() { delete _turns; }

SkJointQuat::Turns& SkJointQuat::turns() {
  if (!_turns) _turns = new Turns;
  return *_turns;
}

// Picks the conversion by the kind byte and an unchecked cast, so the byte must match the type
// really constructed. The plain kind leaves q as it came, which lets ownValue() pass the raw
// rotation through.
void SkJointQuat::params_to_quat(GmQuat& q) const {
  switch (_kind) {
    case SkJoint::TypeEuler:
      static_cast<const SkJointEuler*>(this)->SkJointEuler::params_to_quat(q);
      break;
    case SkJoint::TypeSwingTwist:
      static_cast<const SkJointSwingTwist*>(this)->SkJointSwingTwist::params_to_quat(q);
      break;
    default:
      break;
  }
}

void SkJointQuat::raw_to_params() {
  switch (_kind) {
    case SkJoint::TypeEuler:
      static_cast<SkJointEuler*>(this)->SkJointEuler::raw_to_params();
      break;
    case SkJoint::TypeSwingTwist:
      static_cast<SkJointSwingTwist*>(this)->SkJointSwingTwist::raw_to_params();
      break;
    default:
      break;
  }
}

void SkJointQuat::bring_params_uptodate() {
  if (_params_uptodate) return;
  raw_to_params();
  _params_uptodate = true;
  // Limits may have moved the rotation the parameters now describe.
  changed();
}

GmQuat SkJointQuat::ownValue() const {
  GmQuat r = rawValue();
  if (_params_uptodate) params_to_quat(r);
  return r;
}

void SkJointQuat::recompute_value() {
  const GmQuat r = ownValue();
  // The value is about to differ from the raw value it stood for.
  if (_raw_is_value) {
    // Save the direct rotation before _value is overwritten. Otherwise rawValue() would return the
    // composed result and a later recompute would apply the base twice: a 30 degree base over a 10
    // degree turn about the same axis would give 40, then 70.
    _raw = _value;
    _raw_is_value = false;
  }
  if (_plain)
    _value = r;
  else if (_turns->prepost)
    _value = _turns->base * _turns->pre * r * _turns->post;
  else
    _value = _turns->base * r;
  _recompute = false;
}

namespace {

bool is_identity(const GmQuat& q) { return q.w == 1.0f && q.x == 0.0f && q.y == 0.0f && q.z == 0.0f; }

}  // namespace

void SkJointQuat::update_plain() {
  // Without a turns block the part is plain, which is why recompute_value() can use _turns
  // unchecked once _plain is false.
  _plain = !_turns || (is_identity(_turns->base) &&
                       (!_turns->prepost || (is_identity(_turns->pre) && is_identity(_turns->post))));
}

void SkJointQuat::prerot(const GmQuat& q) {
  Turns& t = turns();
  t.prepost = true;
  t.pre = q;
  update_plain();
  changed();
}

void SkJointQuat::postrot(const GmQuat& q) {
  Turns& t = turns();
  t.prepost = true;
  t.post = q;
  update_plain();
  changed();
}

GmQuat SkJointQuat::prerot() const { return has_prepost() ? _turns->pre : GmQuat(); }

GmQuat SkJointQuat::postrot() const { return has_prepost() ? _turns->post : GmQuat(); }

bool SkJointQuat::has_prepost() const { return _turns && _turns->prepost; }

const GmQuat& SkJointQuat::base() const {
  static const GmQuat identity;
  return _turns ? _turns->base : identity;
}

void SkJointQuat::base(const GmQuat& q) {
  // The identity, bit for bit, is what a part without turns answers: nothing to store.
  static const GmQuat identity;
  if (_turns || std::memcmp(&q, &identity, sizeof(GmQuat)) != 0) turns().base = q;
  update_plain();
  changed();
}

void SkJointQuat::align(int mode, const GmVec& v) {
  if (!_joint || _joint->num_children() == 0) return;
  Turns& t = turns();
  t.prepost = true;
  GmQuat& pre = t.pre;
  GmQuat& post = t.post;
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
      // Post takes the inverse of the correction pre took. With pre, post and the part's own
      // rotation at identity, the product is r times its inverse, so the rest value stays put.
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
