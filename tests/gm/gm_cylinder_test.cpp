#include "gm/gm_cylinder.h"

#include <gtest/gtest.h>

#include "gm/gm_box.h"
#include "gm/gm_input.h"
#include "gm/gm_output.h"
#include "gm/gm_string.h"

TEST(GmCylinderTest, BoundingBoxAlongAndAcrossX) {
  GmCylinder c;
  EXPECT_STREQ(GmCylinder::class_name, "Cylinder");
  c.a = GmVec(0, 0, 0);
  c.b = GmVec(2, 0, 0);
  c.radius = 1;
  GmBox box;
  c.get_bounding_box(box);
  EXPECT_NEAR(box.a.x, 0, 1e-6f);
  EXPECT_NEAR(box.b.x, 2, 1e-6f);
  EXPECT_NEAR(box.a.y, -1, 1e-6f);
  EXPECT_NEAR(box.b.y, 1, 1e-6f);
  EXPECT_NEAR(box.a.z, -1, 1e-6f);
  EXPECT_NEAR(box.b.z, 1, 1e-6f);

  c.b = GmVec(0, 3, 0);  // far from x: the helper axis is x
  c.get_bounding_box(box);
  EXPECT_NEAR(box.a.y, 0, 1e-6f);
  EXPECT_NEAR(box.b.y, 3, 1e-6f);
  EXPECT_NEAR(box.a.x, -1, 1e-6f);
  EXPECT_NEAR(box.b.z, 1, 1e-6f);
}

// An axis pointing down -x is as parallel to x as one pointing up it: the helper axis must
// switch for both, or the rim directions vanish and the box loses its radius.
TEST(GmCylinderTest, BoundingBoxKeepsItsRadiusAlongEitherXDirection) {
  GmCylinder c;
  c.a = GmVec(2, 0, 0);
  c.b = GmVec(0, 0, 0);
  c.radius = 1;
  GmBox box;
  c.get_bounding_box(box);
  EXPECT_NEAR(box.a.x, 0, 1e-6f);
  EXPECT_NEAR(box.b.x, 2, 1e-6f);
  EXPECT_NEAR(box.a.y, -1, 1e-6f);
  EXPECT_NEAR(box.b.y, 1, 1e-6f);
  EXPECT_NEAR(box.a.z, -1, 1e-6f);
  EXPECT_NEAR(box.b.z, 1, 1e-6f);
}

TEST(GmCylinderTest, WritesAndReadsBack) {
  GmCylinder c;
  c.a = GmVec(1, 2, 3);
  c.b = GmVec(4, 5, 6);
  c.radius = 0.5f;
  GmString text;
  {
    GmOutput out(text);
    out << c;
  }
  GmInput in(text, 0);
  GmCylinder back;
  in >> back;
  EXPECT_EQ(back.a, c.a);
  EXPECT_EQ(back.b, c.b);
  EXPECT_EQ(back.radius, 0.5f);
}
