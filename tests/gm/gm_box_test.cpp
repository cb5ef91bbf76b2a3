/*
 * Checks a box held as two corners, a with the lowest coordinates and b with the highest. Most
 * tests build a box, change it and compare both corners with hand-worked numbers through
 * expect_vec. The state carries over from one check to the next inside a test, so inserting or
 * reordering a step changes the expected values after it. Overlap is driven by a table of box
 * pairs, and the transform test turns a box by a GmMat.
 */
#include "gm/gm_box.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gm/gm_mat.h"
#include "gm_vec_expect.h"

TEST(GmBoxTest, DefaultIsEmptyAndExtendMakesAPoint) {
  GmBox box;
  EXPECT_TRUE(box.empty());
  EXPECT_STREQ(GmBox::class_name, "Box");
  box.extend(GmVec(1, 2, 3));
  EXPECT_FALSE(box.empty());
  expect_vec(box.a, 1, 2, 3);
  expect_vec(box.b, 1, 2, 3);
  // A box holding one point has no volume but is not empty, so zero volume cannot stand in for
  // empty().
  EXPECT_EQ(box.volume(), 0.0f);
  box.extend(GmVec(-1, 5, 3));
  expect_vec(box.a, -1, 2, 3);
  expect_vec(box.b, 1, 5, 3);

  GmBox other;
  box.extend(other);  // an empty box adds nothing
  expect_vec(box.a, -1, 2, 3);
  other.extend(box);  // an empty box becomes the other
  expect_vec(other.b, 1, 5, 3);
}

TEST(GmBoxTest, SizesCentreAndMoves) {
  GmBox box(GmVec(0, 0, 0), GmVec(2, 4, 6));
  EXPECT_EQ(box.volume(), 48.0f);
  expect_vec(box.center(), 1, 2, 3);
  EXPECT_EQ(box.max_size(), 6.0f);
  EXPECT_EQ(box.min_size(), 2.0f);
  // Passing a point to center() moves the box and keeps its size: the half size is (1, 2, 3), so a
  // lands at its negative.
  box.center(GmVec(0, 0, 0));
  expect_vec(box.a, -1, -2, -3);
  // Setting the size holds corner a and moves b: (-1, -2, -3) plus (1, 1, 1) gives (0, -1, -2).
  box.size(GmVec(1, 1, 1));
  expect_vec(box.b, 0, -1, -2);
  box.grows(1, 1, 1);
  expect_vec(box.a, -2, -3, -4);
  // The shift comes before the scaling: a goes from (-2, -3, -4) to (-1, -2, -3), then doubles to
  // (-2, -4, -6).
  box += GmVec(1, 1, 1);
  box *= 2.0f;
  expect_vec(box.a, -2, -4, -6);
  box.set_empty();
  EXPECT_TRUE(box.empty());
  // Merging takes the lower and the higher value per axis; on y the ranges 0..1 and 2..3 become
  // 0..3, gap included.
  GmBox merged(GmBox(GmVec(0, 0, 0), GmVec(1, 1, 1)), GmBox(GmVec(-1, 2, 0), GmVec(0, 3, 0.5f)));
  expect_vec(merged.a, -1, 0, 0);
  expect_vec(merged.b, 1, 3, 1);
}

TEST(GmBoxTest, ContainsIncludesFaces) {
  GmBox box(GmVec(0, 0, 0), GmVec(1, 1, 1));
  EXPECT_TRUE(box.contains(GmVec(1, 0.5f, 0)));
  EXPECT_TRUE(box.contains(GmVec(0.5f, 0.5f, 0.5f)));
  EXPECT_FALSE(box.contains(GmVec(1.001f, 0.5f, 0.5f)));
}

TEST(GmBoxTest, IntersectsIsSymmetricIntervalOverlap) {
  struct Row {
    GmBox first, second;
    bool expected;
  };
  const GmVec o(0, 0, 0), one(1, 1, 1);
  const std::vector<Row> rows = {
      {GmBox(o, one), GmBox(GmVec(-1, -1, -1), GmVec(2, 2, 2)), true},            // inside
      {GmBox(GmVec(-1, -1, -1), GmVec(2, 2, 2)), GmBox(o, one), true},            // holds the other
      {GmBox(GmVec(-1, 0.4f, 0.4f), GmVec(2, 0.6f, 0.6f)),                        // crossing bars,
       GmBox(GmVec(0.4f, -1, 0.4f), GmVec(0.6f, 2, 0.6f)), true},                 // no corner inside
      {GmBox(o, one), GmBox(GmVec(1, 0, 0), GmVec(2, 1, 1)), true},               // touching faces
      {GmBox(o, one), GmBox(GmVec(1.5f, 0, 0), GmVec(2, 1, 1)), false},           // apart on x
      {GmBox(o, one), GmBox(GmVec(0, 0, 2), GmVec(1, 1, 3)), false},              // apart on z
      {GmBox(o, one), GmBox(), false},                                            // empty
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].first.intersects(rows[i].second), rows[i].expected) << "row " << i;
    EXPECT_EQ(rows[i].second.intersects(rows[i].first), rows[i].expected) << "row " << i << " swapped";
  }
}

TEST(GmBoxTest, SidesFollowFaceTable) {
  GmBox box(GmVec(0, 0, 0), GmVec(1, 2, 3));
  GmVec p[4];
  box.get_side(p[0], p[1], p[2], p[3], 1);
  expect_vec(p[0], 1, 0, 0);
  expect_vec(p[1], 1, 2, 0);
  expect_vec(p[2], 1, 2, 3);
  expect_vec(p[3], 1, 0, 3);
  for (int side = 0; side < 6; ++side) {
    box.get_side(p[0], p[1], p[2], p[3], side);
    // Counter-clockwise seen from outside: the face normal points away from the centre.
    GmVec n = cross(p[1] - p[0], p[2] - p[0]);
    EXPECT_GT(dot(n, p[0] - box.center()), 0.0f) << "side " << side;
  }
  GmVec untouched(9, 9, 9), q1 = untouched, q2 = untouched, q3 = untouched;
  // Sides run from 0 to 5; any other number must leave the caller's points as they were.
  box.get_side(untouched, q1, q2, q3, 6);
  expect_vec(untouched, 9, 9, 9);
}

TEST(GmBoxTest, TransformBoundsTurnedCorners) {
  // A turn of 45 degrees about z sends (2, 0) to (r2, r2), (0, 2) to (-r2, r2) and (2, 2) to (0, 2
  // * r2). The result bounds these turned corners, so it is wider than the original, while z keeps
  // its range 0..2.
  GmMat rot;
  rot.rotz(float(M_PI / 4));
  GmBox turned = GmBox(GmVec(0, 0, 0), GmVec(2, 2, 2)) * rot;
  const float r2 = std::sqrt(2.0f);
  expect_vec(turned.a, -r2, 0, 0);
  expect_vec(turned.b, r2, 2 * r2, 2);
  EXPECT_TRUE((GmBox() * rot).empty());
  GmBox copy;
  turned.get_bounding_box(copy);
  expect_vec(copy.b, r2, 2 * r2, 2);
}
