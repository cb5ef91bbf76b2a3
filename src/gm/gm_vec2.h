/*
 * Provides the 2D vector value and the free functions that work on it, with the short ones inline.
 * Compound assignment, normalize, abs and rot change a vector in place, while ortho and the free
 * arithmetic operators return a new one. Angles come in two scales, radians and a pseudo-angle in
 * which a full turn is 8, and values of the two must not be mixed.
 */
#pragma once

#include <cstddef>

#include "avatera_export.h"

// References are enough for the stream operators below, so the stream headers stay out of this
// one.
class GmInput;
class GmOutput;

// Two floats x, y, contiguous: the engine's 2D point and direction value.
class AVATERA_API GmVec2 {
 public:
  // Indexing and the pointer conversions reach y through the address of x, so the two must stay
  // adjacent and in this order.
  float x, y;

  static const GmVec2 null;
  static const GmVec2 one;
  static const GmVec2 minusone;
  static const GmVec2 i;
  static const GmVec2 j;

  constexpr GmVec2() : x(0), y(0) {}
  constexpr GmVec2(float vx, float vy) : x(vx), y(vy) {}
  // Reads v[0] and v[1], so v must point to at least two floats. Being explicit, it keeps a
  // pointer from turning into a vector unnoticed.
  explicit GmVec2(const float* v) : x(v[0]), y(v[1]) {}

  void set(float vx, float vy) { x = vx; y = vy; }
  void set(const GmVec2& v) { x = v.x; y = v.y; }
  GmVec2& operator=(const float* v) { x = v[0]; y = v[1]; return *this; }

  // There is no range check: i must be 0 or 1.
  float& operator[](std::ptrdiff_t i) { return (&x)[i]; }
  const float& operator[](std::ptrdiff_t i) const { return (&x)[i]; }
  // The pointer refers to this object's own storage and is valid only while the vector lives.
  operator float*() { return &x; }
  operator const float*() const { return &x; }

  GmVec2& operator+=(const GmVec2& v) { x += v.x; y += v.y; return *this; }
  GmVec2& operator-=(const GmVec2& v) { x -= v.x; y -= v.y; return *this; }
  GmVec2& operator*=(float s) { x *= s; y *= s; return *this; }
  GmVec2& operator/=(float s) { x /= s; y /= s; return *this; }
  GmVec2 operator-() const { return GmVec2(-x, -y); }

  float norm2() const { return x * x + y * y; }
  float norm() const;
  float len() const { return norm(); }
  float norm_max() const;
  bool iszero() const { return x == 0.0f && y == 0.0f; }
  // Comparing squares saves the root; squaring also drops the sign of eps.
  bool nextzero(float eps) const { return norm2() <= eps * eps; }

  void normalize();
  // Scales to length l; returns the previous length. A zero vector stays zero.
  float len(float l);
  void abs();

  // A quarter turn counter-clockwise: (1, 0) becomes (0, 1).
  GmVec2 ortho() const { return GmVec2(-y, x); }

  void rot(float angle);
  // Taking the sine and cosine lets one pair serve many vectors. Both must belong to the same
  // angle, or the vector is scaled as well.
  void rot(float s, float c) {
    // The new x waits in nx because the next line still needs the old one.
    const float nx = c * x - s * y;
    y = s * x + c * y;
    x = nx;
  }
  void rot(const GmVec2& center, float angle);
  void rot(const GmVec2& center, float s, float c);

  // Polar angle in [0, 2pi).
  float angle() const;
  // Monotonic pseudo-angle in [0, 8) without trigonometry, for sorting directions.
  float angle_max() const;
};

inline GmVec2 operator+(const GmVec2& a, const GmVec2& b) { return GmVec2(a.x + b.x, a.y + b.y); }
inline GmVec2 operator-(const GmVec2& a, const GmVec2& b) { return GmVec2(a.x - b.x, a.y - b.y); }
inline GmVec2 operator*(const GmVec2& v, float s) { return GmVec2(v.x * s, v.y * s); }
inline GmVec2 operator/(const GmVec2& v, float s) { return GmVec2(v.x / s, v.y / s); }
// Exact comparison; next() is the one with a tolerance.
inline bool operator==(const GmVec2& a, const GmVec2& b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(const GmVec2& a, const GmVec2& b) { return !(a == b); }

inline float dot(const GmVec2& a, const GmVec2& b) { return a.x * b.x + a.y * b.y; }
// Positive when b lies counter-clockwise of a: cross(i, j) is 1.
inline float cross(const GmVec2& a, const GmVec2& b) { return a.x * b.y - a.y * b.x; }
inline float dist2(const GmVec2& a, const GmVec2& b) { return (a - b).norm2(); }
AVATERA_API float dist(const GmVec2& a, const GmVec2& b);
AVATERA_API float dist_max(const GmVec2& a, const GmVec2& b);
inline bool next(const GmVec2& a, const GmVec2& b, float eps) { return dist2(a, b) <= eps * eps; }
// t is not clamped, so values outside [0, 1] extrapolate: t = 2 gives 2b - a.
inline GmVec2 lerp(const GmVec2& a, const GmVec2& b, float t) { return a * (1.0f - t) + b * t; }
AVATERA_API void swap(GmVec2& a, GmVec2& b);
// Returns 1, -1 or 0; x decides and y breaks ties.
AVATERA_API int compare(const GmVec2& a, const GmVec2& b);
AVATERA_API int compare(const GmVec2* a, const GmVec2* b);

// Unsigned angle between two vectors in [0, pi]; 0 when either is zero.
AVATERA_API float angle(const GmVec2& a, const GmVec2& b);
// Skips the division by the lengths, so both vectors must have length 1: (0.5, 0) with itself
// would give acos(0.25), not 0.
AVATERA_API float angle_fornormvecs(const GmVec2& a, const GmVec2& b);
// Signed angle in [-pi, pi], negative when b lies clockwise of a.
AVATERA_API float angle_ori(const GmVec2& a, const GmVec2& b);
// Pseudo-angle difference in [0, 4].
AVATERA_API float angle_max(const GmVec2& a, const GmVec2& b);
// Signed pseudo-angle difference in (-4, 4].
AVATERA_API float angle_max_ori(const GmVec2& a, const GmVec2& b);
AVATERA_API int compare_polar(const GmVec2& a, const GmVec2& b);
AVATERA_API int compare_polar(const GmVec2* a, const GmVec2* b);

AVATERA_API GmOutput& operator<<(GmOutput& out, const GmVec2& v);
AVATERA_API GmInput& operator>>(GmInput& in, GmVec2& v);
