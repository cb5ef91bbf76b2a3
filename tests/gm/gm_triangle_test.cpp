/*
 * Checks a triangle's normal, its barycentric weights and its two ways of moving. The default
 * triangle has its corners at the unit points of the three axes, so a point in its plane has
 * weights equal to its own coordinates.
 */
#include "gm/gm_triangle.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gm_vec_expect.h"

TEST(GmTriangleTest, NormalAndBarycentricWeights) {
  GmTriangle tri;
  GmVec n = tri.normal();
  float s = 1.0f / std::sqrt(3.0f);
  expect_vec(n, s, s, s);
  GmVec w;
  ASSERT_TRUE(tri.barycentric(GmVec(0.2f, 0.3f, 0.5f), w));
  expect_vec(w, 0.2f, 0.3f, 0.5f);
  GmTriangle off(GmVec(1, 0, 1), GmVec(0, 2, 1), GmVec(-1, -1, 1));
  GmVec p = off.a * 0.5f + off.b * 0.25f + off.c * 0.25f;
  ASSERT_TRUE(off.barycentric(p, w));
  expect_vec(w, 0.5f, 0.25f, 0.25f);
}

TEST(GmTriangleTest, BarycentricOfPlaneThroughOriginFailsWithoutStopping) {
  // Weights cannot be solved for when the plane contains the origin. The call then returns false
  // and clears w, which starts at 9 to make that visible.
  GmTriangle through_origin(GmVec(0, 0, 0), GmVec(1, 0, 0), GmVec(0, 1, 0));
  GmVec w(9, 9, 9);
  EXPECT_FALSE(through_origin.barycentric(GmVec(0.2f, 0.2f, 0), w));
  expect_vec(w, 0, 0, 0);
  GmTriangle collinear(GmVec(1, 1, 1), GmVec(2, 2, 2), GmVec(3, 3, 3));
  EXPECT_FALSE(collinear.barycentric(GmVec(1, 1, 1), w));
}

TEST(GmTriangleTest, WeightedTranslateMovesThePointByD) {
  const GmVec d(0, 0, 3);
  GmTriangle tri;
  tri.translate(GmVec(1, 0, 0), d);
  expect_vec(tri.a, 1, 0, 3);
  expect_vec(tri.b, 0, 1, 0);
  expect_vec(tri.c, 0, 0, 1);

  GmTriangle even;
  const float third = 1.0f / 3.0f;
  // Equal weights move all three corners by the full d, since the weights add up to 1.
  even.translate(GmVec(third, third, third), d);
  expect_vec(even.a, 1, 0, 3);
  expect_vec(even.b, 0, 1, 3);
  expect_vec(even.c, 0, 0, 4);

  GmTriangle mixed;
  GmVec w(0.5f, 0.3f, 0.2f);
  // The corner positions are not fixed here, only the rule that the weighted point itself moves by
  // d.
  GmVec before = mixed.a * w.x + mixed.b * w.y + mixed.c * w.z;
  mixed.translate(w, d);
  GmVec after = mixed.a * w.x + mixed.b * w.y + mixed.c * w.z;
  expect_vec(after - before, 0, 0, 3);

  GmTriangle moved = mixed;
  moved.translate(GmVec(1, -2, 0.5f));
  expect_vec(moved.a - mixed.a, 1, -2, 0.5f);
  expect_vec(moved.c - mixed.c, 1, -2, 0.5f);
}
