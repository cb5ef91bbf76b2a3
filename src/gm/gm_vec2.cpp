/*
 * Implements the longer GmVec2 operations: lengths, rotation, angles, ordering and text input and
 * output. True angles go through atan2 or acos, while pseudo-angles need only a division and
 * comparisons, and compare_polar is built on the latter. Rotations by an angle compute sine and
 * cosine once and hand them to the inline overload. Zero vectors are caught before a division, so
 * they give 0 or stay unchanged.
 */
#include "gm/gm_vec2.h"

#include <cmath>
#include <cstdlib>

#include "gm/gm_input.h"
#include "gm/gm_number_text.h"
#include "gm/gm_output.h"

// Constant-initialised through the constexpr constructor, so static constructors elsewhere can
// already use them.
const GmVec2 GmVec2::null(0.0f, 0.0f);
const GmVec2 GmVec2::one(1.0f, 1.0f);
const GmVec2 GmVec2::minusone(-1.0f, -1.0f);
const GmVec2 GmVec2::i(1.0f, 0.0f);
const GmVec2 GmVec2::j(0.0f, 1.0f);

namespace {

// The float 2pi added to negative polar angles.
constexpr float kTwoPi = 6.2831855f;

// Rounding can push a cosine just past 1 or -1, where acos would return NaN.
float clamp_cosine(float c) { return c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c); }

}  // namespace

float GmVec2::norm() const {
  const float n2 = norm2();
  return n2 == 0.0f ? 0.0f : std::sqrt(n2);
}

float GmVec2::norm_max() const {
  const float ax = std::fabs(x), ay = std::fabs(y);
  return ax > ay ? ax : ay;
}

void GmVec2::normalize() {
  const float n = norm();
  if (n == 0.0f) return;
  x /= n;
  y /= n;
}

float GmVec2::len(float l) {
  const float n = norm();
  if (n == 0.0f) return 0.0f;
  const float f = l / n;
  x *= f;
  y *= f;
  return n;
}

void GmVec2::abs() {
  x = std::fabs(x);
  y = std::fabs(y);
}

void GmVec2::rot(float angle) { rot(std::sin(angle), std::cos(angle)); }

void GmVec2::rot(const GmVec2& center, float angle) { rot(center, std::sin(angle), std::cos(angle)); }

void GmVec2::rot(const GmVec2& center, float s, float c) {
  *this -= center;
  rot(s, c);
  *this += center;
}

float GmVec2::angle() const {
  // atan2 gives negative angles below the x axis; (0, -1) yields -pi/2, which becomes 3pi/2.
  const float a = std::atan2(y, x);
  return a < 0.0f ? a + kTwoPi : a;
}

float GmVec2::angle_max() const {
  // Catches the zero vector, which would otherwise divide 0 by 0 below.
  if (y == 0.0f && x >= 0.0f) return 0.0f;
  const float ax = std::fabs(x), ay = std::fabs(y);
  // Dividing by the larger component keeps the quotient in [0, 1], so e runs from 0 on the x axis
  // over 1 on the diagonal to 2 on the y axis. The mirrorings below unfold the other quadrants:
  // (-1, 1) gives 1, then 4 - 1 = 3; (-1, -1) goes on to 8 - 3 = 5.
  float e = ay >= ax ? 2.0f - ax / ay : ay / ax;
  if (x < 0.0f) e = 4.0f - e;
  if (y < 0.0f) e = 8.0f - e;
  return e;
}

float dist(const GmVec2& a, const GmVec2& b) { return (a - b).norm(); }

float dist_max(const GmVec2& a, const GmVec2& b) {
  GmVec2 d = a - b;
  return d.norm_max();
}

void swap(GmVec2& a, GmVec2& b) {
  const GmVec2 t = a;
  a = b;
  b = t;
}

int compare(const GmVec2& a, const GmVec2& b) {
  if (a.x > b.x) return 1;
  if (a.x < b.x) return -1;
  if (a.y > b.y) return 1;
  if (a.y < b.y) return -1;
  return 0;
}

int compare(const GmVec2* a, const GmVec2* b) { return compare(*a, *b); }

float angle(const GmVec2& a, const GmVec2& b) {
  const float n = a.norm() * b.norm();
  if (n == 0.0f) return 0.0f;
  return std::acos(clamp_cosine(dot(a, b) / n));
}

float angle_fornormvecs(const GmVec2& a, const GmVec2& b) { return std::acos(clamp_cosine(dot(a, b))); }

float angle_ori(const GmVec2& a, const GmVec2& b) {
  const float ang = angle(a, b);
  // From (1, 0) to (0, -1) the cross product is -1, so the result is -pi/2.
  return cross(a, b) < 0.0f ? -ang : ang;
}

float angle_max(const GmVec2& a, const GmVec2& b) {
  float d = std::fabs(a.angle_max() - b.angle_max());
  // Takes the shorter way round: 1 and 7 differ by 6, which becomes 2.
  if (d > 4.0f) d = 8.0f - d;
  return d;
}

float angle_max_ori(const GmVec2& a, const GmVec2& b) {
  float d = b.angle_max() - a.angle_max();
  // From 7 to 1 the difference is -6, which becomes 2. Exactly -4 turns into 4, so opposite
  // directions have one representation.
  if (d > 4.0f) d -= 8.0f;
  else if (d <= -4.0f) d += 8.0f;
  return d;
}

int compare_polar(const GmVec2& a, const GmVec2& b) {
  // The distance from the x axis is unsigned, so (0, 1) and (0, -1) both measure 2 and compare
  // equal.
  const float pa = angle_max(a, GmVec2::i);
  const float pb = angle_max(b, GmVec2::i);
  if (pa > pb) return 1;
  if (pa < pb) return -1;
  return 0;
}

int compare_polar(const GmVec2* a, const GmVec2* b) { return compare_polar(*a, *b); }

GmOutput& operator<<(GmOutput& out, const GmVec2& v) { return out << v.x << ' ' << v.y; }

GmInput& operator>>(GmInput& in, GmVec2& v) {
  // Two separate statements fix the order of the reads: x first, as operator<< writes it.
  v.x = float(gm_atof(in.getn()));
  v.y = float(gm_atof(in.getn()));
  return in;
}
