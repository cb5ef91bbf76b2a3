/*
 * Converts between a quaternion and a swing plus twist, and keeps both within their limits.
 * Setters and getters first bring the parameters up to date, so a pending direct rotation is
 * decomposed and limited before it is read or edited. Edits that alter a parameter end in
 * changed(), which defers rebuilding the quaternion to the next read.
 */
#include "skeleton/sk_joint_swing_twist.h"

#include <cmath>

#include "gm/gm.h"
#include "gm/gm_vec.h"
#include "skeleton/sk_joint.h"

// The zero parameters count as current from the start, so nothing is derived from the raw value.
// The twist range starts as 0 to 0 and active, which holds the twist at 0.
SkJointSwingTwist::SkJointSwingTwist(SkJoint* joint) : SkJointQuat(joint, SkJoint::TypeSwingTwist), _ex(GM_PIF), _ey(GM_PIF) {
  _params_uptodate = true;
  changed();
}

void SkJointSwingTwist::params_to_quat(GmQuat& q) const {
  q.set(GmVec(_sx, _sy, 0));
  if (_twist != 0) q = q * GmQuat(GmVec(0, 0, 1), _twist);
}

void SkJointSwingTwist::raw_to_params() {
  float sx, sy, t;
  quat_to_swing_twist(rawValue(), sx, sy, t);
  if (gm_in_ellipse(sx, sy, _ex, _ey) > 0) gm_get_closest_on_ellipse(_ex, _ey, sx, sy);
  if (_twist_limited) t = clamp_twist(t);
  _sx = sx;
  _sy = sy;
  _twist = t;
}

void SkJointSwingTwist::swing(float x, float y) {
  // Must come before the store: a refresh still pending would later overwrite the new swing with
  // the one from the direct rotation.
  bring_params_uptodate();
  if (x == _sx && y == _sy) return;
  if (gm_in_ellipse(x, y, _ex, _ey) > 0) gm_get_closest_on_ellipse(_ex, _ey, x, y);
  _sx = x;
  _sy = y;
  changed();
}

void SkJointSwingTwist::swing_limits(float ex, float ey) {
  const float lo = 0.00001f;
  ex = ex < lo ? lo : (ex > GM_PIF ? GM_PIF : ex);
  ey = ey < lo ? lo : (ey > GM_PIF ? GM_PIF : ey);
  if (ex == _ex && ey == _ey) return;
  bring_params_uptodate();
  _ex = ex;
  _ey = ey;
  // Re-project the stored swing onto the new ellipse.
  float x = _sx, y = _sy;
  if (gm_in_ellipse(x, y, _ex, _ey) > 0) {
    gm_get_closest_on_ellipse(_ex, _ey, x, y);
    _sx = x;
    _sy = y;
  }
  changed();
}

void SkJointSwingTwist::twist(float t) {
  bring_params_uptodate();
  if (t == _twist) return;
  if (_twist_limited) t = clamp_twist(t);
  _twist = t;
  changed();
}

void SkJointSwingTwist::twist_limits(float lower, float upper) {
  bring_params_uptodate();
  // A range given the wrong way round is taken as meant.
  if (upper < lower) {
    const float t = lower;
    lower = upper;
    upper = t;
  }
  _twist_lower = lower;
  _twist_upper = upper;
  // A twist of 1.0 given limits (0.5, -0.5) meets the range -0.5 to 0.5 and becomes 0.5. A twist
  // already inside returns early and marks nothing stale.
  twist(clamp_twist(_twist));
}

float SkJointSwingTwist::clamp_twist(float t) const {
  if (t < _twist_lower) return _twist_lower;
  if (t > _twist_upper) return _twist_upper;
  return t;
}

float SkJointSwingTwist::swingx() {
  bring_params_uptodate();
  return _sx;
}

float SkJointSwingTwist::swingy() {
  bring_params_uptodate();
  return _sy;
}

float SkJointSwingTwist::twist() {
  bring_params_uptodate();
  return _twist;
}

bool SkJointSwingTwist::quat_to_swing_twist(const GmQuat& quat, float& sx, float& sy, float& twist) {
  double w = quat.w, x = quat.x, y = quat.y, z = quat.z;
  if (z > -1e-6 && z < 1e-6 && w > -1e-6 && w < 1e-6) {
    sx = GM_PIF;
    sy = GM_PIF;
    twist = 0;
    return false;
  }
  // q and -q are the same rotation; taking w >= 0 keeps the twist within -pi to pi.
  if (w < 0) {
    w = -w;
    x = -x;
    y = -y;
    z = -z;
  }
  const double t = 2.0 * std::atan2(z, w);
  const double a = std::atan2(std::sqrt(x * x + y * y), std::sqrt(z * z + w * w));
  // sin(a)/a tends to 1, so small swings avoid 0/0. For 90 degrees about x, w = x = 0.7071, a =
  // 0.7854 and k = 0.9003, giving sx = 1.5708.
  const double k = (a > -1e-6 && a < 1e-6) ? 1.0 : std::sin(a) / a;
  const double h = t / 2.0;
  sx = float((2.0 / k) * (x * std::cos(h) - y * std::sin(h)));
  sy = float((2.0 / k) * (x * std::sin(h) + y * std::cos(h)));
  twist = float(t);
  return true;
}
