/*
 * Checks the geometry behind the collision shapes: containment, segment tests, sizes, contact
 * poses and the distance functions. Shapes are built directly or through createGeomObject, whose
 * raw pointer the tests take over, and are then queried in the space that setTransform places them
 * in. A capsule lies along its local z axis and box sizes are half extents. The expected numbers
 * follow from these two conventions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gm/gm_box.h"
#include "world/av_geom_object.h"

namespace {

// True when the points lie less than eps apart. A NaN makes the comparison false, so a broken
// result fails the check.
bool near(const GmVec& a, const GmVec& b, float eps = 1e-5f) { return (a - b).norm() < eps; }

TEST(AvGeomObject, ContainmentAndSegmentsOfEachShape) {
  AvGeomSphere sphere(1.0f);
  AvGeomBox box(GmVec(1.0f, 2.0f, 3.0f));
  AvGeomCapsule capsule(2.0f, 0.5f);  // segment (0, 0, -1) to (0, 0, 1)
  struct Row {
    AvGeomObject* shape;
    GmVec point;
    float margin;
    bool inside;
  };
  // Containment is strict: a point at exactly the sphere's radius is outside at margin 0 and
  // inside at 0.1. The margin moves the surface outwards, so 1.1 is within a box reaching to 1 +
  // 0.2. The capsule's round end stops at z 1 + 0.5 = 1.5, which leaves 1.6 outside.
  const std::vector<Row> rows = {
      {&sphere, GmVec(0.5f, 0, 0), 0.0f, true},   {&sphere, GmVec(1.0f, 0, 0), 0.0f, false},
      {&sphere, GmVec(1.0f, 0, 0), 0.1f, true},   {&box, GmVec(0.9f, 0, 0), 0.0f, true},
      {&box, GmVec(1.1f, 0, 0), 0.0f, false},     {&box, GmVec(1.1f, 0, 0), 0.2f, true},
      {&box, GmVec(0, 1.9f, 2.9f), 0.0f, true},   {&capsule, GmVec(0.4f, 0, 1.0f), 0.0f, true},
      {&capsule, GmVec(0, 0, 1.6f), 0.0f, false}, {&capsule, GmVec(0.6f, 0, 0), 0.0f, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shape->geomType() + " " + std::to_string(row.point.x) + " " +
                 std::to_string(row.point.z));
    EXPECT_EQ(row.shape->isInside(row.point, row.margin), row.inside);
  }

  struct SegmentRow {
    AvGeomObject* shape;
    GmVec a, b;
    bool hits;
  };
  // The misses are clear ones: y 1.5 passes the sphere of radius 1 by 0.5, and z 2 is 1 away from
  // the capsule's end point, twice its radius. The slanted segment near the box's corner starts at
  // x 1.5 and runs outwards, beyond the half extent of 1.
  const std::vector<SegmentRow> segments = {
      // Through the middle, and beside it.
      {&sphere, GmVec(-2, 0, 0), GmVec(2, 0, 0), true},
      {&sphere, GmVec(-2, 1.5f, 0), GmVec(2, 1.5f, 0), false},
      // Both ends outside, the closest point beyond an end.
      {&sphere, GmVec(2, 0, 0), GmVec(3, 0, 0), false},
      {&box, GmVec(-5, 0, 0), GmVec(5, 0, 0), true},
      {&box, GmVec(-5, 2.5f, 0), GmVec(5, 2.5f, 0), false},
      {&box, GmVec(1.5f, 2.5f, 0), GmVec(2.5f, 1.5f, 0), false},
      {&capsule, GmVec(-1, 0, 0.5f), GmVec(1, 0, 0.5f), true},
      {&capsule, GmVec(-1, 0, 2.0f), GmVec(1, 0, 2.0f), false},
      // Parallel to the capsule's axis: no division by zero, the true distance.
      {&capsule, GmVec(0.4f, 0, -3), GmVec(0.4f, 0, 3), true},
      {&capsule, GmVec(0.6f, 0, -3), GmVec(0.6f, 0, 3), false},
      // A query segment of zero length is a point.
      {&capsule, GmVec(0.4f, 0, 0), GmVec(0.4f, 0, 0), true},
  };
  for (const SegmentRow& row : segments) {
    SCOPED_TRACE(row.shape->geomType() + " segment at y " + std::to_string(row.a.y) + " x " +
                 std::to_string(row.a.x));
    EXPECT_EQ(row.shape->intersectsSegment(row.a, row.b, 0.0f), row.hits);
  }
}

TEST(AvGeomObject, FactoryNamesAndSizes) {
  struct Row {
    std::string type;
    GmVec size;
    std::string made;
    GmVec reported;
  };
  // The sphere reads only x of the size, so the 9s must not show up. For a capsule x is half the
  // length and y the radius, and the reported size repeats the half length in z. Names are matched
  // exactly: a capital letter, an empty name or an unknown one gives the null shape, not a null
  // pointer.
  const std::vector<Row> rows = {
      {"sphere", GmVec(0.3f, 9, 9), "sphere", GmVec(0.3f, 0.3f, 0.3f)},
      {"box", GmVec(1, 2, 3), "box", GmVec(1, 2, 3)},
      {"capsule", GmVec(0.5f, 0.1f, 0), "capsule", GmVec(0.5f, 0.1f, 0.5f)},
      {"Sphere", GmVec(2, 2, 2), "null", GmVec(1, 1, 1)},
      {"", GmVec(2, 2, 2), "null", GmVec(1, 1, 1)},
      {"cylinder", GmVec(2, 2, 2), "null", GmVec(1, 1, 1)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("'" + row.type + "'");
    std::unique_ptr<AvGeomObject> shape(createGeomObject(row.type, row.size, GmVec(), GmVec()));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->geomType(), row.made);
    EXPECT_TRUE(near(shape->getGeomSize(), row.reported));
    // The null shape ignores a new size, so it still reports 1, 1, 1 afterwards.
    shape->setGeomSize(GmVec(7, 7, 7));
    if (row.made == "null") { EXPECT_TRUE(near(shape->getGeomSize(), GmVec(1, 1, 1))); }
  }
}

TEST(AvGeomObject, CapsuleFromEndPoints) {
  // Along the parent's y axis: the local frame at the midpoint, its z along the segment.
  std::unique_ptr<AvGeomObject> upright(
      createGeomObject("capsule", GmVec(0, 0.2f, 0), GmVec(0, 0, 0), GmVec(0, 2, 0)));
  auto* capsule = dynamic_cast<AvGeomCapsule*>(upright.get());
  ASSERT_NE(capsule, nullptr);
  // The end points override the x of 0 in the size: they are 2 apart, which is reported as a half
  // length of 1. The y of the size is still the radius.
  EXPECT_TRUE(near(capsule->getGeomSize(), GmVec(1, 0.2f, 1)));
  EXPECT_TRUE(near(capsule->getLocalTransform().translation, GmVec(0, 1, 0)));
  EXPECT_TRUE(near(GmVec(0, 0, 1) * capsule->getLocalTransform().rotation, GmVec(0, 1, 0)));
  EXPECT_TRUE(near(capsule->getEndPoint1(), GmVec(0, 0, -1)));
  EXPECT_TRUE(near(capsule->getEndPoint2(), GmVec(0, 0, 1)));
  // Asked in the parent's space, where the axis runs up from y 0 to 2: 0.1 beside it is within the
  // radius of 0.2, and 0.3 is not.
  EXPECT_TRUE(capsule->isInside(GmVec(0.1f, 1.9f, 0)));
  EXPECT_FALSE(capsule->isInside(GmVec(0.3f, 1.0f, 0)));

  // Equal end points away from the origin: a capsule of length 0 at that point, along z.
  std::unique_ptr<AvGeomObject> flat(
      createGeomObject("capsule", GmVec(0, 0.2f, 0), GmVec(1, 1, 1), GmVec(1, 1, 1)));
  // Equal end points leave no direction to normalise, which could fill the transform with NaN; the
  // centre is checked for that below.
  auto* point = dynamic_cast<AvGeomCapsule*>(flat.get());
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->getGeomSize().x, 0.0f);
  EXPECT_TRUE(near(point->getLocalTransform().translation, GmVec(1, 1, 1)));
  EXPECT_TRUE(point->isInside(GmVec(1.1f, 1, 1)));
  EXPECT_FALSE(std::isnan(point->getCenter().x));
}

TEST(AvGeomObject, FollowsWhatItIsPlacedBy) {
  AvGeomSphere sphere(1.0f);
  AvTransform moved;
  moved.translation = GmVec(10, 0, 0);
  sphere.setTransform(moved);
  // Points are given in world space: 10.5 is 0.5 from the moved centre, while 0.5, inside before
  // the move, is now 9.5 away.
  EXPECT_TRUE(sphere.isInside(GmVec(10.5f, 0, 0)));
  EXPECT_FALSE(sphere.isInside(GmVec(0.5f, 0, 0)));
  EXPECT_TRUE(near(sphere.getCenter(), GmVec(10, 0, 0)));

  // A box turned a quarter about y swaps its x and z extents.
  AvGeomBox box(GmVec(1, 1, 3));
  AvTransform turned;
  turned.rotation = GmQuat(GmVec(0, 1, 0), float(M_PI / 2));
  box.setTransform(turned);
  // The half extent of 3 now lies along x, so 2.5 is inside there and outside along z, where 1 is
  // left.
  EXPECT_TRUE(box.isInside(GmVec(2.5f, 0, 0)));
  EXPECT_FALSE(box.isInside(GmVec(0, 0, 2.5f)));

  AvGeomBox fromCorners(GmBox(GmVec(-1, -2, -3), GmVec(1, 2, 3)));
  // Each half extent is half the distance between the corners: (1 + 1) / 2 = 1 on x, then 2 and 3.
  EXPECT_TRUE(near(fromCorners.getGeomSize(), GmVec(1, 2, 3)));
}

TEST(AvGeomObject, ContactPoses) {
  const GmQuat identity;
  GmVec position;
  GmQuat rotation;
  AvGeomBox box(GmVec(1, 2, 3));
  ASSERT_TRUE(box.computeContactPose(identity, position, rotation, 0.5f));
  // The pose lies on the top face: the half height 2 plus the margin 0.5. The rotation is compared
  // through the absolute w, since a quaternion and its negative are the same rotation.
  EXPECT_TRUE(near(position, GmVec(0, 2.5f, 0)));
  EXPECT_NEAR(std::fabs(rotation.w), 1.0f, 1e-5f);

  AvGeomSphere sphere(2.0f);
  ASSERT_TRUE(sphere.computeContactPose(identity, position, rotation, 0.1f));
  EXPECT_TRUE(near(position, GmVec(0, 2.1f, 0)));

  // A hand nearly upright over a box still picks the top face and comes out finite.
  const GmQuat tilted(GmVec(1, 0, 0), 1e-4f);
  ASSERT_TRUE(box.computeContactPose(tilted, position, rotation, 0.0f));
  EXPECT_TRUE(near(position, GmVec(0, 2, 0), 1e-3f));
  EXPECT_FALSE(std::isnan(rotation.w));

  AvGeomNullObject none;
  // Starts away from zero to show that the position is reset even when no pose is found.
  position = GmVec(5, 5, 5);
  EXPECT_FALSE(none.computeContactPose(tilted, position, rotation, 0.0f));
  EXPECT_TRUE(near(position, GmVec(0, 0, 0)));
}

TEST(AvGeomObject, SegmentDistances) {
  GmVec closest;
  // The projection falls at z 5 and is clamped to the end at z 2, which leaves sqrt(1 + 9).
  EXPECT_FLOAT_EQ(distancePointSegment(GmVec(0, 1, 5), GmVec(0, 0, 0), GmVec(0, 0, 2), closest),
                  std::sqrt(10.0f));
  EXPECT_TRUE(near(closest, GmVec(0, 0, 2)));
  // Equal ends make the segment a point, where projecting would divide by a squared length of
  // zero; the plain distance 3 - 1 is expected.
  EXPECT_FLOAT_EQ(distancePointSegment(GmVec(3, 0, 0), GmVec(1, 0, 0), GmVec(1, 0, 0), closest),
                  2.0f);
  struct Row {
    GmVec p1, p2, a, b;
    float distance;
  };
  // Parallel and zero-length segments have no unique solution, and others need clamping to their
  // ends. In the last row the nearest points are (0, 0, 1) and (4, 0, 3), so the distance is
  // sqrt(16 + 4).
  const std::vector<Row> rows = {
      {GmVec(0, 0, -1), GmVec(0, 0, 1), GmVec(-1, 2, 0), GmVec(1, 2, 0), 2.0f},     // crossing
      {GmVec(0, 0, -1), GmVec(0, 0, 1), GmVec(0, 3, -5), GmVec(0, 3, 5), 3.0f},     // parallel
      {GmVec(0, 0, -1), GmVec(0, 0, 1), GmVec(0, 0, 3), GmVec(0, 0, 7), 2.0f},      // in line
      {GmVec(1, 1, 1), GmVec(1, 1, 1), GmVec(1, 1, 1), GmVec(1, 1, 1), 0.0f},       // two points
      {GmVec(0, 0, -1), GmVec(0, 0, 1), GmVec(4, 0, 3), GmVec(5, 0, 9), 4.472136f}, // end to end
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.distance);
    EXPECT_NEAR(distanceSegmentSegment(row.p1, row.p2, row.a, row.b), row.distance, 1e-4f);
  }
}

}  // namespace
