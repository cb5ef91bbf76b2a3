#pragma once

#include <cmath>
#include <cstddef>

#include "avatera_export.h"
#include "gm/gm_vec2.h"

class GmInput;
class GmOutput;

// Three floats x, y, z, contiguous: positions, offsets, directions, axes and Euler triples.
// Rotations are right-handed and follow the row-vector convention of GmMat: rotx(a) on a
// vector equals multiplying it by GmMat::rotx(a).
class AVATERA_API GmVec {
 public:
  float x, y, z;

  static const GmVec null;
  static const GmVec one;
  static const GmVec minusone;
  // i, j and k are stored one after the other: nine floats from &GmVec::i are the identity rows.
  static const GmVec& i;
  static const GmVec& j;
  static const GmVec& k;

  constexpr GmVec() : x(0), y(0), z(0) {}
  constexpr GmVec(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}
  explicit GmVec(const float* v) : x(v[0]), y(v[1]), z(v[2]) {}
  explicit GmVec(const double* v) : x(float(v[0])), y(float(v[1])), z(float(v[2])) {}
  explicit GmVec(const int* v) : x(float(v[0])), y(float(v[1])), z(float(v[2])) {}
  GmVec(const GmVec2& v) : x(v.x), y(v.y), z(0) {}

  void set(float vx, float vy, float vz) { x = vx; y = vy; z = vz; }
  void set(const float* v) { x = v[0]; y = v[1]; z = v[2]; }
  void set(const double* v) { x = float(v[0]); y = float(v[1]); z = float(v[2]); }
  void set(const int* v) { x = float(v[0]); y = float(v[1]); z = float(v[2]); }
  void set(const GmVec2& v) { x = v.x; y = v.y; z = 0; }
  GmVec& operator=(const float* v) { set(v); return *this; }
  GmVec& operator=(const double* v) { set(v); return *this; }
  GmVec& operator=(const int* v) { set(v); return *this; }
  GmVec& operator=(const GmVec2& v) { set(v); return *this; }

  void get(float* v) const { v[0] = x; v[1] = y; v[2] = z; }
  float& operator[](std::ptrdiff_t i) { return (&x)[i]; }
  const float& operator[](std::ptrdiff_t i) const { return (&x)[i]; }
  float getData(int i) const { return (&x)[i]; }
  void setData(int i, float value) { (&x)[i] = value; }
  operator float*() { return &x; }
  operator const float*() const { return &x; }

  GmVec& operator+=(const GmVec& v) { x += v.x; y += v.y; z += v.z; return *this; }
  GmVec& operator-=(const GmVec& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
  GmVec& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  GmVec& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
  GmVec operator-() const { return GmVec(-x, -y, -z); }

  float norm2() const { return x * x + y * y + z * z; }
  float norm() const {
    const float n2 = norm2();
    return n2 == 0.0f ? 0.0f : std::sqrt(n2);
  }
  float len() const { return norm(); }
  float norm_max() const;
  bool iszero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }
  bool nextzero(float eps) const { return norm2() <= eps * eps; }

  // Divides by the length; a zero vector stays unchanged.
  void normalize() {
    const float n = norm();
    if (n == 0.0f) return;
    x /= n;
    y /= n;
    z /= n;
  }
  // Scales to length l and returns the previous length; a zero vector stays zero.
  float len(float l) {
    const float n = norm();
    if (n == 0.0f) return 0.0f;
    const float f = l / n;
    x *= f;
    y *= f;
    z *= f;
    return n;
  }
  void abs();

  // Stores a x b into this vector.
  void cross(const GmVec& a, const GmVec& b);

  GmVec ortho2d() const { return GmVec(-y, x, 0); }

  void rotx(float angle);
  void roty(float angle);
  void rotY(float angle) { roty(angle); }
  void rotz(float angle);
  void rotx(float s, float c) {
    const float ny = c * y - s * z;
    z = s * y + c * z;
    y = ny;
  }
  void roty(float s, float c) {
    const float nx = c * x + s * z;
    z = c * z - s * x;
    x = nx;
  }
  void rotz(float s, float c) {
    const float nx = c * x - s * y;
    y = s * x + c * y;
    x = nx;
  }

  // Same value as the free angle(a, b); kept as a member for callers written against it.
  float vecAngle(const GmVec& a, const GmVec& b) const;
  // Heading of v about the y axis: pi/2 - atan2(v.z, v.x); 0 for a vertical or zero v.
  float vecYaw(const GmVec& v) const;
};

inline GmVec operator+(const GmVec& a, const GmVec& b) { return GmVec(a.x + b.x, a.y + b.y, a.z + b.z); }
inline GmVec operator-(const GmVec& a, const GmVec& b) { return GmVec(a.x - b.x, a.y - b.y, a.z - b.z); }
inline GmVec operator*(const GmVec& v, float s) { return GmVec(v.x * s, v.y * s, v.z * s); }
inline GmVec operator*(float s, const GmVec& v) { return GmVec(v.x * s, v.y * s, v.z * s); }
inline GmVec operator/(const GmVec& v, float s) { return GmVec(v.x / s, v.y / s, v.z / s); }
inline bool operator==(const GmVec& a, const GmVec& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool operator!=(const GmVec& a, const GmVec& b) { return !(a == b); }

inline float dot(const GmVec& a, const GmVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline GmVec cross(const GmVec& a, const GmVec& b) {
  return GmVec(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float dist2(const GmVec& a, const GmVec& b) { return (a - b).norm2(); }
inline float dist(const GmVec& a, const GmVec& b) { return (a - b).norm(); }
AVATERA_API float dist_max(const GmVec& a, const GmVec& b);
inline bool next(const GmVec& a, const GmVec& b, float eps) { return dist2(a, b) <= eps * eps; }
inline GmVec lerp(const GmVec& a, const GmVec& b, float t) { return a * (1.0f - t) + b * t; }
AVATERA_API void swap(GmVec& a, GmVec& b);
AVATERA_API int compare(const GmVec& a, const GmVec& b);
AVATERA_API int compare(const GmVec* a, const GmVec* b);
// A normalised copy; a zero vector is returned unchanged.
inline GmVec normalize(const GmVec& v) {
  GmVec n = v;
  n.normalize();
  return n;
}

// Angle between two vectors in [0, pi]. The cosine is clamped to [-1, 1] so that nearly
// parallel vectors give 0 or pi rather than NaN; a zero vector gives 0.
AVATERA_API float angle(const GmVec& a, const GmVec& b);
// The same for unit vectors, clamped likewise.
AVATERA_API float angle_fornormvecs(const GmVec& a, const GmVec& b);
// Axis and angle of the rotation taking the direction of a to that of b. Returns false when
// no rotation is needed (equal directions or a zero vector). For opposite directions, where
// a x b vanishes, the axis is a unit vector perpendicular to a and the angle pi.
AVATERA_API bool gm_rotation_between(const GmVec& a, const GmVec& b, GmVec& axis, float& angle);
// Unit normal of the counter-clockwise triangle a, b, c.
AVATERA_API GmVec triangle_normal(const GmVec& a, const GmVec& b, const GmVec& c);
// origin + R (point - origin), R the rotation by -angle about the unit axis.
AVATERA_API GmVec rotatePoint(GmVec point, GmVec origin, GmVec axis, float angle);

AVATERA_API GmOutput& operator<<(GmOutput& out, const GmVec& v);
AVATERA_API GmInput& operator>>(GmInput& in, GmVec& v);
