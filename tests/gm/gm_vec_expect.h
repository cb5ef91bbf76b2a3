#pragma once

#include <gtest/gtest.h>

#include "gm/gm_vec.h"

// Component-wise near comparison of a GmVec, for the geometry tests.
inline void expect_vec(const GmVec& v, float x, float y, float z, float tol = 1e-5f) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}
