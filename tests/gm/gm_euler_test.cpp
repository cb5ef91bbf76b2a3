#include "gm/gm_euler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gm/gm_mat.h"
#include "gm/gm_quat.h"

namespace {

constexpr float kPi = 3.14159265f;

struct EulerOrder {
  int code;
  const char* name;
  // Axis indices (0 x, 1 y, 2 z) in the order the rotations apply to a row vector.
  int first, second, third;
};

const EulerOrder kOrders[] = {
    {123, "xyz", 0, 1, 2}, {132, "xzy", 0, 2, 1}, {213, "yxz", 1, 0, 2},
    {231, "yzx", 1, 2, 0}, {312, "zxy", 2, 0, 1}, {321, "zyx", 2, 1, 0},
};

GmMat axis_rotation(int axis, const float angles[3]) {
  GmMat m;
  if (axis == 0) m.rotx(angles[0]);
  if (axis == 1) m.roty(angles[1]);
  if (axis == 2) m.rotz(angles[2]);
  return m;
}

class GmEulerOrderTest : public ::testing::TestWithParam<EulerOrder> {};

// The builder is the product of the single-axis matrices in the order's sequence, leaves the
// elements outside the rotation block alone, and the extraction inverts it whenever the middle
// angle lies strictly inside (-pi/2, pi/2); the angles stay in (rx, ry, rz) order throughout.
TEST_P(GmEulerOrderTest, BuildMatchesProductAndRoundTrips) {
  const EulerOrder order = GetParam();
  // (first, middle, last) angles of the order; the middle one strictly inside (-pi/2, pi/2).
  const std::vector<std::vector<float>> triples = {
      {0.3f, -0.7f, 1.1f}, {-2.5f, 0.2f, 3.0f}, {1.2f, 1.4f, -0.4f}, {0, 0, 0}, {0.01f, -1.5f, 2.9f},
  };
  for (const auto& t : triples) {
    SCOPED_TRACE(testing::Message() << t[0] << " " << t[1] << " " << t[2]);
    float angles[3];
    angles[order.first] = t[0];
    angles[order.second] = t[1];
    angles[order.third] = t[2];
    GmMat m(9, 9, 9, 7, 9, 9, 9, 7, 9, 9, 9, 7, 5, 6, 8, 4);
    gm_euler_mat(order.code, m, angles[0], angles[1], angles[2]);
    const GmMat product = axis_rotation(order.first, angles) * axis_rotation(order.second, angles) *
                          axis_rotation(order.third, angles);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(m(r, c), product(r, c), 1e-6f);
    EXPECT_EQ(m.e[3], 7.0f);
    EXPECT_EQ(m.e[7], 7.0f);
    EXPECT_EQ(m.e[11], 7.0f);
    EXPECT_EQ(m.get_translation(), GmVec(5, 6, 8));
    EXPECT_EQ(m.e[15], 4.0f);

    float rx = 0, ry = 0, rz = 0;
    gm_euler_angles(order.code, m, rx, ry, rz);
    EXPECT_NEAR(rx, angles[0], 1e-4f);
    EXPECT_NEAR(ry, angles[1], 1e-4f);
    EXPECT_NEAR(rz, angles[2], 1e-4f);
  }
}

// Any rotation, also one whose angles come from another order, is reproduced by the angles
// extracted for this order.
TEST_P(GmEulerOrderTest, ExtractedAnglesRebuildAnyRotation) {
  const EulerOrder order = GetParam();
  GmMat m;
  GmQuat(GmVec(0.4f, -1, 0.7f), 2.2f).get_mat(m);
  float rx, ry, rz;
  gm_euler_angles(order.code, m, rx, ry, rz);
  const float middle = order.second == 0 ? rx : (order.second == 1 ? ry : rz);
  EXPECT_LE(std::abs(middle), kPi / 2);
  GmMat rebuilt;
  gm_euler_mat(order.code, rebuilt, rx, ry, rz);
  for (int n = 0; n < 16; ++n) EXPECT_NEAR(rebuilt.e[n], m.e[n], 1e-5f) << n;
}

INSTANTIATE_TEST_SUITE_P(AllOrders, GmEulerOrderTest, ::testing::ValuesIn(kOrders),
                         [](const ::testing::TestParamInfo<EulerOrder>& info) {
                           return std::string(info.param.name);
                         });

TEST(GmEulerTest, HandComputedXyz) {
  GmMat m;
  gm_euler_mat_xyz(m, kPi / 2, 0, 0);
  EXPECT_NEAR(m.e[6], 1.0f, 1e-6f);
  EXPECT_NEAR(m.e[9], -1.0f, 1e-6f);
  // x first, then z: (0, 1, 0) -> (0, 0, 1) -> stays on z.
  gm_euler_mat_xyz(m, kPi / 2, 0, kPi / 2);
  const GmVec v = GmVec(0, 1, 0) * m;
  EXPECT_NEAR(v.z, 1.0f, 1e-6f);
  // z first, then x: (1, 0, 0) -> (0, 1, 0) -> (0, 0, 1).
  gm_euler_mat_zyx(m, kPi / 2, 0, kPi / 2);
  const GmVec w = GmVec(1, 0, 0) * m;
  EXPECT_NEAR(w.z, 1.0f, 1e-6f);
}

TEST(GmEulerTest, UnknownOrder) {
  GmMat m(2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2);
  gm_euler_mat(999, m, 0.1f, 0.2f, 0.3f);
  EXPECT_TRUE(m.isid());
  float rx = 1, ry = 1, rz = 1;
  gm_euler_angles(999, GmMat(), rx, ry, rz);
  EXPECT_EQ(rx, 0.0f);
  EXPECT_EQ(ry, 0.0f);
  EXPECT_EQ(rz, 0.0f);
}

}  // namespace
