#pragma once

#include "avatera_export.h"
#include "skeleton/sk_joint_quat.h"

// A ball joint: a swing (rotation vector in the x-y plane) limited by an ellipse, then a twist
// about z with its own range.
class AVATERA_API SkJointSwingTwist : public SkJointQuat {
 public:
  explicit SkJointSwingTwist(SkJoint* joint);

  void params_to_quat(GmQuat& q) const;

  // Projected onto the limit ellipse when outside it.
  void swing(float x, float y);
  // Half-axes in radians, each clamped to [0.00001, pi].
  void swing_limits(float ex, float ey);
  // Clamped to the twist limits when they are active.
  void twist(float t);
  // Limits given in the wrong order are swapped.
  void twist_limits(float lower, float upper);

  float swingx();
  float swingy();
  float twist();
  float ellipsex() const { return _ex; }
  float ellipsey() const { return _ey; }
  float twist_lower() const { return _twist_lower; }
  float twist_upper() const { return _twist_upper; }
  bool twist_limited() const { return _twist_limited; }
  void twist_limited(bool b) { _twist_limited = b; }
  bool twist_frozen() const { return _twist_limited && _twist_lower == _twist_upper; }
  // t brought into [twist_lower, twist_upper].
  float clamp_twist(float t) const;

  // False (with swing (pi, pi) and twist 0) for a rotation whose w and z are both about 0.
  static bool quat_to_swing_twist(const GmQuat& q, float& sx, float& sy, float& twist);

 protected:
  friend class SkJointQuat;
  void raw_to_params();

 private:
  float _sx = 0, _sy = 0;
  float _ex, _ey;
  float _twist = 0;
  float _twist_lower = 0, _twist_upper = 0;
  bool _twist_limited = true;
};
