/*
 * Checks the flat float storage of a piecewise cubic spline, including clamped sizes, deep copies
 * and reinitialisation to zero.
 */
#include "gm/gm_spline.h"

#include <gtest/gtest.h>

TEST(GmSplineTest, SizesAndPointLayout) {
  GmSpline s(3, 4);
  // Neighbouring knots share two control points between them, so 4 knots need 3 * 4 - 2 = 10
  // points of 3 floats. Knot 1 is point 3 and starts at float 9.
  EXPECT_EQ(s.size(), 30);
  EXPECT_EQ(s.knots(), 4);
  for (int i = 0; i < s.size(); ++i) EXPECT_EQ(s.data()[i], 0.0f);
  EXPECT_EQ(s.knot(1), s.data() + 9);
  EXPECT_EQ(s.control(1, 0), s.knot(1));
  EXPECT_EQ(s.control(1, 2), s.data() + 15);
  EXPECT_EQ(s.control(2, 3), s.knot(3));

  GmSpline single(2, 0);
  EXPECT_EQ(single.size(), 2);
  EXPECT_EQ(single.knots(), 1);
  GmSpline none(-1, -5);
  EXPECT_EQ(none.size(), 0);
  EXPECT_EQ(none.dimension(), 0);
}

TEST(GmSplineTest, CopyAndReinit) {
  GmSpline s(2, 2);
  s.control(0, 1)[1] = 5.0f;
  GmSpline copy(s);
  s.control(0, 1)[1] = 1.0f;
  EXPECT_EQ(copy.control(0, 1)[1], 5.0f);
  GmSpline assigned;
  assigned = copy;
  EXPECT_EQ(assigned.size(), 8);
  EXPECT_EQ(assigned.control(0, 1)[1], 5.0f);
  assigned.init(2, 2);
  EXPECT_EQ(assigned.control(0, 1)[1], 0.0f);
}
