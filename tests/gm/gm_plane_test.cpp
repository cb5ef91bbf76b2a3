/*
 * Checks that planes store a unit normal n and an offset d equal to minus the dot product of n
 * with a plane point, refuse degenerate input, and report where a segment crosses them.
 */
#include "gm/gm_plane.h"

#include <gtest/gtest.h>

TEST(GmPlaneTest, SetNormalisesAndRejectsZeroNormal) {
  GmPlane plane(GmVec(0, 0, 0), GmVec(0, 0, 2));
  EXPECT_EQ(plane.n, GmVec(0, 0, 1));
  EXPECT_EQ(plane.d, 0.0f);
  GmPlane shifted;
  ASSERT_TRUE(shifted.set(GmVec(0, 3, 0), GmVec(0, 2, 0)));
  EXPECT_EQ(shifted.n, GmVec(0, 1, 0));
  EXPECT_EQ(shifted.d, -3.0f);
  EXPECT_FALSE(shifted.set(GmVec(1, 1, 1), GmVec(0, 0, 0)));
  EXPECT_FALSE(shifted.set(GmVec(0, 0, 0), GmVec(1, 0, 0), GmVec(2, 0, 0)));  // collinear
}

TEST(GmPlaneTest, ConstantsAndIntersection) {
  EXPECT_EQ(GmPlane::XY.n, GmVec(0, 0, 1));
  EXPECT_EQ(GmPlane::XZ.n, GmVec(0, -1, 0));
  EXPECT_EQ(GmPlane::YZ.n, GmVec(1, 0, 0));

  GmPlane plane(GmVec(0, 0, 0), GmVec(0, 0, 2));
  float t = -1;
  // The segment drops from z = 1 to z = -1 and meets the plane z = 0 halfway, so t is the fraction
  // 1 / 2.
  GmVec hit = plane.intersect(GmVec(0, 0, 1), GmVec(0, 0, -1), &t);
  EXPECT_EQ(hit, GmVec(0, 0, 0));
  EXPECT_FLOAT_EQ(t, 0.5f);
  t = -7;
  EXPECT_EQ(plane.intersect(GmVec(0, 0, 1), GmVec(1, 0, 1), &t), GmVec(0, 0, 0));
  EXPECT_EQ(t, -7.0f);  // parallel: t untouched
  EXPECT_TRUE(plane.parallel(GmVec(0, 0, 1), GmVec(1, 0, 1.001f), 0.01f));
  EXPECT_FALSE(plane.parallel(GmVec(0, 0, 1), GmVec(0, 0, 0), 0.01f));
}
