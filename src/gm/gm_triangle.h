#pragma once

#include "avatera_export.h"
#include "gm/gm_vec.h"

class AVATERA_API GmTriangle {
 public:
  GmVec a, b, c;

  GmTriangle() : a(1.0f, 0.0f, 0.0f), b(0.0f, 1.0f, 0.0f), c(0.0f, 0.0f, 1.0f) {}
  GmTriangle(const GmVec& va, const GmVec& vb, const GmVec& vc) : a(va), b(vb), c(vc) {}

  void set(const GmVec& va, const GmVec& vb, const GmVec& vc) { a = va; b = vb; c = vc; }

  GmVec normal() const;
  // Weights (u, v, w) with u * a + v * b + w * c = p, the vertices taken as vectors from the
  // origin. False (weights zeroed) when the vertices do not span space, e.g. a triangle whose
  // plane passes through the origin.
  bool barycentric(const GmVec& p, GmVec& weights) const;

  void translate(const GmVec& v);
  // Moves the point of barycentric weights w by d, sharing the motion among the vertices by weight.
  void translate(const GmVec& w, const GmVec& d);
};
