#pragma once

#include "avatera_export.h"

// Four ints, contiguous; a plain index quadruple.
class AVATERA_API GmVec4i {
 public:
  int v[4];

  // Leaves the four values unset: arrays of these are filled right after allocation.
  GmVec4i() {}
  GmVec4i(int a, int b, int c, int d) : v{a, b, c, d} {}

  int& operator[](int i) { return v[i]; }
  const int& operator[](int i) const { return v[i]; }
};
