#include "gm/gm_quat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "gm/gm_input.h"
#include "gm/gm_mat.h"
#include "gm/gm_output.h"
#include "gm/gm_string.h"
#include "gm_vec_expect.h"

namespace {

constexpr float kPi = 3.14159265f;

void expect_quat_near(const GmQuat& actual, const GmQuat& expected, float eps = 1e-5f) {
  EXPECT_NEAR(actual.w, expected.w, eps);
  EXPECT_NEAR(actual.x, expected.x, eps);
  EXPECT_NEAR(actual.y, expected.y, eps);
  EXPECT_NEAR(actual.z, expected.z, eps);
}

void expect_block_near(const GmMat& actual, const GmMat& expected, float eps = 1e-5f) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(actual(r, c), expected(r, c), eps) << r << "," << c;
}

TEST(GmQuatTest, ConstructionAndAccess) {
  static_assert(sizeof(GmQuat) == 4 * sizeof(float), "GmQuat holds nothing but four floats");
  EXPECT_EQ(GmQuat().w, 1.0f);
  EXPECT_EQ(GmQuat::null.x, 0.0f);
  const GmQuat q(GmVec(0, 0, 2), kPi / 2);
  expect_quat_near(q, GmQuat(std::cos(kPi / 4), 0, 0, std::sin(kPi / 4)));
  // Angles beyond pi keep their negative w.
  EXPECT_LT(GmQuat(GmVec::i, 1.5f * kPi).w, 0.0f);
  expect_quat_near(GmQuat(GmVec(0, kPi / 2, 0)), GmQuat(GmVec::j, kPi / 2));
  expect_quat_near(GmQuat(GmVec::null), GmQuat::null);

  GmQuat d(1, 2, 3, 4);
  EXPECT_EQ(d.getData(3), 4.0f);
  EXPECT_EQ(d.getData(7), 0.0f);
  d.setData(7, 9.0f);
  d.setData(0, 5.0f);
  EXPECT_EQ(d.w, 5.0f);
  EXPECT_EQ(d.z, 4.0f);
}

TEST(GmQuatTest, AxisAngleQueries) {
  EXPECT_EQ(GmQuat().axis(), GmVec::i);
  EXPECT_EQ(GmQuat().angle(), 0.0f);
  const GmQuat q(GmVec(0, 3, 4), 1.2f);
  GmVec axis;
  float ang;
  q.get(axis, ang);
  expect_vec_near(axis, GmVec(0, 0.6f, 0.8f));
  EXPECT_NEAR(ang, 1.2f, 1e-5f);
  expect_vec_near(q.axisAngle(), GmVec(0, 0.6f, 0.8f) * 1.2f);
  // A float-normalised quaternion may carry w a hair above 1.
  EXPECT_FALSE(std::isnan(GmQuat(1.0000001f, 0, 0, 0).angle()));
}

// Axes and rotation vectors whose squared length overflows a float still give unit
// quaternions about their direction.
TEST(GmQuatTest, HugeAxesAndRotationVectorsGiveUnitQuaternions) {
  const GmVec directions[] = {GmVec(1e30f, 0, 0), GmVec(3e38f, 3e38f, 3e38f),
                              GmVec(-2e20f, 0, 1e20f), GmVec(0, -3.4e38f, 0)};
  for (const GmVec& v : directions) {
    SCOPED_TRACE(testing::Message() << v.x << " " << v.y << " " << v.z);
    const GmVec unit = v / std::max(std::fabs(v.x), std::max(std::fabs(v.y), std::fabs(v.z)));
    for (const GmQuat& q : {GmQuat(v), GmQuat(v, 1.0f)}) {
      EXPECT_NEAR(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, 1.0f, 1e-5f);
      const GmVec imaginary(q.x, q.y, q.z);
      EXPECT_NEAR(cross(imaginary, unit).norm(), 0.0f, 1e-5f);
    }
    expect_vec_near(GmQuat(v, 1.0f).axis(), unit / unit.norm());
  }
}

TEST(GmQuatTest, NormalizeKeepsWNonNegative) {
  GmQuat q(-1, 0, 0, 0);
  q.normalize();
  expect_quat_near(q, GmQuat(1, 0, 0, 0), 0.0f);
  GmQuat z(0, 0, 0, 0);
  z.normalize();
  EXPECT_EQ(z.w, 0.0f);
  GmQuat n(-2, 0, 2, 0);
  n.normalize();
  expect_quat_near(n, GmQuat(std::sqrt(0.5f), 0, -std::sqrt(0.5f), 0));
  const GmQuat c = GmQuat(1, 2, 3, 4).inverse();
  expect_quat_near(c, GmQuat(1, -2, -3, -4), 0.0f);
}

TEST(GmQuatTest, CompositionRotatesBySecondOperandFirst) {
  const GmQuat p(GmVec::k, kPi / 2);
  const GmQuat q(GmVec::i, kPi / 2);
  const GmVec v(0, 1, 0);
  // q takes y to z, then p leaves z alone.
  expect_vec_near(v * (p * q), GmVec(0, 0, 1));
  expect_vec_near(v * (p * q), (v * q) * p);
  // In matrices: mat(p * q) = mat(q) * mat(p).
  GmMat mp, mq, mpq;
  p.get_mat(mp);
  q.get_mat(mq);
  (p * q).get_mat(mpq);
  expect_block_near(mpq, mq * mp);
  // Rotating a vector equals multiplying it by the matrix.
  const GmQuat r(GmVec(1, -2, 0.5f), 0.9f);
  GmMat mr;
  r.get_mat(mr);
  expect_vec_near(GmVec(0.3f, 2, -1) * r, GmVec(0.3f, 2, -1) * mr);
}

TEST(GmQuatTest, GetMatMatchesGmMatRotations) {
  GmMat expected, m;
  expected.rot(GmVec(1, 2, 3), 0.7f);
  GmQuat(GmVec(1, 2, 3), 0.7f).get_mat(m);
  expect_block_near(m, expected);
  EXPECT_EQ(m.e[15], 1.0f);
  EXPECT_EQ(m.get_translation(), GmVec::null);
  float a[9];
  GmQuat(GmVec(1, 2, 3), 0.7f).get_rot_mat(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
  EXPECT_EQ(a[5], m.e[6]);
}

// Matrix -> quaternion -> matrix for every branch of the conversion: the general case and the
// half turns about x, y, z and a diagonal axis, which have w = 0.
TEST(GmQuatTest, MatrixRoundTrips) {
  struct Row {
    const char* name;
    GmVec axis;
    float angle;
    float eps;
  };
  const std::vector<Row> rows = {
      {"general", GmVec(0.3f, -0.5f, 0.8f), 1.1f, 1e-5f},
      {"small", GmVec(1, 1, 1), 0.01f, 1e-5f},
      {"half turn x", GmVec::i, kPi, 1e-5f},
      {"half turn y", GmVec::j, kPi, 1e-5f},
      {"half turn z", GmVec::k, kPi, 1e-5f},
      {"half turn diagonal", GmVec(1, 1, 0) / std::sqrt(2.0f), kPi, 1e-5f},
      {"half turn skew", GmVec(0.2f, -0.6f, 0.77f), kPi, 1e-5f},
      {"near half turn", GmVec(0, 1, 1), kPi - 1e-3f, 1e-5f},
      // A heading turned just past or short of 180 degrees: once read as a turn about z.
      {"just past half turn y", GmVec::j, kPi + 2e-4f, 1e-5f},
      {"just short of half turn y", GmVec::j, kPi - 2e-4f, 1e-5f},
      {"just past half turn x", GmVec::i, kPi + 3e-4f, 1e-5f},
      {"just short of half turn z", GmVec::k, kPi - 3e-4f, 1e-5f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    GmMat m;
    m.rot(r.axis, r.angle);
    GmQuat q(m);
    EXPECT_GE(q.w, 0.0f);
    EXPECT_NEAR(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, 1.0f, 1e-5f);
    GmMat back;
    q.get_mat(back);
    expect_block_near(back, m, r.eps);
  }
}

// A heading built up by small turns, as a walk's world offset is, stays a turn about y through
// the half turn.
TEST(GmQuatTest, AHeadingTurnedStepByStepPastAHalfTurnStaysAboutY) {
  GmMat step;
  step.rot(GmVec::j, 0.0262f);
  GmMat heading;
  for (int i = 0; i < 240; ++i) {
    heading = step * heading;
    GmQuat q(heading);
    ASSERT_NEAR(q.x, 0.0f, 1e-5f) << "step " << i;
    ASSERT_NEAR(q.z, 0.0f, 1e-5f) << "step " << i;
    GmMat back;
    q.get_mat(back);
    expect_block_near(back, heading, 1e-4f);
    // The next step starts from the quaternion, as the world offset does.
    heading = back;
  }
}

// Opposite directions have a vanishing cross product; the result must still be a unit
// rotation taking a to b. Nearly parallel ones must not produce NaN from acos.
TEST(GmQuatTest, SetBetweenVectors) {
  const std::vector<std::pair<GmVec, GmVec>> pairs = {
      {GmVec::i, GmVec::j},
      {GmVec(1, 2, 3), GmVec(-2, 0.5f, 1)},
      {GmVec::i, -GmVec::i},
      {GmVec::j, -GmVec::j},
      {GmVec(1, 1, 0), GmVec(-2, -2, 0)},
      // The raw float cosine of these two is past +1 and -1: acos of it unclamped is NaN.
      {GmVec(0.1f, 0.3f, 0.7f), GmVec(0.1f, 0.3f, 0.7f) * 2.1f},
      {GmVec(0.1f, 0.3f, 0.7f), GmVec(0.1f, 0.3f, 0.7f) * -2.1f},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(testing::Message() << p.first.x << " " << p.first.y << " " << p.first.z << " -> "
                                    << p.second.x << " " << p.second.y << " " << p.second.z);
    const GmQuat q(p.first, p.second);
    EXPECT_FALSE(std::isnan(q.w));
    EXPECT_NEAR(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, 1.0f, 1e-5f);
    expect_vec_near(normalize(p.first) * q, normalize(p.second), 1e-3f);
  }
  expect_quat_near(GmQuat(GmVec(2, 0, 0), GmVec(5, 0, 0)), GmQuat::null);
  expect_quat_near(GmQuat(GmVec::null, GmVec::i), GmQuat::null);
}

TEST(GmQuatTest, SlerpEndsAndMidpoint) {
  const GmQuat a(GmVec(1, 2, 0), 0.4f);
  const GmQuat b(GmVec(0, 1, -1), 1.3f);
  GmQuat p = a;
  expect_quat_near(slerp(p, b, 0.0f), a);
  p = a;
  expect_quat_near(slerp(p, b, 1.0f), b);
  GmQuat id;
  expect_quat_near(slerp(id, GmQuat(GmVec::k, kPi / 2), 0.5f), GmQuat(GmVec::k, kPi / 4));
  // Nearly equal rotations take the linear branch and stay unit.
  id = GmQuat();
  const GmQuat r = slerp(id, GmQuat(GmVec::k, 0.01f), 0.5f);
  expect_quat_near(r, GmQuat(GmVec::k, 0.005f));
}

// q and -q are one rotation; slerp must go the short way and flip its first operand in place.
TEST(GmQuatTest, SlerpTakesTheShortWay) {
  const GmQuat q(GmVec(0, 0, 1), 0.6f);
  const GmQuat minus_q(-q.w, -q.x, -q.y, -q.z);
  for (float t : {0.0f, 0.3f, 1.0f}) {
    GmQuat p = q;
    expect_quat_near(slerp(p, minus_q, t), q);
    expect_quat_near(p, minus_q, 0.0f);
  }
  // From +10 degrees to the sign-flipped form of +350 degrees (i.e. -10 degrees): the short way
  // passes through 0, not through 180.
  GmQuat from(GmVec::k, 10.0f * kPi / 180);
  const GmQuat to(GmVec::k, 350.0f * kPi / 180);  // w < 0
  ASSERT_LT(to.w, 0.0f);
  GmQuat mid = slerp(from, to, 0.5f);
  expect_quat_near(mid, GmQuat::null);
  EXPECT_GE(mid.w, 0.0f);
  GmQuat from2(GmVec::k, 10.0f * kPi / 180);
  GmQuat quarter = slerp(from2, to, 0.25f);
  expect_vec_near(GmVec::i * quarter, GmVec(std::cos(5.0f * kPi / 180), std::sin(5.0f * kPi / 180), 0), 1e-3f);
}

TEST(GmQuatTest, EulerInDegrees) {
  expect_vec_near(GmQuat(GmVec::j, kPi / 2).getEuler(), GmVec(0, 90, 0), 1e-3f);
  expect_vec_near(GmQuat(GmVec::i, 0.5f).getEuler(), GmVec(0.5f * 180 / kPi, 0, 0), 1e-3f);
  expect_vec_near(GmQuat(GmVec::k, -0.25f).getEuler(), GmVec(0, 0, -0.25f * 180 / kPi), 1e-3f);
  // Not normalised first by the caller.
  expect_vec_near(GmQuat(2, 0, 0, 0).getEuler(), GmVec::null, 1e-6f);
}

TEST(GmQuatTest, TextForm) {
  GmInput in("axis 0 0 1 ang 90", 0);
  GmQuat q;
  in >> q;
  expect_quat_near(q, GmQuat(GmVec::k, kPi / 2));

  GmString s;
  GmOutput out(s);
  out << q;
  GmInput back((const char*)s, 0);
  GmString word;
  back.get_token(word);
  EXPECT_STREQ((const char*)word, "axis");
  GmVec axis;
  back >> axis;
  expect_vec_near(axis, GmVec::k, 1e-6f);
  back.get_token(word);
  EXPECT_STREQ((const char*)word, "ang");
  float degrees = 0;
  back >> degrees;
  EXPECT_NEAR(degrees, 90.0f, 1e-3f);

  GmString id_text;
  GmOutput id_out(id_text);
  id_out << GmQuat();
  EXPECT_STREQ((const char*)id_text, "axis 1.0 0.0 0.0 ang 0.0");
}

}  // namespace
