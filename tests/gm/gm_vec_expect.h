#pragma once

#include <gtest/gtest.h>

#include "gm/gm_vec.h"

// Component-wise near comparisons of a GmVec, for the geometry and math tests.
inline void expect_vec(const GmVec& v, float x, float y, float z, float tol = 1e-5f) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

inline void expect_vec_near(const GmVec& actual, const GmVec& expected, float eps = 1e-5f) {
  expect_vec(actual, expected.x, expected.y, expected.z, eps);
}
