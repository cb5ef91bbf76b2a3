/*
 * Exercises a 2D vertex loop whose open flag decides whether the edge from the last vertex back to
 * the first counts in perimeter, edge picking and crossing tests. Small outlines with results that
 * can be worked out by hand are measured, queried, or rewritten by resampling, growing, hulling
 * and cleaning. Signed area carries the orientation, positive for counter-clockwise, and the
 * triangulation checks depend on that sign too. Expected indices depend on vertex order and on
 * where an operation starts its walk.
 */
#include "gm/gm_polygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "gm/gm_box.h"
#include "gm/gm_planar_geometry.h"

namespace {

// Vertices keep the order given, so edge i runs from point i to point i + 1 and the closing edge
// has the last index. The picking tests rely on this numbering.
GmPolygon poly(std::initializer_list<GmVec2> points, bool open = false) {
  GmPolygon p;
  for (const GmVec2& v : points) p.push(v);
  p.open(open);
  return p;
}

GmPolygon unitSquare() { return poly({{0, 0}, {1, 0}, {1, 1}, {0, 1}}); }

// An L: the unit square's 2x2 big brother with its upper right quarter cut away.
GmPolygon lShape() { return poly({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}); }

void expectVec(const GmVec2& v, float x, float y, float tol = 1e-5f) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
}

// Adds up consecutive vertex triples. The free function ccw yields twice a triangle's signed area,
// hence the halving; a clockwise triangle would subtract and make the total too small.
float trianglesArea(const GmArray<GmVec2>& t) {
  float sum = 0;
  for (int i = 0; i + 2 < t.size(); i += 3) sum += ccw(t[i], t[i + 1], t[i + 2]) / 2;
  return sum;
}

TEST(GmPolygon, AreaOrientationPerimeterAndCentroid) {
  GmPolygon sq = unitSquare();
  EXPECT_FLOAT_EQ(sq.area(), 1.0f);
  EXPECT_TRUE(sq.ccw());
  EXPECT_FLOAT_EQ(sq.perimeter(), 4.0f);
  expectVec(sq.centroid(), 0.5f, 0.5f);
  sq.reverse();
  EXPECT_FLOAT_EQ(sq.area(), -1.0f);
  EXPECT_FALSE(sq.ccw());
  // Opening drops the closing edge, so four unit edges become three.
  sq.open(true);
  EXPECT_FLOAT_EQ(sq.perimeter(), 3.0f);

  EXPECT_FLOAT_EQ(poly({{0, 0}, {1, 1}}).area(), 0.0f);
  EXPECT_FLOAT_EQ(poly({{3, 3}}).perimeter(), 0.0f);
  // No vertices: the average is defined as the origin rather than 0/0.
  const GmVec2 c = GmPolygon().centroid();
  EXPECT_EQ(c.x, 0.0f);
  EXPECT_EQ(c.y, 0.0f);
}

TEST(GmPolygon, ConstructionAndCopies) {
  const float xy[] = {0, 0, 2, 0, 2, 2};
  GmPolygon p;
  // Opened beforehand so that the check after loading shows the array setter closing the polygon.
  p.open(true);
  p.set_from_float_array(xy, 3);
  EXPECT_EQ(p.size(), 3);
  EXPECT_FALSE(p.open());
  expectVec(p[2], 2, 2);
  // A negative count must not disturb the three vertices already loaded.
  p.set_from_float_array(xy, -1);
  EXPECT_EQ(p.size(), 3);

  GmPolygon big(2, 10);
  EXPECT_EQ(big.capacity(), 10);
  big[0] = GmVec2(1, 2);
  big[1] = GmVec2(3, 4);
  big.open(true);
  // The copy takes over the spare capacity of 10 as well as the two vertices and the flag.
  GmPolygon copy(big);
  EXPECT_EQ(copy.capacity(), 10);
  EXPECT_TRUE(copy.open());
  expectVec(copy[1], 3, 4);
  GmPolygon assigned;
  assigned = big;
  EXPECT_EQ(assigned.size(), 2);
  EXPECT_TRUE(assigned.open());
  EXPECT_STREQ(GmPolygon::class_name, "Polygon");
}

TEST(GmPolygon, ContainsUsesHalfOpenBoundaries) {
  const GmPolygon sq = unitSquare();
  // Points on the bottom and right edges count as outside, those on the top and left as inside, so
  // of two squares side by side only one claims a point on the shared edge. (2, 0) and (-1, 1) are
  // level with a horizontal edge but beyond its ends.
  const std::vector<std::pair<GmVec2, bool>> cases = {
      {{0.5f, 0.5f}, true},  {{0.5f, 0.0f}, false}, {{0.5f, 1.0f}, true},
      {{0.0f, 0.5f}, true},  {{1.0f, 0.5f}, false}, {{2.0f, 0.0f}, false},
      {{-1.0f, 1.0f}, false}, {{1.5f, 0.5f}, false}, {{-0.5f, 0.5f}, false}};
  for (const auto& [p, inside] : cases) EXPECT_EQ(sq.contains(p), inside) << p.x << "," << p.y;

  const GmPolygon l = lShape();
  EXPECT_TRUE(l.contains(GmVec2(0.5f, 1.5f)));
  EXPECT_FALSE(l.contains(GmVec2(1.5f, 1.5f)));  // the cut-away quarter
  // All three corners lie in the L, and the slanted side x + y = 2 just touches the inner corner
  // (1, 1).
  EXPECT_TRUE(l.contains(poly({{0.2f, 0.2f}, {1.8f, 0.2f}, {0.2f, 1.8f}})));
  EXPECT_FALSE(l.contains(poly({{0.2f, 0.2f}, {1.8f, 1.8f}})));
  // An empty polygon has no vertex that could lie outside, so it counts as contained.
  EXPECT_TRUE(l.contains(GmPolygon()));
}

TEST(GmPolygon, SimpleAndConvex) {
  struct Case {
    std::string name;
    GmPolygon p;
    bool simple, convex;
  };
  // Winding does not affect convexity and one straight corner is tolerated, but an outline without
  // any turn is not convex. In the bow tie, edges 0 and 2 cross at (0.5, 0.5).
  const std::vector<Case> cases = {
      {"square", unitSquare(), true, true},
      {"clockwise square", poly({{0, 0}, {0, 1}, {1, 1}, {1, 0}}), true, true},
      {"square with midpoint", poly({{0, 0}, {0.5f, 0}, {1, 0}, {1, 1}, {0, 1}}), true, true},
      {"L shape", lShape(), true, false},
      {"bow tie", poly({{0, 0}, {1, 1}, {1, 0}, {0, 1}}), false, false},
      {"collinear", poly({{0, 0}, {1, 1}, {2, 2}}), true, false},  // no edge pair to test
      {"two vertices", poly({{0, 0}, {1, 0}}), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.p.simple(), c.simple);
    EXPECT_EQ(c.p.convex(), c.convex);
  }
  EXPECT_FALSE(poly({{0, 0}, {1, 1}, {2, 2}}).ccw());
}

TEST(GmPolygon, InterpolateAlongEdges) {
  const GmPolygon sq = unitSquare();
  const GmPolygon line = poly({{0, 0}, {1, 0}, {1, 1}}, true);
  struct Case {
    const GmPolygon* p;
    float t, x, y;
  };
  // The parameter t is a distance walked from vertex 0, not an edge number: 3.5 on the unit square
  // uses up three edges and leaves 0.5 on the closing one, giving (0, 0.5). Negative values stop
  // at vertex 0; values past the end stop at vertex 0 on a closed outline and at the last vertex
  // on an open one.
  const std::vector<Case> cases = {
      {&sq, 0.5f, 0.5f, 0}, {&sq, 1.5f, 1, 0.5f}, {&sq, 3.5f, 0, 0.5f}, {&sq, 4, 0, 0},
      {&sq, 9, 0, 0},       {&sq, -1, 0, 0},      {&line, 5, 1, 1},     {&line, 1.25f, 1, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    expectVec(c.p->interpolate_along_edges(c.t), c.x, c.y);
  }
  expectVec(GmPolygon().interpolate_along_edges(1), 0, 0);
  // A repeated vertex (zero-length edge) is stepped over without dividing by its length.
  expectVec(poly({{0, 0}, {0, 0}, {2, 0}}, true).interpolate_along_edges(1), 1, 0);
}

TEST(GmPolygon, Resample) {
  GmPolygon sq = unitSquare();
  // 1 / 0.4 = 2.5 is cut to 2 inner points per edge, so each edge splits in three and 4 * 3 = 12
  // vertices result. The last one, sq[11], is the second inner point of the closing edge running
  // down from (0, 1).
  sq.resample(0.4f);
  ASSERT_EQ(sq.size(), 12);
  expectVec(sq[1], 1.0f / 3, 0);
  expectVec(sq[11], 0, 1.0f / 3);
  GmPolygon same = unitSquare();
  // An edge no longer than the requested length stays whole, even though 1 / 1 would ask for one
  // inner point.
  same.resample(1);
  EXPECT_EQ(same.size(), 4);
  same.resample(0);  // no length: nothing to split by
  EXPECT_EQ(same.size(), 4);

  GmPolygon line = poly({{0, 0}, {1, 0}}, true);
  line.resample(0.5f);  // 1 / 0.5 = 2 inner points: three parts
  ASSERT_EQ(line.size(), 4);
  expectVec(line[1], 1.0f / 3, 0);
  expectVec(line[3], 1, 0);
}

TEST(GmPolygon, CircleApproximationRunsClockwiseFromTop) {
  GmPolygon c;
  c.open(true);
  c.circle_approximation(GmVec2(0, 0), 1, 4);
  ASSERT_EQ(c.size(), 4);
  EXPECT_FALSE(c.open());
  expectVec(c[0], 0, 1);
  expectVec(c[1], 1, 0);
  expectVec(c[2], 0, -1);
  expectVec(c[3], -1, 0);
  // A count of zero discards the four vertices of the previous circle.
  c.circle_approximation(GmVec2(0, 0), 1, 0);
  EXPECT_EQ(c.size(), 0);
}

TEST(GmPolygon, GrowRoundsConvexCornersOutward) {
  GmPolygon sq = unitSquare();
  // Each corner becomes an arc of 92 points spanning a quarter turn, which makes 91 steps of about
  // 0.99 degrees. The arc at (1, 0) runs from straight below the corner to straight right of it.
  sq.grow(0.1f, 0);
  ASSERT_EQ(sq.size(), 4 * 92);
  // Corners are visited from vertex 1 on: (1, 0) first.
  expectVec(sq[0], 1, -0.1f);
  expectVec(sq[91], 1.1f, 0);
  for (int i = 0; i < 92; ++i) EXPECT_NEAR(dist(sq[i], GmVec2(1, 0)), 0.1f, 1e-5f);
  EXPECT_NEAR(std::atan2(sq[1].y, sq[1].x - 1) - std::atan2(sq[0].y, sq[0].x - 1),
              (3.14159265f / 2) / 91, 1e-5f);
  EXPECT_TRUE(sq.ccw());
  // The original square contributes 1, four side strips 4 * 0.1, and four quarter discs one full
  // disc of radius 0.1. The tolerance covers the slight loss from replacing arcs by chords.
  EXPECT_NEAR(sq.area(), 1 + 0.4f + 3.14159265f * 0.01f, 1e-3f);
}

TEST(GmPolygon, GrowNegativeShrinksWithMitredCorners) {
  GmPolygon sq = unitSquare();
  // Shrinking moves each side inward by 0.1 and gives one vertex per corner instead of an arc,
  // leaving a square of side 0.8. Output again begins with the corner from vertex 1.
  sq.grow(-0.1f, 0);
  ASSERT_EQ(sq.size(), 4);
  expectVec(sq[0], 0.9f, 0.1f);
  expectVec(sq[1], 0.9f, 0.9f);
  expectVec(sq[2], 0.1f, 0.9f);
  expectVec(sq[3], 0.1f, 0.1f);

  GmPolygon unchanged = unitSquare();
  // A zero distance leaves the polygon alone, whatever the second argument is.
  unchanged.grow(0, 1);
  EXPECT_EQ(unchanged.size(), 4);
}

TEST(GmPolygon, GrowOpenPolylineGivesClosedOutlineAroundIt) {
  // A two-point polyline becomes a capsule around the segment.
  GmPolygon seg = poly({{0, 0}, {1, 0}}, true);
  seg.grow(0.1f, 0.1f);
  EXPECT_FALSE(seg.open());
  EXPECT_GT(seg.size(), 4);
  EXPECT_TRUE(seg.contains(GmVec2(0.5f, 0.05f)));
  EXPECT_TRUE(seg.contains(GmVec2(0.5f, -0.05f)));
  EXPECT_TRUE(seg.contains(GmVec2(-0.05f, 0.0f)));
  EXPECT_FALSE(seg.contains(GmVec2(0.5f, 0.2f)));

  GmPolygon bend = poly({{0, 0}, {1, 0}, {1, 1}}, true);
  bend.grow(-0.1f, 0.2f);  // the sign does not matter for a polyline
  EXPECT_FALSE(bend.open());
  EXPECT_TRUE(bend.contains(GmVec2(0.5f, 0.05f)));
  EXPECT_TRUE(bend.contains(GmVec2(1.05f, 0.5f)));
  // This point is 0.5 away from both arms, so the outline must follow the bend rather than fill
  // its inner side.
  EXPECT_FALSE(bend.contains(GmVec2(0.5f, 0.5f)));
}

TEST(GmPolygon, ConvexHull) {
  GmPolygon hull;
  // Only (1, 1) drops out: the hull side from (2, 1) to (1, 2) lies on x + y = 3, and (1, 1) is on
  // the inner side of it with a sum of 2.
  lShape().convex_hull(hull);
  EXPECT_TRUE(hull.convex());
  EXPECT_TRUE(hull.ccw());
  EXPECT_EQ(hull.size(), 5);
  // Hull points are input vertices passed through unchanged, so exact comparison is fine here.
  for (const GmVec2& v : {GmVec2(0, 0), GmVec2(2, 0), GmVec2(2, 1), GmVec2(1, 2), GmVec2(0, 2)}) {
    bool found = false;
    for (int i = 0; i < hull.size(); ++i) found = found || hull[i] == v;
    EXPECT_TRUE(found) << v.x << "," << v.y;
  }
  expectVec(hull[0], 0, 0);  // starts at the lowest vertex

  // A star: the hull is its five tips.
  GmPolygon star;
  for (int k = 0; k < 10; ++k) {
    const float a = 3.14159265f / 2 + k * 3.14159265f / 5;
    // Neighbouring tips are 72 degrees apart, so the line joining them passes 2 * cos(36 degrees),
    // about 1.62, from the centre. Inner vertices at 0.8 therefore stay well inside the hull.
    const float r = k % 2 == 0 ? 2.0f : 0.8f;
    star.push(GmVec2(r * std::cos(a), r * std::sin(a)));
  }
  star.convex_hull(hull);
  EXPECT_EQ(hull.size(), 5);
  EXPECT_TRUE(hull.convex());
  EXPECT_TRUE(hull.contains(GmVec2(0, 0)));

  const GmPolygon tri = poly({{0, 0}, {1, 0}, {0, 1}}, true);
  tri.convex_hull(hull);
  EXPECT_EQ(hull.size(), 3);
  EXPECT_TRUE(hull.open());  // small input is copied with its flag
}

TEST(GmPolygon, ConvexHullGuardsDegenerateInput) {
  GmPolygon hull;
  // No turn at the lowest vertex, which the wrap takes its direction from; the dent at
  // (0, 0.5) must still be left out.
  GmPolygon dented = poly({{0, 0}, {2, 0}, {2, 2}, {0, 0.5f}, {-2, 2}, {-2, 0}});
  dented.convex_hull(hull);
  EXPECT_TRUE(hull.convex());
  EXPECT_TRUE(hull.ccw());
  // The hull is a 4 by 2 rectangle. Keeping the dent would cut out a triangle of 4 * 1.5 / 2 = 3
  // and leave only 5. The size is not checked, as (0, 0) lies on a hull side.
  EXPECT_NEAR(hull.area(), 8.0f, 1e-5f);
  for (int i = 0; i < hull.size(); ++i) EXPECT_NE(hull[i], GmVec2(0, 0.5f));

  // Self-intersecting input must neither loop nor empty the hull.
  GmPolygon tangled = poly({{0, 0}, {3, 3}, {3, 0}, {0, 3}, {1.5f, -1}, {2, 4}});
  tangled.convex_hull(hull);
  ASSERT_GE(hull.size(), 3);
  EXPECT_TRUE(hull.convex());
  for (int i = 0; i < tangled.size(); ++i) {
    const GmVec2 v = tangled[i];
    // Hull corners are themselves input vertices, and contains rejects points on some sides, so
    // being on the boundary is accepted as well.
    EXPECT_TRUE(hull.contains(v) || hull.has_in_boundary(v, 1e-4f) >= 0) << i;
  }

  // All vertices on one line.
  GmPolygon line = poly({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
  line.convex_hull(hull);
  EXPECT_LE(hull.size(), 4);

  // The hull may be asked into the polygon itself.
  GmPolygon self = lShape();
  // Source and destination are the same object, so the result must not overwrite vertices that are
  // still to be read.
  self.convex_hull(self);
  EXPECT_EQ(self.size(), 5);
}

TEST(GmPolygon, EarTriangulation) {
  GmArray<GmVec2> t;
  // Output is a flat list with three points per triangle. Four vertices give 4 - 2 = 2 triangles,
  // turned counter-clockwise although the input is clockwise.
  poly({{0, 0}, {0, 1}, {1, 1}, {1, 0}}).ear_triangulation(t);  // clockwise square
  ASSERT_EQ(t.size(), 6);
  for (int i = 0; i < 6; i += 3) EXPECT_GT(ccw(t[i], t[i + 1], t[i + 2]), 0);
  EXPECT_FLOAT_EQ(trianglesArea(t), 1.0f);

  poly({{0, 0}, {0, 1}, {1, 0}}).ear_triangulation(t);
  ASSERT_EQ(t.size(), 3);
  EXPECT_GT(ccw(t[0], t[1], t[2]), 0);

  lShape().ear_triangulation(t);
  // Six vertices give 6 - 2 = 4 triangles, which together must cover 2 * 2 - 1 = 3.
  ASSERT_EQ(t.size(), 3 * 4);
  EXPECT_FLOAT_EQ(trianglesArea(t), 3.0f);
  for (int i = 0; i < t.size(); i += 3) {
    EXPECT_GT(ccw(t[i], t[i + 1], t[i + 2]), 0);
    // No triangle covers the cut-away quarter.
    EXPECT_FALSE(in_triangle(t[i], t[i + 1], t[i + 2], GmVec2(1.5f, 1.5f)));
  }

  // A repeated vertex is dropped instead of blocking the ears around it.
  poly({{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}}).ear_triangulation(t);
  EXPECT_FLOAT_EQ(trianglesArea(t), 1.0f);

  // Fewer than three vertices give no triangle (and read nothing past the end).
  t.push(GmVec2(9, 9));
  // The point pushed above shows that old output is cleared even when no triangle follows.
  poly({{0, 0}, {1, 0}}).ear_triangulation(t);
  EXPECT_EQ(t.size(), 0);
  GmPolygon().ear_triangulation(t);
  EXPECT_EQ(t.size(), 0);
}

TEST(GmPolygon, PickingAndBoundary) {
  const GmPolygon seg = poly({{0, 0}, {10, 0}});
  // The limit is inclusive and compared with the squared distance, so zero still accepts an exact
  // hit.
  EXPECT_EQ(seg.pick_vertex(GmVec2(0, 0), 0), 0);
  EXPECT_EQ(seg.pick_vertex(GmVec2(9, 1), 2), 1);   // squared distance 2
  EXPECT_EQ(seg.pick_vertex(GmVec2(9, 1), 1.9f), -1);
  EXPECT_EQ(GmPolygon().pick_vertex(GmVec2(0, 0), 100), -1);

  const GmPolygon sq = unitSquare();
  float d = 0;
  // The distance comes back squared: 0.05 below edge 2 gives 0.0025. A miss sets it to -1.
  EXPECT_EQ(sq.pick_edge(GmVec2(0.5f, 0.95f), 0.1f, d), 2);
  EXPECT_NEAR(d, 0.0025f, 1e-6f);
  EXPECT_EQ(sq.pick_edge(GmVec2(0.5f, 0.5f), 0.1f, d), -1);
  EXPECT_EQ(d, -1.0f);
  EXPECT_EQ(sq.pick_edge(GmVec2(0.02f, 0.5f), 0.1f, d), 3);  // closing edge
  GmPolygon open = unitSquare();
  open.open(true);
  EXPECT_EQ(open.pick_edge(GmVec2(0.02f, 0.5f), 0.1f, d), -1);
  // The boundary test always includes the closing edge.
  EXPECT_EQ(open.has_in_boundary(GmVec2(0, 0.5f), 0), 3);
  EXPECT_EQ(sq.has_in_boundary(GmVec2(0.5f, 0.5f), 0.1f), -1);

  int index = -7;
  // Vertices 1 and 2 are equally low, and the tie goes to vertex 1.
  expectVec(poly({{0, 3}, {1, -1}, {2, -1}}).south_pole(&index), 1, -1);
  EXPECT_EQ(index, 1);
  index = -7;
  // Without vertices the index is not written, so a caller has to preset it to notice this case.
  GmPolygon().south_pole(&index);
  EXPECT_EQ(index, -7);
}

TEST(GmPolygon, IntersectionsHonourTheOpenFlag) {
  const GmPolygon sq = unitSquare();
  EXPECT_TRUE(sq.intersects(GmVec2(0.5f, 0.5f), GmVec2(2, 0.5f)));
  // Only edge crossings count, so a segment lying wholly inside does not intersect; the inner
  // triangle below behaves the same.
  EXPECT_FALSE(sq.intersects(GmVec2(0.2f, 0.2f), GmVec2(0.8f, 0.8f)));
  EXPECT_TRUE(sq.intersects(GmVec2(-1, 0.5f), GmVec2(0.5f, 0.5f)));  // crosses the closing edge
  GmPolygon open = unitSquare();
  open.open(true);
  EXPECT_FALSE(open.intersects(GmVec2(-1, 0.5f), GmVec2(0.5f, 0.5f)));
  EXPECT_TRUE(sq.intersects(poly({{0.5f, 0.5f}, {0.5f, 3}}, true)));
  EXPECT_FALSE(sq.intersects(poly({{0.2f, 0.2f}, {0.8f, 0.2f}, {0.5f, 0.8f}})));
}

TEST(GmPolygon, PlacementAndBounds) {
  GmPolygon sq = unitSquare();
  GmBox box;
  sq.get_bounding_box(box);
  EXPECT_EQ(box.a.x, 0);
  EXPECT_EQ(box.b.y, 1);
  EXPECT_EQ(box.b.z, 0);
  // The box still holds the square's bounds here and must be reset to empty.
  GmPolygon().get_bounding_box(box);
  EXPECT_TRUE(box.empty());

  float x, y, o;
  sq.get_configuration(x, y, o);
  EXPECT_FLOAT_EQ(x, 0.5f);
  EXPECT_FLOAT_EQ(y, 0.5f);
  EXPECT_NEAR(o, 5 * 3.14159265f / 4, 1e-5f);  // vertex 0 lies down-left of the centre
  // The angle is absolute, measured from the centre to vertex 0. Going from 225 to 45 degrees is
  // thus a half turn, and the rigid move keeps the area.
  sq.set_configuration(3, 4, 3.14159265f / 4);
  sq.get_configuration(x, y, o);
  EXPECT_NEAR(x, 3, 1e-5f);
  EXPECT_NEAR(y, 4, 1e-5f);
  EXPECT_NEAR(o, 3.14159265f / 4, 1e-5f);
  EXPECT_NEAR(sq.area(), 1, 1e-5f);

  GmPolygon r = poly({{1, 0}});
  r.rotate(GmVec2(0, 0), 3.14159265f / 2);
  expectVec(r[0], 0, 1);
  r.translate(GmVec2(1, 1));
  expectVec(r[0], 1, 2);
}

TEST(GmPolygon, RemoveDuplicatedAndCollinearVertices) {
  // Two vertices go: the one 0.001 from its neighbour, and the last, which repeats the first
  // across the closing edge. The loose area tolerance allows either vertex of the near pair to
  // survive.
  GmPolygon dup = poly({{0, 0}, {0, 0.001f}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
  dup.remove_duplicated_vertices(0.01f);
  EXPECT_EQ(dup.size(), 4);
  EXPECT_NEAR(dup.area(), 1, 1e-2f);

  GmPolygon line = poly({{0, 0}, {1, 0}, {1, 0}}, true);
  line.remove_duplicated_vertices(0.01f);
  ASSERT_EQ(line.size(), 2);
  expectVec(line[1], 1, 0);

  GmPolygon mid = poly({{0, 0}, {0.5f, 0}, {1, 0}, {1, 1}, {0, 1}});
  mid.remove_collinear_vertices(1e-4f);
  EXPECT_EQ(mid.size(), 4);
  EXPECT_FLOAT_EQ(mid.area(), 1);

  // The 0.001 bump is within tolerance and (2, 0) lies on the line, so both inner vertices go
  // while the two ends of an open polyline stay.
  GmPolygon open = poly({{0, 0}, {1, 0.001f}, {2, 0}, {3, 0}}, true);
  open.remove_collinear_vertices(0.01f);
  ASSERT_EQ(open.size(), 2);
  expectVec(open[1], 3, 0);

  // A closed outline collapsing onto a line stops before its indices wrap onto themselves.
  GmPolygon flat = poly({{0, 0}, {1, 0}, {2, 0}});
  flat.remove_collinear_vertices(0.01f);
  EXPECT_EQ(flat.size(), 2);
}

}  // namespace
