/*
 * Holds the vector constants and the norms, ordering, angles, rotations and text form of
 * three-component float vectors. The angle functions pass their cosine through one clamp before
 * acos, and gm_rotation_between builds on angle() while treating parallel vectors separately,
 * since their cross product gives no axis.
 */
#include "gm/gm_vec.h"

#include <cmath>
#include <cstdlib>

#include "gm/gm_input.h"
#include "gm/gm_number_text.h"
#include "gm/gm_output.h"

namespace {

// One array so that i, j and k are contiguous and form the identity rows.
constexpr GmVec kAxes[3] = {GmVec(1.0f, 0.0f, 0.0f), GmVec(0.0f, 1.0f, 0.0f), GmVec(0.0f, 0.0f, 1.0f)};

// Rounding can push a cosine slightly past 1, where acos returns NaN.
float clamp_cosine(float c) { return c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c); }

}  // namespace

const GmVec GmVec::null(0.0f, 0.0f, 0.0f);
const GmVec GmVec::one(1.0f, 1.0f, 1.0f);
const GmVec GmVec::minusone(-1.0f, -1.0f, -1.0f);
const GmVec& GmVec::i = kAxes[0];
const GmVec& GmVec::j = kAxes[1];
const GmVec& GmVec::k = kAxes[2];

float GmVec::norm_max() const {
  float m = std::fabs(x);
  if (std::fabs(y) > m) m = std::fabs(y);
  if (std::fabs(z) > m) m = std::fabs(z);
  return m;
}

void GmVec::abs() {
  x = std::fabs(x);
  y = std::fabs(y);
  z = std::fabs(z);
}

void GmVec::cross(const GmVec& a, const GmVec& b) { *this = ::cross(a, b); }

void GmVec::rotx(float angle) { rotx(std::sin(angle), std::cos(angle)); }
void GmVec::roty(float angle) { roty(std::sin(angle), std::cos(angle)); }
void GmVec::rotz(float angle) { rotz(std::sin(angle), std::cos(angle)); }

float GmVec::vecAngle(const GmVec& a, const GmVec& b) const { return ::angle(a, b); }

float GmVec::vecYaw(const GmVec& v) const {
  if (v.x == 0.0f && v.z == 0.0f) return 0.0f;
  // Yaw runs from +z towards +x: (0, 0, 1) gives 0, (1, 0, 0) gives pi/2 and (-1, 0, 0) gives
  // -pi/2.
  return 1.5707964f - std::atan2(v.z, v.x);
}

float dist_max(const GmVec& a, const GmVec& b) { return (a - b).norm_max(); }

void swap(GmVec& a, GmVec& b) {
  const GmVec t = a;
  a = b;
  b = t;
}

// Orders by x, then y, then z, so (1, 5, 0) comes before (2, 0, 0).
int compare(const GmVec& a, const GmVec& b) {
  if (a.x > b.x) return 1;
  if (a.x < b.x) return -1;
  if (a.y > b.y) return 1;
  if (a.y < b.y) return -1;
  if (a.z > b.z) return 1;
  if (a.z < b.z) return -1;
  return 0;
}

int compare(const GmVec* a, const GmVec* b) { return compare(*a, *b); }

float angle(const GmVec& a, const GmVec& b) {
  const float n = a.norm() * b.norm();
  // A zero vector has no direction; 0 keeps NaN out of rotations built from the result.
  if (n == 0.0f) return 0.0f;
  return std::acos(clamp_cosine(dot(a, b) / n));
}

// Both vectors must have unit length: (2, 0, 0) and (1, 1, 0) have dot product 2, which clamps to
// 1 and yields 0 instead of 45 degrees.
float angle_fornormvecs(const GmVec& a, const GmVec& b) { return std::acos(clamp_cosine(dot(a, b))); }

bool gm_rotation_between(const GmVec& a, const GmVec& b, GmVec& axis, float& ang) {
  const float n = a.norm() * b.norm();
  if (n == 0.0f) return false;
  ang = angle(a, b);
  // The squared length of this product is n * n times the squared sine, so the test below asks for
  // a sine above about 1e-6.
  axis = cross(a, b);
  // Relative test: a x b of nearly parallel vectors is rounding noise, not an axis.
  if (axis.norm2() > 1e-12f * n * n) return true;
  // Vectors in the same direction return false with axis and ang already written; a zero vector
  // returns before touching either.
  if (dot(a, b) > 0.0f) return false;
  const float ax = std::fabs(a.x), ay = std::fabs(a.y), az = std::fabs(a.z);
  // For opposite vectors any perpendicular axis serves. Crossing with the axis of a's smallest
  // component keeps the product away from zero: a = (1, 0, 0) picks j and turns about z.
  const GmVec& least_aligned = ax <= ay && ax <= az ? GmVec::i : (ay <= az ? GmVec::j : GmVec::k);
  axis = normalize(cross(a, least_aligned));
  ang = 3.14159265f;
  return true;
}

GmVec triangle_normal(const GmVec& a, const GmVec& b, const GmVec& c) {
  return normalize(cross(b - a, c - a));
}

// The axis must have unit length for these terms to form a rotation. Positive angles turn against
// the right-hand rule: (1, 0, 0) turned 90 degrees about +z goes to (0, -1, 0).
GmVec rotatePoint(GmVec point, GmVec origin, GmVec axis, float angle) {
  const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  const float x = axis.x, y = axis.y, z = axis.z;
  const GmVec d = point - origin;
  const GmVec r((t * x * x + c) * d.x + (t * x * y + s * z) * d.y + (t * x * z - s * y) * d.z,
                (t * x * y - s * z) * d.x + (t * y * y + c) * d.y + (t * y * z + s * x) * d.z,
                (t * x * z + s * y) * d.x + (t * y * z - s * x) * d.y + (t * z * z + c) * d.z);
  return origin + r;
}

GmOutput& operator<<(GmOutput& out, const GmVec& v) { return out << v.x << ' ' << v.y << ' ' << v.z; }

GmInput& operator>>(GmInput& in, GmVec& v) {
  // Separate statements fix the reading order, which function arguments would leave unspecified.
  v.x = float(gm_atof(in.getn()));
  v.y = float(gm_atof(in.getn()));
  v.z = float(gm_atof(in.getn()));
  return in;
}
