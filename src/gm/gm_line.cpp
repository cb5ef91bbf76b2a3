/*
 * Finds where an infinite line meets triangles, quads, boxes and spheres, as parameters or points
 * along p1 to p2. Quads and box faces are split into two triangles, so those tests rest on the
 * triangle test; the closest-point query instead clamps to the segment.
 */
#include "gm/gm_line.h"

#include <cmath>

#include "gm/gm_box.h"

bool GmLine::intersects_triangle(const GmVec& A, const GmVec& B, const GmVec& C, float& t, float& u,
                                 float& v) const {
  const float eps = 1e-5f;
  GmVec dir = p2 - p1;
  GmVec e1 = B - A;
  GmVec e2 = C - A;
  GmVec pv = cross(dir, e2);
  float det = dot(e1, pv);
  // A determinant near zero means the line runs parallel to the plane or the triangle has no area.
  // The bound is absolute, while det scales with the line's length and the triangle's size.
  if (det > -eps && det < eps) return false;
  GmVec tv = p1 - A;
  u = dot(tv, pv) / det;
  if (u < 0.0f || u > 1.0f) return false;
  GmVec qv = cross(tv, e1);
  v = dot(dir, qv) / det;
  if (v < 0.0f || u + v > 1.0f) return false;
  t = dot(e2, qv) / det;
  return true;
}

bool GmLine::intersects_square(const GmVec& A, const GmVec& B, const GmVec& C, const GmVec& D,
                               float& t) const {
  float u, v;
  if (intersects_triangle(A, B, C, t, u, v)) return true;
  // Both halves share the diagonal A-C, so the corners must be given in order around the outline.
  return intersects_triangle(A, C, D, t, u, v);
}

int GmLine::intersects_box(const GmBox& box, float& t1, float& t2, GmVec* corners) const {
  float ts[6];
  int sides[6];
  int hits = 0;
  GmVec c[4];
  for (int side = 0; side < 6; ++side) {
    box.get_side(c[0], c[1], c[2], c[3], side);
    float t, u, v;
    if (intersects_triangle(c[0], c[1], c[2], t, u, v) || intersects_triangle(c[0], c[2], c[3], t, u, v)) {
      ts[hits] = t;
      sides[hits] = side;
      ++hits;
    }
  }
  if (hits == 0) {
    t1 = t2 = 0.0f;
    return 0;
  }
  // Through an edge or a corner several faces report the same crossing: sort by t and keep the
  // extremes.
  for (int i = 0; i < hits; ++i) {
    for (int j = i + 1; j < hits; ++j) {
      if (ts[j] < ts[i]) {
        float tt = ts[i]; ts[i] = ts[j]; ts[j] = tt;
        int ss = sides[i]; sides[i] = sides[j]; sides[j] = ss;
      }
    }
  }
  t1 = ts[0];
  t2 = ts[hits - 1];
  if (corners) box.get_side(corners[0], corners[1], corners[2], corners[3], sides[0]);
  return hits == 1 ? 1 : 2;
}

int GmLine::intersects_sphere(const GmVec& center, float radius, GmVec* points) const {
  GmVec d = p2 - p1;
  GmVec m = p1 - center;
  float A = dot(d, d);
  float B = dot(d, m);
  float C = dot(m, m) - radius * radius;
  // Roots are (-B ± sqrt(disc)) / A: from the origin along x with unit d, center x = 5 and radius
  // 2 give B = -5, C = 21, disc = 4, hence t = 3 and 7.
  float disc = B * B - C * A;
  if (disc < 0.0f) return 0;
  if (disc == 0.0f) {
    if (points) points[0] = p1 + d * (-B / A);
    return 1;
  }
  if (!points) return 2;
  float s = std::sqrt(disc);
  points[0] = p1 + d * ((-B - s) / A);
  points[1] = p1 + d * ((s - B) / A);
  // With the sphere behind p1 both roots are negative and the larger is nearer, for example -7 and
  // -3.
  if (dist2(points[0], p1) > dist2(points[1], p1)) {
    GmVec tmp = points[0];
    points[0] = points[1];
    points[1] = tmp;
  }
  return 2;
}

GmVec GmLine::closestpt(const GmVec& p, float* t) const {
  GmVec d = p2 - p1;
  float len2 = dot(d, d);
  // A zero-length segment yields p1.
  float k = len2 > 0.0f ? dot(p - p1, d) / len2 : 0.0f;
  if (k < 0.0f) k = 0.0f;
  if (k > 1.0f) k = 1.0f;
  if (t) *t = k;
  return p1 + d * k;
}
