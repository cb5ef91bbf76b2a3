/*
 * These tests check two-dimensional predicates and measures on points, lines, segments, triangles
 * and circles, using inputs small enough to work out by hand. Most effort goes to the borders:
 * touching ends, collinear points, zero-length segments and flat triangles. Several functions come
 * in a double form and a GmVec2 float form, and the tests call both so the two stay in step.
 */
#include "gm/gm_planar_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// One row of the intersection table: segment p1-p2 against p3-p4. x and y are compared only after
// a call reports a crossing.
struct SegmentCase {
  std::string name;
  double p1x, p1y, p2x, p2y, p3x, p3y, p4x, p4y;
  bool segments;
  bool lines;
  double x, y;  // crossing of the lines, when they cross
};

TEST(GmPlanarGeometry, SegmentAndLineIntersectionTable) {
  // Touching at an end counts as a crossing, but collinear or parallel input never does, even when
  // the segments overlap or are identical. In "lines cross beyond segment" the first segment ends
  // at x = 2 and the second stands at x = 3, so just the lines meet, at (3, 0). The point segment
  // lies on the other one and is still refused.
  const std::vector<SegmentCase> cases = {
      {"plain cross", 0, 0, 2, 0, 1, -1, 1, 1, true, true, 1, 0},
      {"lines cross beyond segment", 0, 0, 2, 0, 3, -1, 3, 1, false, true, 3, 0},
      {"touch at end of first", 0, 0, 2, 0, 2, -1, 2, 1, true, true, 2, 0},
      {"touch at start of first", 0, 0, 2, 0, 0, -1, 0, 1, true, true, 0, 0},
      {"T at end of second", 0, 0, 2, 0, 1, 0, 1, 1, true, true, 1, 0},
      {"second stops short", 0, 0, 2, 0, 1, 0.5, 1, 1, false, true, 1, 0},
      {"collinear overlapping", 0, 0, 2, 0, 1, 0, 3, 0, false, false, 0, 0},
      {"collinear disjoint", 0, 0, 1, 0, 2, 0, 3, 0, false, false, 0, 0},
      {"identical", 0, 0, 1, 1, 0, 0, 1, 1, false, false, 0, 0},
      {"parallel", 0, 0, 2, 0, 0, 1, 2, 1, false, false, 0, 0},
      {"degenerate point segment", 1, 0, 1, 0, 1, -1, 1, 1, false, false, 0, 0},
      {"diagonals of a square", 0, 0, 1, 1, 1, 0, 0, 1, true, true, 0.5, 0.5},
  };
  for (const SegmentCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gm_segments_intersect(c.p1x, c.p1y, c.p2x, c.p2y, c.p3x, c.p3y, c.p4x, c.p4y),
              c.segments);
    EXPECT_EQ(gm_lines_intersect(c.p1x, c.p1y, c.p2x, c.p2y, c.p3x, c.p3y, c.p4x, c.p4y), c.lines);
    double x = -99, y = -99;
    if (gm_segments_intersect(c.p1x, c.p1y, c.p2x, c.p2y, c.p3x, c.p3y, c.p4x, c.p4y, x, y)) {
      EXPECT_NEAR(x, c.x, 1e-12);
      EXPECT_NEAR(y, c.y, 1e-12);
    }
    if (gm_lines_intersect(c.p1x, c.p1y, c.p2x, c.p2y, c.p3x, c.p3y, c.p4x, c.p4y, x, y)) {
      EXPECT_NEAR(x, c.x, 1e-12);
      EXPECT_NEAR(y, c.y, 1e-12);
    }
    // The GmVec2 form agrees with the double form.
    GmVec2 p;
    // The table's coordinates are small whole numbers and 0.5, which a float holds exactly, so the
    // same answers are due.
    EXPECT_EQ(segments_intersect(GmVec2(float(c.p1x), float(c.p1y)), GmVec2(float(c.p2x), float(c.p2y)),
                                 GmVec2(float(c.p3x), float(c.p3y)), GmVec2(float(c.p4x), float(c.p4y)), p),
              c.segments);
  }
}

TEST(GmPlanarGeometry, CcwSignAndArea) {
  // The value is twice the signed area: this triangle has area 0.5 and gives 1, the reverse order
  // gives -1 and collinear points give 0.
  EXPECT_DOUBLE_EQ(gm_ccw(0, 0, 1, 0, 0, 1), 1.0);
  EXPECT_DOUBLE_EQ(gm_ccw(0, 0, 0, 1, 1, 0), -1.0);
  EXPECT_DOUBLE_EQ(gm_ccw(0, 0, 1, 1, 2, 2), 0.0);
  EXPECT_FLOAT_EQ(ccw(GmVec2(0, 0), GmVec2(2, 0), GmVec2(0, 2)), 4.0f);
}

TEST(GmPlanarGeometry, ProjectionAndDistances) {
  double x, y;
  // The line is unbounded, so the foot (5, 0) may lie past the end at x = 2.
  gm_line_projection(0, 0, 2, 0, 5, 3, x, y);
  EXPECT_DOUBLE_EQ(x, 5);
  EXPECT_DOUBLE_EQ(y, 0);
  // A degenerate line leaves the foot at the point.
  gm_line_projection(1, 1, 1, 1, 5, 3, x, y);
  EXPECT_DOUBLE_EQ(x, 5);
  EXPECT_DOUBLE_EQ(y, 3);

  // The foot is 3 beyond the segment's end, so a tolerance of 0 refuses it and 3.5 accepts it.
  EXPECT_FALSE(gm_segment_projection(0, 0, 2, 0, 5, 3, x, y, 0));
  EXPECT_TRUE(gm_segment_projection(0, 0, 2, 0, 5, 3, x, y, 3.5));
  EXPECT_TRUE(gm_segment_projection(0, 0, 2, 0, 1, 3, x, y, 0));

  // The nearest point of the segment is its end (1, 0), 4 across and 1 down, hence the root of 17;
  // the unbounded line is just 1 away.
  EXPECT_DOUBLE_EQ(gm_point_segment_dist(5, 1, 0, 0, 1, 0), std::sqrt(17.0));
  EXPECT_DOUBLE_EQ(gm_point_segment_dist(0.5, 2, 0, 0, 1, 0), 2.0);
  EXPECT_DOUBLE_EQ(gm_point_line_dist(5, 1, 0, 0, 1, 0), 1.0);
  // The result stays squared: 3 * 3 + 4 * 4 = 25. gm_next takes a plain distance, and its limit of
  // 5 is inclusive.
  EXPECT_DOUBLE_EQ(gm_dist2(1, 1, 4, 5), 25.0);
  EXPECT_TRUE(gm_next(1, 1, 4, 5, 5));
  EXPECT_FALSE(gm_next(1, 1, 4, 5, 4.99));
}

TEST(GmPlanarGeometry, InSegment) {
  EXPECT_TRUE(gm_in_segment(0, 0, 2, 0, 1, 0, 0));
  EXPECT_TRUE(gm_in_segment(0, 0, 2, 0, 2, 0, 0));
  // With a tolerance of 0 even an offset of 1e-10 is off the segment.
  EXPECT_FALSE(gm_in_segment(0, 0, 2, 0, 1, 1e-10, 0));
  EXPECT_FALSE(gm_in_segment(0, 0, 2, 0, 3, 0, 0));
  EXPECT_TRUE(gm_in_segment(0, 0, 2, 0, 1, 0.1, 0.2));
  EXPECT_FALSE(gm_in_segment(0, 0, 2, 0, 1, 0.3, 0.2));
  // The extra output receives the squared distance to the segment, 0.1 * 0.1 = 0.01, not the
  // distance.
  double d2 = -1;
  EXPECT_TRUE(gm_in_segment(0, 0, 2, 0, 1, 0.1, 0.2, d2));
  EXPECT_NEAR(d2, 0.01, 1e-15);
  float f2 = -1;
  EXPECT_TRUE(in_segment(GmVec2(0, 0), GmVec2(0, 2), GmVec2(0.1f, 1), 0.2f, f2));
  EXPECT_NEAR(f2, 0.01f, 1e-6f);
}

TEST(GmPlanarGeometry, InTriangleIncludesBoundaryAndRejectsClockwise) {
  const double ccwTri[6] = {0, 0, 1, 0, 0, 1};
  // Covers an interior point, a corner, two edge points, the second on the slanted edge where x +
  // y = 1, and two points outside.
  const std::vector<std::pair<GmVec2, bool>> points = {
      {GmVec2(0.2f, 0.2f), true}, {GmVec2(0, 0), true},    {GmVec2(0.5f, 0), true},
      {GmVec2(0.5f, 0.5f), true}, {GmVec2(1, 1), false},   {GmVec2(-0.1f, 0.5f), false}};
  for (const auto& [p, inside] : points) {
    EXPECT_EQ(gm_in_triangle(ccwTri[0], ccwTri[1], ccwTri[2], ccwTri[3], ccwTri[4], ccwTri[5], p.x, p.y),
              inside)
        << p.x << "," << p.y;
    // Clockwise order: nothing strictly inside or on an edge interior counts.
    if (p.x > 0 && p.y > 0) {
      EXPECT_FALSE(gm_in_triangle(0, 0, 0, 1, 1, 0, p.x, p.y));
    }
  }
  EXPECT_TRUE(in_triangle(GmVec2(0, 0), GmVec2(1, 0), GmVec2(0, 1), GmVec2(0.25f, 0.25f)));
}

TEST(GmPlanarGeometry, InCircleIsStrict) {
  // The circle through these three points has its centre at (0.5, 0.5) and a squared radius of
  // 0.5. For (0.3, 0.3) the squared distance is 0.08, so it is inside; (1, 1) gives exactly 0.5
  // and is refused.
  EXPECT_TRUE(gm_in_circle(0, 0, 1, 0, 0, 1, 0.3, 0.3));
  EXPECT_FALSE(gm_in_circle(0, 0, 1, 0, 0, 1, 2, 2));
  EXPECT_FALSE(gm_in_circle(0, 0, 1, 0, 0, 1, 1, 1));  // on the circle
  EXPECT_FALSE(gm_in_circle(0, 0, 1, 0, 0, 1, 0, 0));  // a defining point
}

TEST(GmPlanarGeometry, Barycentric) {
  double u, v, w;
  // The point is the first corner, so the whole weight falls on u.
  ASSERT_TRUE(gm_barycentric(0, 0, 4, 0, 0, 4, 0, 0, u, v, w));
  EXPECT_DOUBLE_EQ(u, 1);
  EXPECT_DOUBLE_EQ(v, 0);
  EXPECT_DOUBLE_EQ(w, 0);
  ASSERT_TRUE(gm_barycentric(0, 0, 4, 0, 0, 4, 1, 2, u, v, w));
  // For (1, 2) the weights are 0.25, 0.25 and 0.5; multiplying them by the corners must give the
  // point back, first x and then y.
  EXPECT_DOUBLE_EQ(u * 0 + v * 4 + w * 0, 1);
  EXPECT_DOUBLE_EQ(u * 0 + v * 0 + w * 4, 2);
  // A degenerate triangle has no weights: no NaNs leak out.
  EXPECT_FALSE(gm_barycentric(0, 0, 1, 1, 2, 2, 1, 0, u, v, w));
  // The three corners lie on one diagonal; besides returning false, the call must overwrite the
  // weights left from the previous triangle with zeros.
  EXPECT_EQ(u, 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(w, 0);
  float fu, fv, fw;
  EXPECT_TRUE(barycentric(GmVec2(0, 0), GmVec2(1, 0), GmVec2(0, 1), GmVec2(0.25f, 0.5f), fu, fv, fw));
  EXPECT_FLOAT_EQ(fv, 0.25f);
  EXPECT_FLOAT_EQ(fw, 0.5f);
}

}  // namespace
