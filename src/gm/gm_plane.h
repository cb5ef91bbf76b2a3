#pragma once

#include "avatera_export.h"
#include "gm/gm_vec.h"

// The plane n . x + d = 0, with n of unit length once set from a non-zero normal.
class AVATERA_API GmPlane {
 public:
  GmVec n;
  float d;

  static const GmPlane XY;
  static const GmPlane XZ;
  static const GmPlane YZ;

  GmPlane() : n(0.0f, 0.0f, 1.0f), d(0.0f) {}
  GmPlane(const GmVec& center, const GmVec& normal) { set(center, normal); }
  GmPlane(const GmVec& p1, const GmVec& p2, const GmVec& p3) { set(p1, p2, p3); }

  // False for a zero normal (the values are then stored unnormalised).
  bool set(const GmVec& center, const GmVec& normal);
  bool set(const GmVec& p1, const GmVec& p2, const GmVec& p3);

  // True when the segment p1-p2 is within ds of parallel to the plane (|n . (p1 - p2)| < ds).
  bool parallel(const GmVec& p1, const GmVec& p2, float ds) const;
  // The point where the line p1-p2 meets the plane; (0, 0, 0) without writing t when parallel.
  GmVec intersect(const GmVec& p1, const GmVec& p2, float* t = nullptr) const;
};
