/*
 * Checks a 4x4 float matrix against values worked out by hand or against an equivalent product.
 * Points are row vectors multiplied from the left, so in a product the left matrix acts first and
 * the translation sits in the last row. Later tests build on that convention for inverses,
 * projection, view matrices and rotations between vectors. Singular matrices and vectors without a
 * direction have defined results, while a null source pointer ends the process, which is why that
 * case runs as a death test.
 */
#include "gm/gm_mat.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gm/gm_input.h"
#include "gm/gm_output.h"
#include "gm/gm_string.h"
#include "gm_vec_expect.h"

namespace {

constexpr float kPi = 3.14159265f;

// Compares element by element, so a failure names the index that differs; an eps of zero demands
// equal values.
void expect_mat_near(const GmMat& actual, const GmMat& expected, float eps = 1e-5f) {
  for (int n = 0; n < 16; ++n) EXPECT_NEAR(actual.e[n], expected.e[n], eps) << "element " << n;
}

TEST(GmMatTest, LayoutAndAccess) {
  static_assert(sizeof(GmMat) == 16 * sizeof(float), "GmMat holds nothing but sixteen floats");
  // Every element equals its own index, which makes the layout visible: row 2, column 1 is 2 * 4 +
  // 1 = 9. The e32 style of name counts from one and means the same element.
  GmMat m(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  EXPECT_EQ(m(2, 1), 9.0f);
  EXPECT_EQ(m.e32(), 9.0f);
  EXPECT_EQ(m.get(3, 0), 12.0f);
  EXPECT_EQ(m.get_translation(), GmVec(12, 13, 14));
  EXPECT_EQ(m.e41(), 12.0f);
  // Sets three elements of the second row and leaves the fourth, index 7, as it was.
  m.setl2(GmVec(-1, -2, -3));
  EXPECT_EQ(m[4], -1.0f);
  EXPECT_EQ(m[7], 7.0f);
  // Clears the translation but keeps the rest, so index 15 still holds 15.
  const GmMat r = m.get_rotation();
  EXPECT_EQ(r.get_translation(), GmVec::null);
  EXPECT_EQ(r[15], 15.0f);
  double d[16];
  // Small whole numbers are exact in both float and double, so the round trip can be compared for
  // equality.
  m.get_double(d);
  EXPECT_EQ(GmMat(d), m);
  EXPECT_TRUE(GmMat().isid());
  EXPECT_TRUE(GmMat::null.isnull());
}

// Hand-computed products of a point with the builders.
TEST(GmMatTest, PointTransformsTable) {
  struct Row {
    const char* name;
    GmMat m;
    GmVec in;
    GmVec out;
  };
  // Quarter turns make the results readable by eye: about z, x goes to y and y to -x, so (1, 2, 3)
  // becomes (-2, 1, 3).
  GmMat t, rz, rx, ry, s, axis_rot;
  t.translation(10, 0, 0);
  rz.rotz(kPi / 2);
  rx.rotx(kPi / 2);
  ry.roty(kPi / 2);
  s.scale(2, 3, 4);
  axis_rot.rot(GmVec(1, 1, 1), 2 * kPi / 3);  // cycles the axes x -> y -> z
  const std::vector<Row> rows = {
      {"translation", t, GmVec(1, 2, 3), GmVec(11, 2, 3)},
      {"rotz", rz, GmVec(1, 2, 3), GmVec(-2, 1, 3)},
      {"rotx", rx, GmVec(1, 2, 3), GmVec(1, -3, 2)},
      {"roty", ry, GmVec(1, 2, 3), GmVec(3, 2, -1)},
      {"scale", s, GmVec(1, 1, 1), GmVec(2, 3, 4)},
      {"rot about (1,1,1)", axis_rot, GmVec(1, 0, 0), GmVec(0, 1, 0)},
      {"rot about (1,1,1)", axis_rot, GmVec(0, 0, 1), GmVec(1, 0, 0)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    expect_vec_near(r.in * r.m, r.out);
  }
}

TEST(GmMatTest, RotAboutXEqualsRotx) {
  GmMat a, b;
  // The axis has length 3, so this also shows that its length does not affect the rotation.
  a.rot(GmVec(3, 0, 0), 0.8f);
  b.rotx(0.8f);
  expect_mat_near(a, b);
}

TEST(GmMatTest, ProductOrderAndAliasing) {
  GmMat t, r;
  t.translation(1, 0, 0);
  r.rotz(kPi / 2);
  // Row vectors: t * r translates first, then rotates.
  expect_vec_near(GmVec::null * (t * r), GmVec(0, 1, 0));
  expect_vec_near(GmVec::null * (r * t), GmVec(1, 0, 0));

  // Taken without symmetry, so that mixed-up rows and columns would change the product.
  GmMat a(1, 2, 0, 0, 0, 1, 3, 0, 4, 0, 1, 0, 1, 2, 3, 1);
  const GmMat square = a * a;
  GmMat alias = a;
  // The target is also both operands, so writing results before the inputs have been read would
  // spoil the later elements.
  alias.mult(alias, alias);
  EXPECT_EQ(alias, square);
  // Row 0 (1, 2, 0, 0) times column 0 (1, 0, 4, 1) gives 1; times column 1 (2, 1, 0, 2) it gives
  // 4.
  EXPECT_FLOAT_EQ(square.e[0], 1 * 1 + 2 * 0 + 0 * 4 + 0 * 1);
  EXPECT_FLOAT_EQ(square.e[1], 1 * 2 + 2 * 1 + 0 * 0 + 0 * 2);
  GmMat b = a;
  b *= a;
  EXPECT_EQ(b, square);
}

TEST(GmMatTest, HomogeneousDivide) {
  GmMat m;
  // Makes w equal to 2 for every point, so the result comes out halved.
  m.e[15] = 2.0f;
  expect_vec_near(GmVec(2, 4, 6) * m, GmVec(1, 2, 3));
  // w exactly 0: returned undivided.
  m.e[15] = 0.0f;
  expect_vec_near(GmVec(2, 4, 6) * m, GmVec(2, 4, 6));
  GmMat p;
  p.e[12] = 2.0f;  // transposed form reads the last row as w
  // Here w = 2 * 1 + 1 = 3, which divides the otherwise unchanged point.
  expect_vec_near(p * GmVec(1, 3, 5), GmVec(1, 3, 5) / 3.0f);
}

TEST(GmMatTest, InverseMatchesHandValuesAndUndoesTheMatrix) {
  GmMat s;
  s.scale(2, 4, 8);
  s.set_translation(GmVec(2, 4, 8));
  // Inverse of scale-then-translate by hand: diagonal 1/2, 1/4, 1/8 and translation -1 each.
  GmMat expected(0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -1, -1, -1, 1);
  expect_mat_near(s.inverse(), expected);
  // The product of the three scales, 2 * 4 * 8; the translation has no part in it.
  EXPECT_FLOAT_EQ(s.det(), 64.0f);

  // The 0.5 in the last column makes this more than an affine matrix, so a shortcut inverse for
  // rotation and translation would fail. Both product orders are tried.
  GmMat general(2, 1, 0, 0.5f, 0, 3, 1, 0, 1, 0, 4, 0, 5, -2, 1, 1);
  expect_mat_near(general * general.inverse(), GmMat::id, 1e-5f);
  expect_mat_near(general.inverse() * general, GmMat::id, 1e-5f);
  GmMat inverted = general;
  inverted.invert();
  expect_mat_near(inverted, general.inverse(), 0.0f);
}

TEST(GmMatTest, SingularInverse) {
  EXPECT_TRUE(GmMat::null.inverse().isid());
  GmMat kept(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9);
  const GmMat before = kept;
  // Row 1 is twice row 0, so there is no inverse. This form leaves its target untouched, whereas
  // the returning form and invert give the identity.
  GmMat(1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1).inverse(kept);
  EXPECT_EQ(kept, before);
  GmMat singular = GmMat::null;
  singular.invert();
  EXPECT_TRUE(singular.isid());
}

TEST(GmMatTest, RigidInverse) {
  GmMat m;
  // The rigid inverse relies on the matrix being a rotation plus a translation, without scale or
  // shear, so the test matrix is just that.
  m.rotx(0.5f);
  m.set_translation(GmVec(1, 2, 3));
  expect_mat_near(m.rigidInverse() * m, GmMat::id, 1e-6f);
  expect_mat_near(m.rigidInverse(), m.inverse(), 1e-6f);
}

TEST(GmMatTest, Perspective) {
  GmMat p;
  // With a 90 degree angle the scale is 1 / tan(45°) = 1. For near 1 and far 100 the depth terms
  // are 101 / -99 and 200 / -99, and the -1 at index 11 puts -z into w.
  p.perspective(kPi / 2, 1, 1, 100);
  GmMat expected = GmMat::null;
  expected.e[0] = 1;
  expected.e[5] = 1;
  expected.e[10] = -101.0f / 99.0f;
  expected.e[11] = -1;
  expected.e[14] = -200.0f / 99.0f;
  expect_mat_near(p, expected, 1e-6f);
  EXPECT_EQ(p.e[15], 0.0f);
  // Aspect 2 halves the horizontal scale; the near plane maps to depth -1, the far to +1.
  p.perspective(kPi / 2, 2, 1, 100);
  EXPECT_NEAR(p.e[0], 0.5f, 1e-6f);
  // At z = -1: (101 - 200) / 99 = -1 with w = 1. At z = -100: (10100 - 200) / 99 = 100, divided by
  // w = 100.
  EXPECT_NEAR((GmVec(0, 0, -1) * p).z, -1.0f, 1e-5f);
  EXPECT_NEAR((GmVec(0, 0, -100) * p).z, 1.0f, 1e-5f);
}

TEST(GmMatTest, LookAt) {
  GmMat m;
  // Looking down -z with y up, the viewer's axes match the world's, so just the shift by the eye
  // position is left.
  m.look_at(GmVec(0, 0, 5), GmVec::null, GmVec::j);
  GmMat t;
  t.translation(0, 0, -5);
  expect_mat_near(m, t);

  // From +x towards the origin: the world origin lies 3 ahead (-z in view space) and world y stays up.
  m.look_at(GmVec(3, 0, 0), GmVec::null, GmVec::j);
  expect_vec_near(GmVec::null * m, GmVec(0, 0, -3));
  expect_vec_near(GmVec(3, 1, 0) * m, GmVec(0, 1, 0));
  expect_vec_near(GmVec(3, 0, -1) * m, GmVec(1, 0, 0));  // -z is on the viewer's right
}

// The cosine of nearly parallel vectors may round past 1; the rotation must stay finite, and
// opposite vectors must give a proper half turn (a rotation, determinant +1).
TEST(GmMatTest, RotBetweenVectors) {
  const GmVec a(0.1f, 0.3f, 0.7f);
  const GmVec b = a * 2.1f;
  // Confirms the premise: if these inputs no longer rounded past 1, the checks below would pass
  // without testing the clamp.
  ASSERT_GT(dot(a, b) / (a.norm() * b.norm()), 1.0f);  // acos of this unclamped is NaN
  GmMat m;
  m.rot(a, b);
  for (float v : m.e) EXPECT_FALSE(std::isnan(v));
  expect_mat_near(m, GmMat::id, 1e-5f);
  m.rot(a, -b);
  for (float v : m.e) EXPECT_FALSE(std::isnan(v));
  expect_vec_near(a * m, -a);

  m.rot(GmVec::i, GmVec::j);
  expect_vec_near(GmVec::i * m, GmVec::j);
  m.rot(GmVec(1, 2, 3), GmVec(-3, 1, 2));
  // A rotation keeps lengths, so the vectors are compared as unit vectors.
  expect_vec_near(normalize(GmVec(1, 2, 3)) * m, normalize(GmVec(-3, 1, 2)));

  // A half turn needs an axis perpendicular to d, and no single fixed helper vector can supply one
  // for every d, so the three axes are tried along with slanted directions.
  const std::vector<GmVec> dirs = {GmVec::i, GmVec::j, GmVec::k, GmVec(1, 1, 0), GmVec(0.2f, -0.5f, 0.9f)};
  for (const GmVec& d : dirs) {
    m.rot(d, -d);
    // A reflection would also send d to -d, but its determinant is -1.
    EXPECT_NEAR(m.det3x3(), 1.0f, 1e-5f);
    expect_vec_near(d * m, -d);
  }
  // A null vector has no direction to turn from, and the result is the identity.
  m.rot(GmVec::null, GmVec::i);
  EXPECT_TRUE(m.isid());
}

TEST(GmMatTest, InPlaceModifiers) {
  GmMat m;
  m.e[1] = 1e-7f;
  m.e[2] = 2e-6f;
  m.e[3] = -1e-6f;
  // The limit itself counts as small: -1e-6 becomes 0, while 2e-6 is kept.
  m.round(1e-6f);
  EXPECT_EQ(m.e[1], 0.0f);
  EXPECT_EQ(m.e[2], 2e-6f);
  EXPECT_EQ(m.e[3], 0.0f);

  GmMat a(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  GmMat t3 = a;
  t3.transpose3x3();
  // Only the upper left 3x3 block is swapped, for example indices 1 and 4; the last row and the
  // last column stay in place.
  EXPECT_EQ(t3, GmMat(0, 4, 8, 3, 1, 5, 9, 7, 2, 6, 10, 11, 12, 13, 14, 15));
  GmMat t4 = a;
  t4.transpose();
  EXPECT_EQ(t4(1, 3), a(3, 1));
  t4.transpose();
  EXPECT_EQ(t4, a);

  GmMat s;
  s.combine_scale(2, 3, 4);
  GmMat diag;
  diag.scale(2, 3, 4);
  EXPECT_EQ(s, diag);
  GmMat r;
  r.rotz(0.3f);
  GmMat rs = r;
  // The scale acts after what the matrix already does, like a multiplication from the right.
  rs.combine_scale(2, 3, 4);
  expect_mat_near(rs, r * diag, 1e-6f);
}

TEST(GmMatTest, TranslationCombination) {
  GmMat r;
  r.rotz(kPi / 2);
  r.set_translation(GmVec(0, 0, 7));
  GmMat right = r;
  // Added after the rotation, the step stays (1, 0, 0) and the translation becomes (1, 0, 7).
  // Added from the left it is rotated first, giving (0, 1, 7).
  right.right_combine_translation(GmVec(1, 0, 0));
  GmMat t;
  t.translation(1, 0, 0);
  expect_mat_near(right, r * t);
  GmMat left = r;
  left.left_combine_translation(GmVec(1, 0, 0));
  expect_mat_near(left, t * r);
}

TEST(GmMatTest, ProjXy) {
  GmMat m;
  const GmVec p1(1, 1, 1), p2(1, 3, 1), p3(1, 1, 5);
  // The first point becomes the origin, the second lands on the x axis and the third in the xy
  // plane. Distances are kept: the second is 2 away from the first and the third 4.
  m.projxy(p1, p2, p3);
  expect_vec_near(p1 * m, GmVec::null);
  expect_vec_near(p2 * m, GmVec(2, 0, 0));
  expect_vec_near(p3 * m, GmVec(0, 4, 0));
}

TEST(GmMatTest, NormsAndDistances) {
  GmMat a, b;
  // A default matrix is the identity, so the two differ by 3 in one element: the distance is 3 and
  // its square 9.
  b.e[0] = 4.0f;
  EXPECT_FLOAT_EQ(dist(a, b), 3.0f);
  EXPECT_FLOAT_EQ(dist2(a, b), 9.0f);
  // The limit is inclusive, so a distance of exactly 3 still counts as near.
  EXPECT_TRUE(a.isnext(b, 3.0f));
  EXPECT_FALSE(a.isnext(b, 2.9f));
  EXPECT_FLOAT_EQ(GmMat::id.norm(), 2.0f);
}

TEST(GmMatTest, TextForm) {
  GmString s;
  GmOutput out(s);
  out << GmMat::id;
  EXPECT_STREQ((const char*)s,
               "1.0 0.0 0.0 0.0\n0.0 1.0 0.0 0.0\n0.0 0.0 1.0 0.0\n0.0 0.0 0.0 1.0\n");

  // These values are all exact in binary and short in decimal, so reading the text back must give
  // equality.
  GmMat m(0.5f, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, -15.25f);
  GmString text;
  GmOutput writer(text);
  writer << m;
  GmInput in((const char*)text, 0);
  GmMat back;
  in >> back;
  EXPECT_EQ(back, m);
}

// Death tests match their pattern against stderr, so stdout is redirected there in the child
// process. Exit code 2 marks a failed reopening of stdin and cannot be mistaken for the expected
// 1.
TEST(GmMatDeathTest, NullPointerIsAnAssertion) {
  const float* none = nullptr;
  // The fatal error waits for a key; an empty standard input lets it go on at once.
  EXPECT_EXIT(
      {
        if (!std::freopen("/dev/null", "r", stdin)) std::exit(2);
        dup2(STDERR_FILENO, STDOUT_FILENO);  // the report goes to the console, i.e. stdout
        GmMat m(none);
      },
      ::testing::ExitedWithCode(1), "GM_ASSERT failure in .*gm_mat");
}

}  // namespace
