/*
 * Covers a list that owns its polygons: editing by position, deep copying, and queries that report
 * which polygon, and which vertex or edge of it, was hit. Most tests share a fixture with a side-1
 * square at the origin and a side-2 square at (5, 0), far enough apart for each query to have one
 * clear answer. An index of -1 usually means no hit, but the boolean result is what decides.
 */
#include "gm/gm_polygons.h"

#include <gtest/gtest.h>

#include "gm/gm_box.h"

namespace {

// Runs counter-clockwise from the lower left, so vertex 2 is the upper right corner and edge 2 the
// top side.
GmPolygon square(float x, float y, float side) {
  GmPolygon p;
  p.push(GmVec2(x, y));
  p.push(GmVec2(x + side, y));
  p.push(GmVec2(x + side, y + side));
  p.push(GmVec2(x, y + side));
  return p;
}

class GmPolygonsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list.push() = square(0, 0, 1);
    list.push() = square(5, 0, 2);
  }
  GmPolygons list;
};

TEST_F(GmPolygonsTest, ListEditing) {
  EXPECT_EQ(list.size(), 2);
  EXPECT_EQ(list.getref(), 0);
  EXPECT_STREQ(GmPolygons::class_name, "Polygons");
  EXPECT_EQ(list(1, 2), GmVec2(7, 2));

  list.insert(1, square(2, 2, 1));
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list(1, 0), GmVec2(2, 2));
  // With a number as second argument, insert opens that many empty, closed polygons at the
  // position and shifts the rest up.
  list.insert(0, 2);
  EXPECT_EQ(list.size(), 5);
  EXPECT_TRUE(list[0].empty());
  EXPECT_FALSE(list[1].open());
  list.insert(0, 0);
  EXPECT_EQ(list.size(), 5);
  list.remove(0, 2);
  EXPECT_EQ(list(0, 0), GmVec2(0, 0));

  list.swap(0, 2);
  EXPECT_EQ(list(0, 0), GmVec2(5, 0));
  // The caller takes ownership of an extracted polygon and has to delete it.
  GmPolygon* taken = list.extract(0);
  EXPECT_EQ(list.size(), 2);
  EXPECT_EQ((*taken)[0], GmVec2(5, 0));
  delete taken;

  GmPolygon open = square(9, 9, 1);
  open.open(true);
  list.set(1, open);
  EXPECT_TRUE(list.top().open());
  list.pop();
  EXPECT_EQ(list.size(), 1);

  list.size(4);
  EXPECT_EQ(list.size(), 4);
  EXPECT_TRUE(list.top().empty());
  // A capacity below the size cuts the list down to fit, and a negative one empties it.
  list.capacity(2);
  EXPECT_EQ(list.size(), 2);
  list.capacity(-1);
  EXPECT_TRUE(list.empty());
  list.push();
  list.init();
  EXPECT_TRUE(list.empty());
}

TEST_F(GmPolygonsTest, CopiesAreDeep) {
  list[1].open(true);
  GmPolygons copy(list);
  list(0, 0) = GmVec2(-1, -1);
  EXPECT_EQ(copy(0, 0), GmVec2(0, 0));
  EXPECT_TRUE(copy[1].open());

  GmPolygons assigned;
  assigned.push() = square(3, 3, 3);
  assigned.push();
  assigned.push();
  // The target is longer than the source, so its third polygon must go.
  assigned = list;
  ASSERT_EQ(assigned.size(), 2);
  EXPECT_EQ(assigned(0, 0), GmVec2(-1, -1));
  EXPECT_TRUE(assigned[1].open());
  assigned = assigned;
  EXPECT_EQ(assigned.size(), 2);
}

TEST(GmPolygons, InsertOutOfRangeIsFatal) {
  // The assertion report goes to the console output, not to standard error.
  GmPolygons list;
  EXPECT_EXIT(list.insert(1, GmPolygon()), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(list.insert(-1, 1), ::testing::ExitedWithCode(1), "");
}

TEST_F(GmPolygonsTest, PickVertex) {
  int polygon = -5, vertex = -5;
  // The corner (7, 2) is sqrt(0.02), about 0.14, away, which is within 0.2.
  EXPECT_TRUE(list.pick_vertex(GmVec2(6.9f, 2.1f), 0.2f, polygon, vertex));
  EXPECT_EQ(polygon, 1);
  EXPECT_EQ(vertex, 2);
  // Tolerance is a distance here: 0.2 away is too far for 0.1.
  EXPECT_FALSE(list.pick_vertex(GmVec2(7.2f, 2), 0.1f, polygon, vertex));
  // The index stays at 1 even though the pick failed, so test the return value before using it.
  EXPECT_EQ(polygon, 1);

  GmPolygons none;
  polygon = vertex = -5;
  EXPECT_FALSE(none.pick_vertex(GmVec2(0, 0), 1, polygon, vertex));
  EXPECT_EQ(polygon, -5);
  EXPECT_EQ(vertex, -5);

  // Only empty polygons: nothing is picked, so no index is handed out as a success.
  none.size(3);
  EXPECT_FALSE(none.pick_vertex(GmVec2(0, 0), 1000, polygon, vertex));
  EXPECT_EQ(polygon, -1);
  EXPECT_EQ(vertex, -1);
}

TEST_F(GmPolygonsTest, PickPolygonEdgeAndIntersections) {
  EXPECT_EQ(list.pick_polygon(GmVec2(6, 1)), 1);
  EXPECT_EQ(list.pick_polygon(GmVec2(3, 1)), -1);

  int polygon, edge;
  EXPECT_TRUE(list.pick_edge(GmVec2(6, 2.05f), 0.1f, polygon, edge));
  EXPECT_EQ(polygon, 1);
  EXPECT_EQ(edge, 2);
  EXPECT_FALSE(list.pick_edge(GmVec2(3, 1), 0.1f, polygon, edge));
  EXPECT_EQ(polygon, -1);
  EXPECT_EQ(edge, -1);

  // The segment enters the second square through its left side x = 5 and ends inside.
  EXPECT_EQ(list.intersects(GmVec2(3, 1), GmVec2(6, 1)), 1);
  EXPECT_EQ(list.intersects(GmVec2(3, 1), GmVec2(4, 1)), -1);
  EXPECT_EQ(list.intersects(square(0.5f, 0.5f, 1)), 0);
  EXPECT_EQ(list.intersects(square(2, 2, 1)), -1);
  EXPECT_EQ(GmPolygons().intersects(GmVec2(0, 0), GmVec2(1, 1)), -1);

  GmBox box;
  list.get_bounding_box(box);
  EXPECT_EQ(box.a, GmVec(0, 0, 0));
  EXPECT_EQ(box.b, GmVec(7, 2, 0));
  GmPolygons().get_bounding_box(box);
  EXPECT_TRUE(box.empty());
}

}  // namespace
