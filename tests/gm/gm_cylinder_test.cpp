#include "gm/gm_cylinder.h"

#include <gtest/gtest.h>

#include "gm/gm_box.h"
#include "gm/gm_input.h"
#include "gm/gm_output.h"
#include "gm/gm_string.h"

TEST(GmCylinderTest, BoundingBoxOfTheRimAlongAndAcrossX) {
  EXPECT_STREQ(GmCylinder::class_name, "Cylinder");
  struct Case {
    GmVec a, b;
    GmVec min, max;
  };
  // Radius 1 throughout. An axis pointing down -x is as parallel to x as one pointing up it:
  // the helper axis must switch for both, or the rim directions vanish and the box loses its
  // radius.
  const Case cases[] = {
      {GmVec(0, 0, 0), GmVec(2, 0, 0), GmVec(0, -1, -1), GmVec(2, 1, 1)},
      {GmVec(2, 0, 0), GmVec(0, 0, 0), GmVec(0, -1, -1), GmVec(2, 1, 1)},
      {GmVec(0, 0, 0), GmVec(0, 3, 0), GmVec(-1, 0, -1), GmVec(1, 3, 1)},
  };
  for (const Case& row : cases) {
    GmCylinder c;
    c.a = row.a;
    c.b = row.b;
    c.radius = 1;
    GmBox box;
    c.get_bounding_box(box);
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(box.a[axis], row.min[axis], 1e-6f) << "b " << row.b.x << " axis " << axis;
      EXPECT_NEAR(box.b[axis], row.max[axis], 1e-6f) << "b " << row.b.x << " axis " << axis;
    }
  }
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
