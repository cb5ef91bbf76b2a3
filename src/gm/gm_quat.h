#pragma once

#include <cmath>

#include "avatera_export.h"
#include "gm/gm_vec.h"

class GmInput;
class GmMat;
class GmOutput;

// Rotation quaternion (w, x, y, z), contiguous, w the scalar part. A rotation by theta about
// the unit axis u is (cos theta/2, u sin theta/2). The product p * q rotates by q first. Only
// normalize, slerp and set from a matrix produce unit results; nothing normalises implicitly.
class AVATERA_API GmQuat {
 public:
  float w, x, y, z;

  // The identity rotation.
  static const GmQuat null;

  constexpr GmQuat() : w(1), x(0), y(0), z(0) {}
  constexpr GmQuat(float qw, float qx, float qy, float qz) : w(qw), x(qx), y(qy), z(qz) {}
  explicit GmQuat(const float* q) : w(q[0]), x(q[1]), y(q[2]), z(q[3]) {}
  GmQuat(const GmVec& axis, float angle) { set(axis, angle); }
  // From a rotation vector: angle |v| about v / |v|.
  explicit GmQuat(const GmVec& v) { set(v); }
  GmQuat(const GmVec& a, const GmVec& b) { set(a, b); }
  explicit GmQuat(const GmMat& m) { set(m); }

  void set(float qw, float qx, float qy, float qz) { w = qw; x = qx; y = qy; z = qz; }
  void set(const float* q) { w = q[0]; x = q[1]; y = q[2]; z = q[3]; }
  // Writes w, x, y, z into q[0..3], the order set reads.
  void get(float* q) const { q[0] = w; q[1] = x; q[2] = y; q[3] = z; }
  // No sign normalisation: angles beyond pi give a negative w.
  void set(const GmVec& axis, float angle);
  void set(const GmVec& v);
  void set(float vx, float vy, float vz) { set(GmVec(vx, vy, vz)); }
  // Rotation taking the direction of a to that of b.
  void set(const GmVec& a, const GmVec& b);
  // From the upper 3x3 block of a rotation matrix; the result is unit with w >= 0.
  void set(const GmMat& m);

  float getData(int i) const;
  void setData(int i, float value);

  // Unit rotation axis; GmVec::i for the identity.
  GmVec axis() const;
  float angle() const;
  void get(GmVec& axis, float& angle) const;
  GmVec axisAngle() const;
  // (pitch about x, heading about y, roll about z) in degrees.
  GmVec getEuler() const;

  // Conjugate; does not normalise.
  GmQuat inverse() const { return GmQuat(w, -x, -y, -z); }
  void invert() { x = -x; y = -y; z = -z; }
  // Unit length with w >= 0; a zero quaternion is left unchanged.
  // Inline: poses and solvers normalise several times a joint and frame.
  void normalize() {
    const float n = norm();
    if (n == 0.0f) return;
    scale(1.0f / n);
    if (w < 0.0f) scale(-1.0f);
  }

  GmMat& get_mat(GmMat& m) const;
  // Inline: joint matrices are rebuilt from it every frame.
  void get_rot_mat(float& a00, float& a01, float& a02, float& a10, float& a11, float& a12,
                   float& a20, float& a21, float& a22) const {
    const float xx = x * x, yy = y * y, zz = z * z;
    const float xy = x * y, xz = x * z, yz = y * z;
    const float wx = w * x, wy = w * y, wz = w * z;
    a00 = 1.0f - 2.0f * (yy + zz);
    a01 = 2.0f * (xy + wz);
    a02 = 2.0f * (xz - wy);
    a10 = 2.0f * (xy - wz);
    a11 = 1.0f - 2.0f * (xx + zz);
    a12 = 2.0f * (yz + wx);
    a20 = 2.0f * (xz + wy);
    a21 = 2.0f * (yz - wx);
    a22 = 1.0f - 2.0f * (xx + yy);
  }

 private:
  friend GmQuat slerp(GmQuat& p, const GmQuat& q, float t);

  float norm2() const { return w * w + x * x + y * y + z * z; }
  float norm() const { return std::sqrt(norm2()); }
  void scale(float s) { w *= s; x *= s; y *= s; z *= s; }
  GmQuat scaled(float s) const { return GmQuat(w * s, x * s, y * s, z * s); }
  GmQuat divided(float s) const { return GmQuat(w / s, x / s, y / s, z / s); }
  GmQuat plus(const GmQuat& q) const { return GmQuat(w + q.w, x + q.x, y + q.y, z + q.z); }
  float dot4(const GmQuat& q) const { return w * q.w + x * q.x + y * q.y + z * q.z; }
};

// Hamilton product: the result rotates by q first, then by p.
inline GmQuat operator*(const GmQuat& p, const GmQuat& q) {
  return GmQuat(p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z,
                p.w * q.x + q.w * p.x + p.y * q.z - p.z * q.y,
                p.w * q.y + q.w * p.y + p.z * q.x - p.x * q.z,
                p.w * q.z + q.w * p.z + p.x * q.y - p.y * q.x);
}

// v rotated by q: the vector part of q (0, v) q*. The full product, so a non-unit q scales by
// its squared length as the algebra says.
inline GmVec operator*(const GmVec& v, const GmQuat& q) {
  const GmVec u(q.x, q.y, q.z);
  const float tw = -dot(u, v);
  const GmVec tv = v * q.w + cross(u, v);
  return tv * q.w - u * tw - cross(tv, u);
}

// Spherical interpolation, t = 0 giving p and t = 1 giving q, along the shorter arc. When the
// two lie in opposite hemispheres p is negated in place (the same rotation). The result is
// normalised with w >= 0.
AVATERA_API GmQuat slerp(GmQuat& p, const GmQuat& q, float t);

// Text form: axis x y z ang degrees.
AVATERA_API GmOutput& operator<<(GmOutput& out, const GmQuat& q);
AVATERA_API GmInput& operator>>(GmInput& in, GmQuat& q);
