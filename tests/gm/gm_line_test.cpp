/*
 * Checks how a line given by two points meets triangles, squares, boxes and spheres, and how it
 * finds the closest point to a given one. The parameter t is 0 at the first point and 1 at the
 * second. The intersection tests treat the line as endless, so t may leave that range, while
 * closestpt() clamps it to the segment.
 */
#include "gm/gm_line.h"

#include <gtest/gtest.h>

#include "gm/gm_box.h"
#include "gm_vec_expect.h"

TEST(GmLineTest, TriangleHitGivesParameterAndWeights) {
  GmLine line(GmVec(0.25f, 0.25f, 1), GmVec(0.25f, 0.25f, 0));
  float t, u, v;
  ASSERT_TRUE(line.intersects_triangle(GmVec(0, 0, 0), GmVec(1, 0, 0), GmVec(0, 1, 0), t, u, v));
  EXPECT_NEAR(t, 1.0f, 1e-6f);
  EXPECT_NEAR(u, 0.25f, 1e-6f);
  EXPECT_NEAR(v, 0.25f, 1e-6f);
  // Two-sided, and the whole line counts: the triangle lies behind p1 here.
  GmLine behind(GmVec(0.25f, 0.25f, -1), GmVec(0.25f, 0.25f, -2));
  ASSERT_TRUE(behind.intersects_triangle(GmVec(0, 0, 0), GmVec(1, 0, 0), GmVec(0, 1, 0), t, u, v));
  EXPECT_NEAR(t, -1.0f, 1e-6f);
  // Here x + y is 1.6, beyond the triangle's long edge at x + y = 1. The same line does hit the
  // unit square checked last, whose other half covers that point.
  GmLine outside(GmVec(0.8f, 0.8f, 1), GmVec(0.8f, 0.8f, 0));
  EXPECT_FALSE(outside.intersects_triangle(GmVec(0, 0, 0), GmVec(1, 0, 0), GmVec(0, 1, 0), t, u, v));
  GmLine parallel(GmVec(0, 0, 1), GmVec(1, 0, 1));
  EXPECT_FALSE(parallel.intersects_triangle(GmVec(0, 0, 0), GmVec(1, 0, 0), GmVec(0, 1, 0), t, u, v));
  EXPECT_TRUE(outside.intersects_square(GmVec(0, 0, 0), GmVec(1, 0, 0), GmVec(1, 1, 0), GmVec(0, 1, 0), t));
}

TEST(GmLineTest, BoxHitsAreOrderedAndFirstFaceReturned) {
  GmBox box(GmVec(0, 0, 0), GmVec(1, 1, 1));
  GmLine line(GmVec(-1, 0.5f, 0.5f), GmVec(0, 0.5f, 0.5f));
  // The start values of -9 cannot pass for results, which shows that even a miss writes both
  // parameters.
  float t1 = -9, t2 = -9;
  GmVec corners[4];
  ASSERT_EQ(line.intersects_box(box, t1, t2, corners), 2);
  EXPECT_NEAR(t1, 1.0f, 1e-6f);
  EXPECT_NEAR(t2, 2.0f, 1e-6f);
  GmVec side[4];
  box.get_side(side[0], side[1], side[2], side[3], 0);
  for (int i = 0; i < 4; ++i) expect_vec(corners[i], side[i].x, side[i].y, side[i].z);

  // Entering through the far face first still orders the parameters.
  GmLine reversed(GmVec(2, 0.5f, 0.5f), GmVec(1.5f, 0.5f, 0.5f));
  ASSERT_EQ(reversed.intersects_box(box, t1, t2, corners), 2);
  EXPECT_NEAR(t1, 2.0f, 1e-6f);
  EXPECT_NEAR(t2, 4.0f, 1e-6f);
  expect_vec(corners[0], 1, 0, 0);  // side 1 is hit first along the line

  GmLine miss(GmVec(-1, 2, 0.5f), GmVec(0, 2, 0.5f));
  EXPECT_EQ(miss.intersects_box(box, t1, t2), 0);
  EXPECT_EQ(t1, 0.0f);
  EXPECT_EQ(t2, 0.0f);
}

TEST(GmLineTest, SphereIntersectionsNearestFirst) {
  GmVec pts[2];
  GmLine through(GmVec(-5, 0, 0), GmVec(5, 0, 0));
  ASSERT_EQ(through.intersects_sphere(GmVec(0, 0, 0), 1, pts), 2);
  expect_vec(pts[0], -1, 0, 0);
  expect_vec(pts[1], 1, 0, 0);
  // The line now comes from the other side. The points are ordered by distance from its first
  // point, not by coordinate, so x = 1 comes first.
  GmLine from_right(GmVec(5, 0, 0), GmVec(4, 0, 0));
  ASSERT_EQ(from_right.intersects_sphere(GmVec(0, 0, 0), 1, pts), 2);
  expect_vec(pts[0], 1, 0, 0);
  // The output array may be left out when just the count is wanted.
  EXPECT_EQ(from_right.intersects_sphere(GmVec(0, 0, 0), 1), 2);
  GmLine tangent(GmVec(-5, 1, 0), GmVec(5, 1, 0));
  ASSERT_EQ(tangent.intersects_sphere(GmVec(0, 0, 0), 1, pts), 1);
  expect_vec(pts[0], 0, 1, 0);
  GmLine miss(GmVec(-5, 2, 0), GmVec(5, 2, 0));
  EXPECT_EQ(miss.intersects_sphere(GmVec(0, 0, 0), 1, pts), 0);
}

TEST(GmLineTest, ClosestPointIsClampedToSegment) {
  GmLine seg(GmVec(0, 0, 0), GmVec(1, 0, 0));
  float t = -1;
  // The projection falls at t = 5, past the end, so the second endpoint is returned with t = 1.
  expect_vec(seg.closestpt(GmVec(5, 1, 0), &t), 1, 0, 0);
  EXPECT_EQ(t, 1.0f);
  expect_vec(seg.closestpt(GmVec(-3, 1, 0), &t), 0, 0, 0);
  EXPECT_EQ(t, 0.0f);
  expect_vec(seg.closestpt(GmVec(0.25f, 7, 0), &t), 0.25f, 0, 0);
  EXPECT_NEAR(t, 0.25f, 1e-6f);
  // A segment of zero length has no direction to project on, so its single point is the answer.
  GmLine point(GmVec(1, 1, 1), GmVec(1, 1, 1));
  expect_vec(point.closestpt(GmVec(0, 0, 0), &t), 1, 1, 1);
}
