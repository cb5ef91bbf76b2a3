#pragma once

#include "avatera_export.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_vec_limits.h"

// Three Euler angles (radians) with per-axis limits. A new part has all axes frozen at 0.
class AVATERA_API SkJointEuler : public SkJointQuat, public SkVecLimits {
 public:
  // Euler types: the order in which the axis rotations apply to a vector.
  enum EulerType : unsigned char { TypeXYZ = 0, TypeYXZ = 1, TypeZY = 2 };

  explicit SkJointEuler(SkJoint* joint);

  void params_to_quat(GmQuat& q) const;

  using SkJointQuat::value;
  using SkVecLimits::value;
  // Clamped to the axis limits; false when nothing changed.
  bool value(int axis, float angle);
  // The angle, derived from a direct rotation first when one was given.
  float angle(int axis);

  unsigned char type() const { return _type; }
  // ZY freezes the x angle at 0.
  void type(unsigned char t);

 protected:
  friend class SkJointQuat;
  void raw_to_params();

 private:
  unsigned char _type = TypeYXZ;
};
