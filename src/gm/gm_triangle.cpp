#include "gm/gm_triangle.h"

#include <cmath>

GmVec GmTriangle::normal() const {
  GmVec n = cross(b - a, c - a);
  n.normalize();
  return n;
}

bool GmTriangle::barycentric(const GmVec& p, GmVec& weights) const {
  GmVec bc = cross(b, c);
  float det = dot(a, bc);
  if (std::fabs(det) <= 1e-6f) {
    weights.set(0, 0, 0);
    return false;
  }
  // Rows of the inverse of the matrix whose columns are a, b and c.
  GmVec ca = cross(c, a);
  GmVec ab = cross(a, b);
  weights.set(dot(bc, p) / det, dot(ca, p) / det, dot(ab, p) / det);
  return true;
}

void GmTriangle::translate(const GmVec& v) {
  a += v;
  b += v;
  c += v;
}

void GmTriangle::translate(const GmVec& w, const GmVec& d) {
  float k = 1.0f - dot(w, w);
  a += d * (w.x + k);
  b += d * (w.y + k);
  c += d * (w.z + k);
}
