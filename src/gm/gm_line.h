#pragma once

#include "avatera_export.h"
#include "gm/gm_vec.h"

class GmBox;

// The line through p1 and p2, parametrised as p1 + t * (p2 - p1). The intersection tests use
// the whole line, not only the segment.
class AVATERA_API GmLine {
 public:
  GmVec p1, p2;

  GmLine() : p1(0.0f, 0.0f, 0.0f), p2(1.0f, 0.0f, 0.0f) {}
  GmLine(const GmVec& a, const GmVec& b) : p1(a), p2(b) {}

  void set(const GmVec& a, const GmVec& b) { p1 = a; p2 = b; }
  void set(const GmLine& line) { *this = line; }

  // Two-sided test; the crossing point is (1 - u - v) * A + u * B + v * C.
  bool intersects_triangle(const GmVec& A, const GmVec& B, const GmVec& C, float& t, float& u,
                           float& v) const;
  bool intersects_square(const GmVec& A, const GmVec& B, const GmVec& C, const GmVec& D, float& t) const;
  // Number of crossings (0, 1 or 2), t1 <= t2; `corners` (four GmVec) receives the face hit first.
  int intersects_box(const GmBox& box, float& t1, float& t2, GmVec* corners = nullptr) const;
  // Number of crossings (0, 1 or 2); `points` (two GmVec) receives them, nearest to p1 first.
  int intersects_sphere(const GmVec& center, float radius, GmVec* points = nullptr) const;
  // The point of the segment p1-p2 closest to p; t receives its parameter in [0, 1].
  GmVec closestpt(const GmVec& p, float* t = nullptr) const;
};
