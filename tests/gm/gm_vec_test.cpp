/*
 * Checks the three-float vector type: its layout and constants, lengths and comparisons, angles,
 * rotations and text form. Exact comparisons are used where the floats come out exact, and
 * tolerances elsewhere. The angle tests first assert that their inputs really push the cosine past
 * 1, because otherwise they would pass without reaching the clamp. The rotation tests hold the
 * vector methods and GmMat to the same direction of turn.
 */
#include "gm/gm_vec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gm/gm_input.h"
#include "gm/gm_mat.h"
#include "gm/gm_output.h"
#include "gm/gm_string.h"
#include "gm_vec_expect.h"

namespace {

constexpr float kPi = 3.14159265f;

TEST(GmVecTest, LayoutAndConstants) {
  static_assert(sizeof(GmVec) == 3 * sizeof(float), "GmVec holds nothing but three floats");
  // The nine values are i, j and k in turn, so these constants must keep this order to form an
  // identity matrix.
  const float* rows = &GmVec::i.x;
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int n = 0; n < 9; ++n) EXPECT_EQ(rows[n], identity[n]) << n;
  EXPECT_EQ(GmVec::null, GmVec(0, 0, 0));
  EXPECT_EQ(GmVec::minusone, -GmVec::one);
  // These values are exact in float, so narrowing from double loses nothing and equality can be
  // used.
  const double d[3] = {1.5, -2.0, 3.25};
  const int n[3] = {4, 5, -6};
  EXPECT_EQ(GmVec(d), GmVec(1.5f, -2.0f, 3.25f));
  EXPECT_EQ(GmVec(n), GmVec(4, 5, -6));
  EXPECT_EQ(GmVec(GmVec2(7, 8)), GmVec(7, 8, 0));
}

TEST(GmVecTest, NormalizeAndLenLeaveZeroAlone) {
  GmVec z;
  z.normalize();
  EXPECT_EQ(z, GmVec::null);
  EXPECT_EQ(z.len(2.0f), 0.0f);
  EXPECT_EQ(z, GmVec::null);

  GmVec v(3, 4, 0);
  // Returns the former length 5 and scales by 2 / 5, which turns (3, 4, 0) into (1.2, 1.6, 0).
  EXPECT_FLOAT_EQ(v.len(2.0f), 5.0f);
  expect_vec_near(v, GmVec(1.2f, 1.6f, 0));
  v.normalize();
  EXPECT_NEAR(v.norm(), 1.0f, 1e-6f);
}

TEST(GmVecTest, MeasuresAndCompare) {
  EXPECT_EQ(GmVec(-7, 2, 5).norm_max(), 7.0f);
  // The component differences are 1, 4 and 0 in size, and the largest one is the distance.
  EXPECT_EQ(dist_max(GmVec(1, 1, 1), GmVec(2, -3, 1)), 4.0f);
  EXPECT_EQ(cross(GmVec::i, GmVec::j), GmVec::k);
  GmVec c;
  c.cross(GmVec::j, GmVec::k);
  EXPECT_EQ(c, GmVec::i);
  // Components are compared in the order x, y, z, and the first difference decides. In the next
  // line y gives 3 > 2, so the smaller z no longer matters.
  EXPECT_EQ(compare(GmVec(1, 2, 3), GmVec(1, 2, 4)), -1);
  EXPECT_EQ(compare(GmVec(1, 3, 0), GmVec(1, 2, 4)), 1);
  EXPECT_EQ(compare(GmVec(1, 2, 3), GmVec(1, 2, 3)), 0);
  EXPECT_TRUE(next(GmVec(1, 0, 0), GmVec(1.0005f, 0, 0), 0.001f));
  EXPECT_FALSE(next(GmVec(1, 0, 0), GmVec(1.002f, 0, 0), 0.001f));
  expect_vec_near(triangle_normal(GmVec(0, 0, 0), GmVec(2, 0, 0), GmVec(0, 3, 0)), GmVec::k);
}

// Rounding can make the cosine of nearly parallel vectors exceed 1 in magnitude; acos of that
// is NaN. The angle must come out as 0 or pi instead, and a zero vector must not give NaN.
TEST(GmVecTest, AngleClampsTheCosine) {
  const GmVec a(0.1f, 0.3f, 0.7f);
  const GmVec b = a * 2.1f;
  // The raw float cosine of this pair is past 1: unclamped, acos gives NaN.
  ASSERT_GT(dot(a, b) / (a.norm() * b.norm()), 1.0f);
  EXPECT_EQ(angle(a, b), 0.0f);
  EXPECT_FLOAT_EQ(angle(a, -b), kPi);
  // The angle depends only on the two arguments, not on the vector the method is called on.
  EXPECT_EQ(GmVec().vecAngle(a, b), 0.0f);
  EXPECT_EQ(angle(GmVec::null, a), 0.0f);

  // Even a normalized vector can have a dot product with itself slightly above 1, so the variant
  // for unit vectors needs the clamp as well.
  const GmVec u = normalize(GmVec(0.03f, 0.3f, 0.7f));
  ASSERT_GT(dot(u, u), 1.0f);
  EXPECT_EQ(angle_fornormvecs(u, u), 0.0f);
  EXPECT_FLOAT_EQ(angle_fornormvecs(u, -u), kPi);
  EXPECT_NEAR(angle(GmVec::i, GmVec::j), kPi / 2, 1e-6f);
  EXPECT_NEAR(GmVec().vecAngle(GmVec::i, GmVec(1, 1, 0)), kPi / 4, 1e-6f);
}

TEST(GmVecTest, VecYaw) {
  GmVec any(5, 5, 5);
  // Yaw is measured about the y axis, from +z toward +x, and ignores the vector it is called on. A
  // vector along y has no horizontal direction and gives 0.
  EXPECT_FLOAT_EQ(any.vecYaw(GmVec(0, 0, 1)), 0.0f);
  EXPECT_FLOAT_EQ(any.vecYaw(GmVec(1, 0, 0)), kPi / 2);
  EXPECT_EQ(any.vecYaw(GmVec(0, 3, 0)), 0.0f);
}

// Each single-axis rotation of a vector matches multiplying it by the matrix of the same
// rotation, and the hand-computed quarter turns.
TEST(GmVecTest, RotationsMatchMatricesAndHandValues) {
  struct Row {
    int axis;
    GmVec in;
    GmVec quarter_turn;
  };
  // A positive turn takes y to z, z to x and x to y. The last row shows that the component along
  // the axis stays as it was.
  const std::vector<Row> rows = {
      {0, GmVec(0, 1, 0), GmVec(0, 0, 1)},
      {1, GmVec(0, 0, 1), GmVec(1, 0, 0)},
      {2, GmVec(1, 0, 0), GmVec(0, 1, 0)},
      {2, GmVec(1, 2, 3), GmVec(-2, 1, 3)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.axis);
    GmVec v = r.in;
    GmMat m;
    if (r.axis == 0) { v.rotx(kPi / 2); m.rotx(kPi / 2); }
    if (r.axis == 1) { v.roty(kPi / 2); m.roty(kPi / 2); }
    if (r.axis == 2) { v.rotz(kPi / 2); m.rotz(kPi / 2); }
    expect_vec_near(v, r.quarter_turn);
    expect_vec_near(r.in * m, r.quarter_turn);

    // The matrix still holds the quarter turn at this point. The comparison works only because
    // rotx, roty and rotz on a matrix replace its content and do not add to it.
    GmVec w = r.in, u = r.in;
    if (r.axis == 0) { w.rotx(0.7f); m.rotx(0.7f); }
    // The y axis goes through rotY here and through roty above, so both are held to the same
    // matrix.
    if (r.axis == 1) { w.rotY(0.7f); m.roty(0.7f); }
    if (r.axis == 2) { w.rotz(0.7f); m.rotz(0.7f); }
    expect_vec_near(w, u * m);
  }
}

TEST(GmVecTest, RotatePointTurnsTheOtherWay) {
  // The same axis and angle give -z here but +z from rotx below, so the two calls cannot be
  // exchanged without negating the angle.
  expect_vec_near(rotatePoint(GmVec(0, 1, 0), GmVec::null, GmVec::i, kPi / 2), GmVec(0, 0, -1));
  GmVec v(0, 1, 0);
  v.rotx(kPi / 2);
  expect_vec_near(v, GmVec(0, 0, 1));
  // About a point other than the origin.
  expect_vec_near(rotatePoint(GmVec(2, 1, 0), GmVec(1, 1, 0), GmVec::k, kPi / 2), GmVec(1, 0, 0));
}

TEST(GmVecTest, LerpAndSwap) {
  // The weight belongs to the second vector: 0 + 0.25 * 2 = 0.5 in x.
  expect_vec_near(lerp(GmVec(0, 0, 0), GmVec(2, 4, 6), 0.25f), GmVec(0.5f, 1, 1.5f));
  GmVec a(1, 2, 3), b(4, 5, 6);
  swap(a, b);
  EXPECT_EQ(a, GmVec(4, 5, 6));
  EXPECT_EQ(b, GmVec(1, 2, 3));
}

TEST(GmVecTest, TextForm) {
  GmString s;
  GmOutput out(s);
  out << GmVec(1, 0.25f, -3);
  // Whole numbers are written with one decimal, so 1 becomes "1.0".
  EXPECT_STREQ((const char*)s, "1.0 0.25 -3.0");

  GmInput in("1 -2 +3", 0);
  GmVec v;
  in >> v;
  EXPECT_EQ(v, GmVec(1, -2, 3));
}

}  // namespace
