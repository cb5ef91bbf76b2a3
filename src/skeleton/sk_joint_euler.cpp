/*
 * Keeps a joint's rotation as three angles beside the quaternion of its base part. One switch on
 * the type builds the quaternion from the angles, another picks the order for extracting them
 * again, so the two must agree. Reads and edits of the angles first refresh stale ones from the
 * quaternion.
 */
#include "skeleton/sk_joint_euler.h"

#include <cmath>

#include "gm/gm_euler.h"
#include "gm/gm_mat.h"
#include "gm/gm_vec.h"

namespace {

// The toolkit's order code of each Euler type, for the rotation matrix of a row vector.
int order_code(unsigned char type) {
  switch (type) {
    case SkJointEuler::TypeXYZ:
      return 123;
    case SkJointEuler::TypeZY:
      return 321;
    default:
      // The digits run against the quaternion product in params_to_quat: 213 pairs with z * x * y.
      return 213;
  }
}

}  // namespace

SkJointEuler::SkJointEuler(SkJoint* joint) : SkJointQuat(joint, SkJoint::TypeEuler) {
  // All angles 0 describe the identity the part starts with.
  _params_uptodate = true;
}

void SkJointEuler::params_to_quat(GmQuat& q) const {
  const float x = SkVecLimits::value(0);
  const float y = SkVecLimits::value(1);
  const float z = SkVecLimits::value(2);
  switch (_type) {
    case TypeXYZ:
      q = GmQuat(GmVec(0, 0, 1), z) * GmQuat(GmVec(0, 1, 0), y) * GmQuat(GmVec(1, 0, 0), x);
      break;
    case TypeZY: {
      const float cy = std::cos(y * 0.5f), sy = std::sin(y * 0.5f);
      const float cz = std::cos(z * 0.5f), sz = std::sin(z * 0.5f);
      // The product y * z written out; x is ignored.
      q.set(cy * cz, sy * sz, cz * sy, cy * sz);
      break;
    }
    default: {
      const float cx = std::cos(x * 0.5f), sx = std::sin(x * 0.5f);
      const float cy = std::cos(y * 0.5f), sy = std::sin(y * 0.5f);
      const float cz = std::cos(z * 0.5f), sz = std::sin(z * 0.5f);
      q.set(cz * cx * cy - sz * sx * sy, cz * cy * sx - sz * cx * sy, sz * cy * sx + cz * cx * sy,
            cz * sx * sy + sz * cx * cy);
      break;
    }
  }
}

void SkJointEuler::raw_to_params() {
  GmMat m;
  rawValue().get_mat(m);
  float a[3];
  gm_euler_angles(order_code(_type), m, a[0], a[1], a[2]);
  // Two angles cannot hold a turn about x, so that part is dropped.
  if (_type == TypeZY) a[0] = 0;
  for (int axis = 0; axis < 3; axis++) setValue(axis, a[axis]);
}

bool SkJointEuler::value(int axis, float angle) {
  // Taken before the refresh, which would hide that the angles were stale.
  const bool was_current = _params_uptodate;
  bring_params_uptodate();
  if (!setValue(axis, angle) && was_current) return false;
  changed();
  return true;
}

float SkJointEuler::angle(int axis) {
  bring_params_uptodate();
  return SkVecLimits::value(axis);
}

void SkJointEuler::type(unsigned char t) {
  if (t == _type) return;
  // Must precede the new type, since raw_to_params extracts by the current one.
  bring_params_uptodate();
  _type = t;
  if (t == TypeZY) {
    setValue(0, 0);
    limits(0, true);
    setLimits(0, 0, 0);
  }
  changed();
}
