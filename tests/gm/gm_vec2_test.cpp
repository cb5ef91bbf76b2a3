/*
 * Tests the plane vector type: its pseudo angle, true angles, rotation, rescaling and text form.
 * The pseudo angle gives the order of directions without trigonometry, running from 0 up to but
 * not including 8, with 2 units per quadrant.
 */
#include "gm/gm_vec2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gm/gm_input.h"
#include "gm/gm_output.h"
#include "gm/gm_string.h"

namespace {

constexpr float kPi = 3.14159265f;

TEST(GmVec2Test, PseudoAngleTable) {
  struct Row {
    GmVec2 v;
    float expected;
  };
  // Within the first eighth the value is y / x, so (2, 1) gives 0.5. The zero vector gives 0.
  const std::vector<Row> rows = {
      {GmVec2(0, 0), 0.0f},  {GmVec2(3, 0), 0.0f},  {GmVec2(1, 1), 1.0f},   {GmVec2(0, 2), 2.0f},
      {GmVec2(-1, 1), 3.0f}, {GmVec2(-1, 0), 4.0f}, {GmVec2(-1, -1), 5.0f}, {GmVec2(0, -1), 6.0f},
      {GmVec2(1, -1), 7.0f}, {GmVec2(2, 1), 0.5f},
  };
  for (const Row& r : rows) EXPECT_FLOAT_EQ(r.v.angle_max(), r.expected) << r.v.x << ", " << r.v.y;
  const float below_eight = GmVec2(1, -0.001f).angle_max();
  EXPECT_LT(below_eight, 8.0f);
  EXPECT_GT(below_eight, 7.99f);
}

TEST(GmVec2Test, PseudoAngleDifferencesWrap) {
  // The two values are 0 and about 7.999, and the difference must go the short way round.
  EXPECT_NEAR(angle_max(GmVec2(1, 0), GmVec2(1, -0.001f)), 0.0f, 0.01f);
  EXPECT_FLOAT_EQ(angle_max(GmVec2(1, 0), GmVec2(-1, 0)), 4.0f);
  // Clockwise just below the x axis is a small negative step, not nearly +8.
  EXPECT_NEAR(angle_max_ori(GmVec2(1, 0), GmVec2(1, -0.001f)), -0.001f, 1e-4f);
  EXPECT_FLOAT_EQ(angle_max_ori(GmVec2(1, 0), GmVec2(0, 1)), 2.0f);
  // Opposite directions give +4, not -4.
  EXPECT_FLOAT_EQ(angle_max_ori(GmVec2(1, 0), GmVec2(-1, 0)), 4.0f);
  EXPECT_EQ(compare_polar(GmVec2(1, 1), GmVec2(0, 1)), -1);
  // Length does not count, so two vectors on the same ray are equal.
  EXPECT_EQ(compare_polar(GmVec2(0, 1), GmVec2(0, 2)), 0);
}

TEST(GmVec2Test, AnglesAndRotation) {
  EXPECT_FLOAT_EQ(GmVec2(0, -1).angle(), 3 * kPi / 2);
  EXPECT_GE(GmVec2(1, -1e-6f).angle(), 0.0f);
  EXPECT_NEAR(angle_ori(GmVec2(1, 0), GmVec2(0, -1)), -kPi / 2, 1e-6f);
  EXPECT_NEAR(angle_ori(GmVec2(1, 0), GmVec2(0, 1)), kPi / 2, 1e-6f);
  const GmVec2 a(0.03f, 0.3f), b = a * 2.1f;
  ASSERT_GT(dot(a, b) / (a.norm() * b.norm()), 1.0f);  // acos of this unclamped is NaN
  EXPECT_EQ(angle(a, b), 0.0f);
  EXPECT_EQ(angle(GmVec2::null, a), 0.0f);
  EXPECT_EQ(GmVec2(2, 3).ortho(), GmVec2(-3, 2));
  EXPECT_EQ(cross(GmVec2(1, 0), GmVec2(0, 1)), 1.0f);

  GmVec2 p(2, 1);
  // Relative to the center the point is (1, 0). A quarter turn makes it (0, 1), and adding the
  // center back gives (1, 2).
  p.rot(GmVec2(1, 1), kPi / 2);
  EXPECT_NEAR(p.x, 1.0f, 1e-6f);
  EXPECT_NEAR(p.y, 2.0f, 1e-6f);

  GmVec2 v(3, 4);
  // Returns the old length 5 and rescales the vector to length 10, so x goes from 3 to 6. A zero
  // vector has no direction and stays zero.
  EXPECT_FLOAT_EQ(v.len(10.0f), 5.0f);
  EXPECT_FLOAT_EQ(v.x, 6.0f);
  GmVec2 z;
  EXPECT_EQ(z.len(1.0f), 0.0f);
  EXPECT_TRUE(z.iszero());
}

TEST(GmVec2Test, TextForm) {
  GmString s;
  GmOutput out(s);
  out << GmVec2(0.5f, -2);
  EXPECT_STREQ((const char*)s, "0.5 -2.0");
  GmInput in("-1.5 +4", 0);
  // Reading accepts a leading plus sign and a number without a decimal point.
  GmVec2 v;
  in >> v;
  EXPECT_EQ(v, GmVec2(-1.5f, 4));
}

}  // namespace
