/*
 * Represents a plane as a unit normal n and an offset d such that dot(n, p) + d is 0 for its
 * points.
 */
#include "gm/gm_plane.h"

#include <cmath>

const GmPlane GmPlane::XY(GmVec(0, 0, 0), GmVec(1, 0, 0), GmVec(0, 1, 0));
const GmPlane GmPlane::XZ(GmVec(0, 0, 0), GmVec(1, 0, 0), GmVec(0, 0, 1));
const GmPlane GmPlane::YZ(GmVec(0, 0, 0), GmVec(0, 1, 0), GmVec(0, 0, 1));

bool GmPlane::set(const GmVec& center, const GmVec& normal) {
  n = normal;
  d = -dot(center, normal);
  float len = std::sqrt(dot(normal, normal));
  if (len == 0.0f) return false;
  n /= len;
  // Scaled together with n, or the plane would shift.
  d /= len;
  return true;
}

bool GmPlane::set(const GmVec& p1, const GmVec& p2, const GmVec& p3) {
  return set(p1, cross(p2 - p1, p3 - p1));
}

bool GmPlane::parallel(const GmVec& p1, const GmVec& p2, float ds) const {
  return std::fabs(dot(n, p1 - p2)) < ds;
}

GmVec GmPlane::intersect(const GmVec& p1, const GmVec& p2, float* t) const {
  float g = dot(n, p1 - p2);
  // A segment parallel to the plane yields the origin and leaves t unwritten.
  if (g == 0.0f) return GmVec(0, 0, 0);
  // k is 0 at p1 and 1 at p2 and is not clamped: from z = 3 to z = -1 across XY it is 0.75.
  float k = (dot(n, p1) + d) / g;
  if (t) *t = k;
  return lerp(p1, p2, k);
}
