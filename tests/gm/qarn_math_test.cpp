/*
 * Checks the rotation types against each other and the spline helpers against values worked out by
 * hand. Rotations are built as quaternions, Euler angles or matrices, converted, and compared
 * either as rotations or by what they do to a vector. Expected results encode the conventions: z
 * is forward, y is up, angles are in degrees unless a flag says radians, and roll is applied
 * before pitch and pitch before heading. Degenerate inputs such as zero axes, straight-up
 * directions and singular matrices have fixed results of their own.
 */
#include "gm/qarn_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using qarn::euler_t;
using qarn::matrix_t;
using qarn::quat_t;
using qarn::vector_t;

namespace {

constexpr double kTol = 1e-9;

void expect_vec(const vector_t& v, double x, double y, double z, double tol = 1e-9) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

// Same rotation: q and -q are equal rotations.
void expect_same_rotation(const quat_t& a, const quat_t& b, double tol = 1e-9) {
  // For unit quaternions the dot product is 1 when they are equal and -1 when one is the negative
  // of the other, so its absolute value covers both.
  EXPECT_NEAR(std::fabs(qarn::dot(a, b)), 1.0, tol) << a.w << " " << a.x << " " << a.y << " " << a.z << " vs "
                                                    << b.w << " " << b.x << " " << b.y << " " << b.z;
}

// Takes a plain function pointer, so the lambdas passed in cannot capture and must build their
// matrices themselves.
std::string capture_stdout(void (*body)()) {
  testing::internal::CaptureStdout();
  body();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(QarnQuatTest, AxisAngleNeedNotBeUnitAndZeroAxisIsIdentity) {
  // The last argument is 0 for degrees and 1 for radians. The axis of length 2 is scaled to 1, so
  // w is the cosine of half the angle, 45 degrees.
  quat_t q(90.0, vector_t(0, 0, 2), 0);
  EXPECT_NEAR(q.w, std::cos(M_PI / 4), kTol);
  EXPECT_NEAR(q.x, 0.0, kTol);
  EXPECT_NEAR(q.y, 0.0, kTol);
  EXPECT_NEAR(q.z, std::sin(M_PI / 4), kTol);

  quat_t r(M_PI / 2, vector_t(0, 0, 1), 1);
  expect_same_rotation(q, r);

  // A zero axis has no direction to normalise; the angle of 30 is ignored and the identity
  // results.
  quat_t id(30.0, vector_t(0, 0, 0), 0);
  EXPECT_EQ(id.w, 1.0);
  EXPECT_EQ(id.x, 0.0);
  quat_t tiny(vector_t(1e-8, 0, 0));
  EXPECT_EQ(tiny.w, 1.0);
}

TEST(QarnQuatTest, ConstructorsNormalise) {
  quat_t q(2.0, 0.0, 0.0, 2.0);
  EXPECT_NEAR(q.w * q.w + q.z * q.z, 1.0, kTol);
  // Four zeros cannot be scaled to length 1 and become the identity instead.
  quat_t zero(0.0, 0.0, 0.0, 0.0);
  EXPECT_EQ(zero.w, 1.0);
  quat_t f(1.0f, 1.0f, 0.0f, 0.0f);
  EXPECT_NEAR(f.w, std::sqrt(0.5), 1e-7);
}

TEST(QarnQuatTest, RotationFollowsRowVectorConvention) {
  quat_t about_z(90.0, vector_t(0, 0, 1), 0);
  expect_vec(about_z.rotate(vector_t(1, 0, 0)), 0, 1, 0);
  quat_t about_y(90.0, vector_t(0, 1, 0), 0);
  expect_vec(about_y.rotate(vector_t(0, 0, 1)), 1, 0, 0);
  // The product rotates by its right operand first.
  quat_t both = about_y * about_z;
  // The order matters here: z first takes (1,0,0) to (0,1,0), which y leaves alone, while y first
  // would give (0,0,-1).
  vector_t v(1, 0, 0);
  vector_t stepwise = about_y.rotate(about_z.rotate(v));
  vector_t at_once = both.rotate(v);
  expect_vec(at_once, stepwise.x, stepwise.y, stepwise.z);
  // The conjugate undoes the rotation.
  quat_t back = about_z.conjugate() * about_z;
  EXPECT_NEAR(back.w, 1.0, kTol);
}

TEST(QarnQuatTest, EulerRoundTripsAndRollIsAppliedFirst) {
  // The pitches, in x, stay inside 90 degrees either way; beyond that the same rotation would come
  // back as a different set of three angles.
  const std::vector<euler_t> rows = {{10, 20, 30}, {-45, 120, 5}, {70, -170, 60}, {0, 90, 0}, {-30, 0, -150}};
  for (const euler_t& e : rows) {
    quat_t q(e);
    euler_t back = q.euler();
    EXPECT_NEAR(back.x, e.x, 1e-5) << e.x << " " << e.y << " " << e.z;
    EXPECT_NEAR(back.y, e.y, 1e-5) << e.x << " " << e.y << " " << e.z;
    EXPECT_NEAR(back.z, e.z, 1e-5) << e.x << " " << e.y << " " << e.z;
    euler_t from_matrix = matrix_t(q).euler();
    EXPECT_NEAR(from_matrix.x, e.x, 1e-5);
    EXPECT_NEAR(from_matrix.y, e.y, 1e-5);
    EXPECT_NEAR(from_matrix.z, e.z, 1e-5);

    quat_t p(e.x, vector_t(1, 0, 0), 0), h(e.y, vector_t(0, 1, 0), 0), r(e.z, vector_t(0, 0, 1), 0);
    vector_t v(0.3, -0.4, 0.5);
    // Roll about z, then pitch about x, then heading about y.
    vector_t stepwise = h.rotate(p.rotate(r.rotate(v)));
    vector_t at_once = q.rotate(v);
    expect_vec(at_once, stepwise.x, stepwise.y, stepwise.z);
  }
}

TEST(QarnQuatTest, PitchOfNinetyStaysBelowNinety) {
  euler_t e = quat_t(euler_t(90, 0, 0)).euler();
  // The sine is capped at 0.99999995, so the pitch ends near 89.98 degrees. Close to the pole
  // heading and roll turn about the same axis, and roll is set to 0.
  EXPECT_NEAR(e.x, std::asin(1.9999999 * 0.5) * qarn::DEG_PER_RAD, 1e-9);
  EXPECT_LT(e.x, 90.0);
  EXPECT_NEAR(e.y, 0.0, 1e-6);
  EXPECT_EQ(e.z, 0.0);
}

TEST(QarnQuatTest, SwingTwistRoundTripsAndHalfTurnWithoutTwist) {
  struct Row { double sx, sy, twist; };
  const std::vector<Row> rows = {{30, -20, 45}, {0, 0, 90}, {10, 0, 0}, {-60, 25, -120}};
  for (const Row& r : rows) {
    vector_t st = quat_t(r.sx, r.sy, r.twist, false).swing_twist();
    expect_vec(st, r.sx, r.sy, r.twist, 1e-6);
  }
  vector_t radians = quat_t(0.5, 0.0, 0.25, true).swing_twist();
  // The flag affects the input only; swing_twist returns degrees in either case.
  expect_vec(radians, 0.5 * qarn::DEG_PER_RAD, 0, 0.25 * qarn::DEG_PER_RAD, 1e-6);

  // Signed comparisons: a negative w with a small z is the degenerate half turn too.
  quat_t half;
  half.w = -0.6;
  half.x = 0.8;
  half.y = 0.0;
  half.z = 0.0;
  expect_vec(half.swing_twist(), 180, 0, 0);
}

TEST(QarnQuatTest, SlerpTakesShorterArcAndHandlesEqualEnds) {
  quat_t q(euler_t(10, 40, -20));
  quat_t neg = q;
  neg.w = -q.w;
  neg.x = -q.x;
  neg.y = -q.y;
  neg.z = -q.z;
  for (double t : {0.0, 0.3, 1.0}) expect_same_rotation(qarn::slerp(q, q, t), q);
  // The ends are opposite in sign but equal as rotations. Without flipping one of them, the
  // halfway blend would cancel to zero; the result must match q itself, so no absolute value is
  // taken.
  quat_t mid = qarn::slerp(q, neg, 0.5);
  EXPECT_NEAR(qarn::dot(mid, q), 1.0, 1e-9);

  quat_t to(90.0, vector_t(0, 0, 1), 0);
  expect_same_rotation(qarn::slerp(quat_t(), to, 0.5), quat_t(45.0, vector_t(0, 0, 1), 0));
  expect_same_rotation(qarn::slerp(quat_t(), to, 0.0), quat_t());
  expect_same_rotation(qarn::slerp(quat_t(), to, 1.0), to);
  expect_same_rotation(to.scale(0.5), quat_t(45.0, vector_t(0, 0, 1), 0));

  euler_t a(0, 80, 0), b(0, 20, 0);
  // The fraction weights the object itself, not the argument: 0.25 * 80 + 0.75 * 20 = 35. This is
  // the reverse of slerp, where 0 gives the first end.
  EXPECT_NEAR(a.lerp(b, 0.25).y, 35.0, 1e-6);
  EXPECT_NEAR(a.scale(0.5).y, 40.0, 1e-6);
}

TEST(QarnMatrixTest, QuatConversionCoversHalfTurns) {
  // A half turn has w = 0, so the conversion cannot divide by w and must work from x, y or z. The
  // rows make each of these the largest in turn and also include ties.
  const std::vector<quat_t> rows = {
      quat_t(euler_t(20, -30, 40)), quat_t(180.0, vector_t(1, 0, 0), 0), quat_t(180.0, vector_t(0, 1, 0), 0),
      quat_t(180.0, vector_t(0, 0, 1), 0), quat_t(180.0, vector_t(1, 1, 0), 0), quat_t(179.0, vector_t(0, 1, 1), 0)};
  for (const quat_t& q : rows) expect_same_rotation(matrix_t(q).quat(), q, 1e-9);
}

TEST(QarnMatrixTest, ProductInverseAndSingularMatrix) {
  matrix_t r(quat_t(euler_t(15, 25, 35)));
  // The fourth row holds the translation, as suits row vectors, so the inverse has to undo both
  // the rotation and the shift.
  r.m[3][0] = 1.0;
  r.m[3][1] = -2.0;
  r.m[3][2] = 3.0;
  matrix_t product = r * r.inverse();
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(product.m[i][j], i == j ? 1.0 : 0.0, 1e-12);

  std::string out = capture_stdout([] {
    matrix_t zero;
    for (auto& row : zero.m)
      for (double& v : row) v = 0.0;
    // inverse() gives the identity for a matrix without an inverse, whereas inverse4x4 returns 0
    // and leaves its output matrix as it was.
    matrix_t inv = zero.inverse();
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_EQ(inv.m[i][j], i == j ? 1.0 : 0.0);
    matrix_t untouched;
    untouched.m[0][1] = 5.0;
    EXPECT_EQ(qarn::inverse4x4(zero, untouched), 0);
    EXPECT_EQ(untouched.m[0][1], 5.0);
  });
  // The message appears once for each of the two failed inversions.
  EXPECT_EQ(out, "inverse4x4 ERR: non-singular matrix\ninverse4x4 ERR: non-singular matrix\n");
}

TEST(QarnMatrixTest, StackRestoresAndCopiesStartEmpty) {
  matrix_t m;
  m.m[3][0] = 7.0;
  m.push();
  m.m[3][0] = 9.0;
  m.push();
  EXPECT_EQ(m.stack_depth(), 2);
  matrix_t copy(m);
  // A copy takes the current elements but none of the saved ones, so the two matrices do not share
  // a stack.
  EXPECT_EQ(copy.stack_depth(), 0);
  EXPECT_EQ(copy.m[3][0], 9.0);
  // Overwrites the current value with 0, so the 9 and then the 7 can only come from the stack.
  m.m[3][0] = 0.0;
  m.pop();
  EXPECT_EQ(m.m[3][0], 9.0);
  m.pop();
  EXPECT_EQ(m.m[3][0], 7.0);
  std::string out = capture_stdout([] {
    matrix_t empty;
    empty.pop();
  });
  EXPECT_EQ(out, "matrix_t::pop ERR: stack exceeded\n");
  m.push();  // freed by the destructor
}

TEST(QarnEulerTest, DirectionConstructorLooksAlongDirection) {
  const std::vector<vector_t> rows = {{0, 0, 1}, {1, 0, 0}, {0, -0.5, 1}, {-1, 0.3, -2}, {0.2, 0.9, 0.1}};
  for (const vector_t& d : rows) {
    vector_t n = d.normal();
    // Turning the z axis by the angles must give the direction scaled to length 1; the rows
    // include directions behind and nearly overhead.
    vector_t forward = euler_t(d, 0.0).rotate(vector_t(0, 0, 1));
    expect_vec(forward, n.x, n.y, n.z, 1e-9);
  }
  euler_t up(vector_t(0, 1, 0), 30.0);
  // Looking up is a negative pitch. Its sine is held just short of -1, and the 30 passed as roll
  // comes back as heading, since both turn about the vertical there.
  EXPECT_NEAR(up.x, std::asin(-0.999999999) * qarn::DEG_PER_RAD, 1e-9);
  EXPECT_GT(up.x, -90.0);
  EXPECT_EQ(up.y, 30.0);
  EXPECT_EQ(up.z, 0.0);
  // A zero vector normalises to the x axis instead of dividing by zero.
  expect_vec(vector_t(0, 0, 0).normal(), 1, 0, 0);
}

TEST(QarnEulerTest, LookAtKeepsForwardAndUp) {
  vector_t forward = vector_t(1, 0, 1).normal();
  vector_t up(0, 1, 0);
  matrix_t m = qarn::lookat_matrix(forward, up);
  // The third row of the look-at matrix is the image of the z axis, which is forward.
  expect_vec(vector_t(m.m[2][0], m.m[2][1], m.m[2][2]), forward.x, forward.y, forward.z);
  quat_t q(forward, up);
  vector_t f = q.rotate(vector_t(0, 0, 1));
  vector_t u = q.rotate(vector_t(0, 1, 0));
  expect_vec(f, forward.x, forward.y, forward.z, 1e-9);
  expect_vec(u, 0, 1, 0, 1e-9);
  vector_t e = euler_t(forward, up).rotate(vector_t(0, 0, 1));
  expect_vec(e, forward.x, forward.y, forward.z, 1e-6);
  // Up parallel to forward falls back to the direction alone.
  vector_t g = quat_t(vector_t(0, 0, 2), vector_t(0, 0, 1)).rotate(vector_t(0, 0, 1));
  expect_vec(g, 0, 0, 1, 1e-9);
  // Input beyond 1 is pulled to just under 1, so the result is a small positive angle and not NaN.
  EXPECT_NEAR(qarn::safe_acos(1.5), std::acos(0.999999999), 1e-15);
}

TEST(QarnSplineTest, KeysTangentsAndSegments) {
  qarn::spline_key k0{0, 0, 0, 0, 0, 0}, k1{1, 1, 0, 0, 0, 0}, k2{2, 2, 0, 0, 0, 0};
  // The extra key continues the run of the last ones: 0, 1, 2 leads to 3 in both time and value.
  qarn::spline_key phantom = qarn::spline_phantom_key(k2, k1, k0);
  EXPECT_DOUBLE_EQ(phantom.time, 3.0);
  EXPECT_DOUBLE_EQ(phantom.value, 3.0);

  qarn::spline_key a{0, 0, 0, 0, 0, 0}, b{1, 2, 0, 0, 0, 0}, c{3, 3, 0, 0, 0, 0};
  qarn::spline_key mean = qarn::spline_tangent_mean(a, b, c);
  // The mean of the two slopes: (2 - 0) / 1 = 2 before b and (3 - 2) / 2 = 0.5 after it, giving
  // 1.25.
  EXPECT_DOUBLE_EQ(mean.in_tangent, 0.5 * (2.0 + 0.5));
  EXPECT_DOUBLE_EQ(mean.out_tangent, mean.in_tangent);
  EXPECT_DOUBLE_EQ(mean.in_interval, 1.0);
  EXPECT_DOUBLE_EQ(mean.out_interval, 2.0);

  qarn::spline_key tcb = qarn::spline_tangent_tcb(a, b, c, 0.0, 0.0, 0.0);
  EXPECT_DOUBLE_EQ(tcb.in_tangent, 1.5);  // (next - previous) / 2
  EXPECT_DOUBLE_EQ(tcb.out_tangent, 1.5);
  // A first parameter of 1 brings the tangent to zero whatever the other two are.
  qarn::spline_key tight = qarn::spline_tangent_tcb(a, b, c, 1.0, 0.3, -0.2);
  EXPECT_DOUBLE_EQ(tight.in_tangent, 0.0);
  qarn::spline_key biased = qarn::spline_tangent_tcb(a, b, c, 0.0, 1.0, 0.0);
  // The step from a to b is 2 - 0; the later step of 1 no longer counts.
  EXPECT_DOUBLE_EQ(biased.in_tangent, 2.0);  // all weight on the previous step

  // At 0 and 1 the curve meets its end values exactly, whatever the tangents.
  EXPECT_DOUBLE_EQ(qarn::spline_bezier(0.0, 1.0, 5.0, 3.0, 3.0), 1.0);
  EXPECT_DOUBLE_EQ(qarn::spline_bezier(1.0, 1.0, 5.0, 3.0, 3.0), 5.0);
  // Handles at a third of the chord reproduce a straight line.
  EXPECT_NEAR(qarn::spline_bezier(0.25, 0.0, 3.0, 3.0, 3.0), 0.75, 1e-8);

  qarn::spline_key s0{1, 4, 0, 0, 0, 0}, s1{1, 9, 0, 0, 0, 0};
  // Both keys lie at time 1, so the segment has no length to divide by, and the first key's value
  // is returned.
  EXPECT_EQ(qarn::spline_segment_value(s0, s1, 1.0), 4.0);
  qarn::spline_key flat0{0, 0, 0, 0, 1, 1}, flat1{2, 2, 0, 0, 1, 1};
  // The two keys mirror each other, so the middle lies halfway between 0 and 2.
  EXPECT_NEAR(qarn::spline_segment_value(flat0, flat1, 1.0), 1.0, 1e-12);
}
