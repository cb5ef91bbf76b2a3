/*
 * Pins down the conventions of AvTransform: how it maps points, converts to and from a matrix,
 * composes and blends. Expected values are either plain numbers or come from a second route, such
 * as applying two transforms in turn against applying their product. Rotations are compared
 * through expect_same_rotation, because a quaternion and its negative turn points alike.
 */
#include "gm/av_transform.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gm_vec_expect.h"

namespace {

AvTransform sample_transform() {
  // The squares of 1, 2 and 3 add up to 14, so dividing by its root gives a unit axis.
  GmQuat rot(GmVec(1, 2, 3) * (1.0f / std::sqrt(14.0f)), 0.8f);
  return AvTransform(rot, GmVec(1, -2, 0.5f));
}

void expect_same_rotation(const GmQuat& a, const GmQuat& b, float tol = 1e-5f) {
  // For unit quaternions the absolute dot product is 1 both for equal ones and for opposite signs.
  EXPECT_NEAR(std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z), 1.0f, tol);
}

}  // namespace

TEST(AvTransformTest, DefaultIsIdentityAndLocalGlobalRoundTrip) {
  AvTransform id;
  expect_vec(id.localToGlobal(GmVec(1, 2, 3)), 1, 2, 3);
  AvTransform t = sample_transform();
  GmVec p(0.3f, -4, 2);
  GmVec back = t.globalToLocal(t.localToGlobal(p));
  expect_vec(back, p.x, p.y, p.z, 1e-4f);
  AvTransform turn(GmQuat(GmVec(0, 0, 1), float(M_PI / 2)), GmVec(10, 0, 0));
  GmVec g = turn.localToGlobal(GmVec(1, 0, 0));
  GmVec rotated = GmVec(1, 0, 0) * turn.rotation;
  // The rotation comes first and the offset of 10 is added to its result.
  expect_vec(g, rotated.x + 10, rotated.y, rotated.z);
}

TEST(AvTransformTest, MatrixRoundTrip) {
  AvTransform t = sample_transform();
  GmMat m = t.gmat();
  EXPECT_EQ(m[12], 1.0f);
  EXPECT_EQ(m[13], -2.0f);
  EXPECT_EQ(m[14], 0.5f);
  AvTransform back;
  back.gmat(m);
  expect_vec(back.translation, 1, -2, 0.5f);
  expect_same_rotation(back.rotation, t.rotation);
  GmVec p(1, 1, 1);
  expect_vec(p * m, t.localToGlobal(p).x, t.localToGlobal(p).y, t.localToGlobal(p).z, 1e-4f);
}

TEST(AvTransformTest, DiffDistMultAndAdd) {
  AvTransform a = sample_transform();
  AvTransform d = AvTransform::diff(a, a);
  expect_vec(d.translation, 0, 0, 0);
  expect_same_rotation(d.rotation, GmQuat());
  EXPECT_EQ(AvTransform::dist(a, a), 0.0f);
  AvTransform b(GmQuat(GmVec(0, 1, 0), 0.3f), GmVec(4, 2, 0.5f));
  // From (1, -2, 0.5) to (4, 2, 0.5) is 3, 4 and 0, hence 5; the differing rotations do not count.
  EXPECT_FLOAT_EQ(AvTransform::dist(a, b), 5.0f);

  // a applied first, then b.
  AvTransform ab = AvTransform::mult(a, b);
  GmVec p(0.5f, 0.25f, -1);
  GmVec expected = b.localToGlobal(a.localToGlobal(p));
  GmVec got = ab.localToGlobal(p);
  expect_vec(got, expected.x, expected.y, expected.z, 1e-4f);

  AvTransform sum = a;
  sum.add(b);
  // Unlike mult, add sums the translations without rotating either: 1 + 4, -2 + 2, 0.5 + 0.5.
  expect_vec(sum.translation, 5, 0, 1);
  GmQuat product = a.rotation * b.rotation;
  product.normalize();
  expect_same_rotation(sum.rotation, product);
}

TEST(AvTransformTest, BlendEndsExtrapolationAndSignFlip) {
  AvTransform a = sample_transform();
  AvTransform b(GmQuat(GmVec(0, 1, 0), 0.3f), GmVec(3, 2, 0.5f));
  AvTransform at0 = AvTransform::blend(a, b, 0.0f);
  expect_vec(at0.translation, 1, -2, 0.5f);
  expect_same_rotation(at0.rotation, a.rotation);
  AvTransform at1 = AvTransform::blend(a, b, 1.0f);
  expect_vec(at1.translation, 3, 2, 0.5f);
  expect_same_rotation(at1.rotation, b.rotation);
  AvTransform beyond = AvTransform::blend(a, b, 2.0f);
  // The factor is not clamped: 1 + 2 * (3 - 1) is 5 and -2 + 2 * (2 + 2) is 6.
  expect_vec(beyond.translation, 5, 6, 0.5f);

  AvTransform p(GmQuat(0.8f, 0.6f, 0, 0), GmVec());
  AvTransform q(GmQuat(-0.6f, -0.8f, 0, 0), GmVec());  // negative dot with p
  // The dot product is 0.8 * -0.6 + 0.6 * -0.8 = -0.96, so blend negates its first argument in
  // place to take the shorter way.
  AvTransform mid = AvTransform::blend(p, q, 0.5f);
  EXPECT_FLOAT_EQ(p.rotation.w, -0.8f);  // p now holds the same rotation with the other sign
  EXPECT_FLOAT_EQ(p.rotation.x, -0.6f);
  const GmQuat& m = mid.rotation;
  EXPECT_NEAR(m.w * m.w + m.x * m.x + m.y * m.y + m.z * m.z, 1.0f, 1e-5f);
}
