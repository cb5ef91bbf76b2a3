/*
 * Checks SkChannel's type helpers, its interpolation, its text form, and reading and writing
 * through a joint. Values travel as bare float arrays whose length follows the type: four for a
 * quaternion in w, x, y, z order, two for a swing, one for an angle or position. Single angles are
 * radians in memory and degrees in text, while a quaternion's text is three numbers, loaded as a
 * rotation vector in radians. The counts returned are floats in memory, so a quaternion reports 4
 * for those three numbers.
 */
#include "skeleton/sk_channel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gm/gm.h"
#include "gm/gm_input.h"
#include "gm/gm_output.h"
#include "gm/gm_quat.h"
#include "gm/gm_string.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_euler.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_joint_swing_twist.h"

TEST(SkChannelTest, SizesAndNames) {
  EXPECT_EQ(SkChannel::size(SkChannel::Quat), 4);
  EXPECT_EQ(SkChannel::size(SkChannel::Swing), 2);
  EXPECT_EQ(SkChannel::size(SkChannel::Twist), 1);
  // A value outside the enum counts as one float here, whereas save and load return 0 for such a
  // type.
  EXPECT_EQ(SkChannel::size(SkChannel::Type(42)), 1);
  EXPECT_STREQ(SkChannel::type_name(SkChannel::Swing), "Swing");
  EXPECT_STREQ(SkChannel::type_name(SkChannel::Type(9)), "Undef");
  EXPECT_STREQ(SkChannel::type_name(SkChannel::Type(-1)), "Undef");
}

TEST(SkChannelTest, ParsesTypeNamesWithoutCase) {
  const struct {
    const char* text;
    SkChannel::Type type;
  } rows[] = {
      {"XROTATION", SkChannel::XRot}, {"xrotation", SkChannel::XRot}, {"yrot", SkChannel::YRot},
      {"ZRotation", SkChannel::ZRot}, {"XPosition", SkChannel::XPos}, {"ypos", SkChannel::YPos},
      {"zposition", SkChannel::ZPos}, {"QUAT", SkChannel::Quat},      {"swing", SkChannel::Swing},
      {"Twist", SkChannel::Twist},    {"elbow", SkChannel::XPos},     {"", SkChannel::XPos},
  };
  for (const auto& r : rows) EXPECT_EQ(SkChannel::get_type(r.text), r.type) << r.text;
  // Null, empty and unknown text all give XPos, so the result alone cannot tell a misspelt name
  // from a real x position.
  EXPECT_EQ(SkChannel::get_type(nullptr), SkChannel::XPos);
}

TEST(SkChannelTest, EulerInterpolationTakesTheShorterWayAcrossPi) {
  const struct {
    float from_deg, to_deg, t, expected_deg;
  } rows[] = {
      {170, -170, 0.5f, 180},  // not 0
      {-170, 170, 0.5f, -180},
      {10, 30, 0.5f, 20},
      {350, 10, 0.5f, 360},  // the result is not wrapped back
      {0, 90, 0.0f, 0},
      {0, 90, 1.0f, 90},
  };
  // For 170 to -170 the plain difference is -340 degrees; a full turn added makes it 20, and half
  // of that from 170 is 180. Averaging the two angles would give 0, the opposite direction.
  for (const auto& r : rows) {
    const float from = gm_torad(r.from_deg), to = gm_torad(r.to_deg);
    float out;
    EXPECT_EQ(SkChannel::interp(SkChannel::XRot, &from, &to, r.t, &out), 1);
    EXPECT_NEAR(out, gm_torad(r.expected_deg), 1e-5) << r.from_deg << " -> " << r.to_deg;
  }
}

TEST(SkChannelTest, InterpolatesPositionsSwingAndQuaternions) {
  const float a = 1, b = 3;
  float out[4];
  SkChannel::interp(SkChannel::YPos, &a, &b, 0.25f, out);
  EXPECT_FLOAT_EQ(out[0], 1.5f);

  const float sa[2] = {0, 1}, sb[2] = {2, 3};
  EXPECT_EQ(SkChannel::interp(SkChannel::Swing, sa, sb, 0.5f, out), 2);
  EXPECT_FLOAT_EQ(out[0], 1);
  EXPECT_FLOAT_EQ(out[1], 2);

  // From the identity to 90 degrees about z: halfway is 45 degrees.
  const GmQuat q90(GmVec(0, 0, 1), GM_PIF / 2);
  const float qa[4] = {1, 0, 0, 0};
  // The same rotation with the opposite sign: interpolation must not go the long way, and the
  // caller's frame data must not be touched.
  const float qb[4] = {-q90.w, -q90.x, -q90.y, -q90.z};
  EXPECT_EQ(SkChannel::interp(SkChannel::Quat, qa, qb, 0.5f, out), 4);
  const GmQuat q45(GmVec(0, 0, 1), GM_PIF / 4);
  // Half of 90 degrees about z is w = cos(22.5°), about 0.924, and z about 0.383. Absolute values
  // are compared because q and -q are the same rotation.
  EXPECT_NEAR(std::fabs(out[0]), q45.w, 1e-5);
  EXPECT_NEAR(std::fabs(out[3]), q45.z, 1e-5);
  EXPECT_FLOAT_EQ(qa[0], 1);
  EXPECT_FLOAT_EQ(qb[0], -q90.w);
}

TEST(SkChannelTest, GetAndSetThroughAJoint) {
  SkJoint j;
  // Axis 1 is y, the axis YPos drives. With its limits off, 2.5 is stored as given; a limited axis
  // would clamp it.
  j.pos()->limits(1, false);
  SkChannel pos(&j, SkChannel::YPos);
  const float v = 2.5f;
  EXPECT_EQ(pos.set(&v), 1);
  float back = 0;
  pos.get(&back);
  EXPECT_FLOAT_EQ(back, 2.5f);

  // An inactive rotation part ignores values set on it, so it must be active before the channel
  // writes.
  j.quat()->active(true);
  SkChannel quat(&j, SkChannel::Quat);
  const GmQuat q(GmVec(1, 0, 0), 0.5f);
  EXPECT_EQ(quat.set(&q.w), 4);
  float qv[4];
  quat.get(qv);
  EXPECT_NEAR(qv[0], q.w, 1e-6);
  EXPECT_NEAR(qv[1], q.x, 1e-6);
}

TEST(SkChannelTest, UnconnectedChannelReadsZerosAndWritesNothing) {
  SkChannel swing(nullptr, SkChannel::Swing);
  // The 7s are markers: a swing may overwrite two of them, and the third shows that get stops at
  // the channel's size.
  float v[3] = {7, 7, 7};
  EXPECT_EQ(swing.get(v), 2);
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[1], 0);
  EXPECT_EQ(v[2], 7);
  EXPECT_EQ(swing.set(v), 2);
}

TEST(SkChannelTest, SavesValuesInTextForm) {
  GmString s;
  GmOutput out(s);
  const float identity[4] = {1, 0, 0, 0};
  EXPECT_EQ(SkChannel::save(SkChannel::Quat, identity, out), 4);
  EXPECT_STREQ(s, "0.0 0.0 0.0");  // string targets use the output's float format

  const float v = 0.5f;
  EXPECT_EQ(SkChannel::save(SkChannel::Type(12), &v, out), 0);

  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  {
    GmOutput file(f);
    // 0.5 radians is written as 28.647888 degrees. The saves add no separator of their own, hence
    // the blanks put in between.
    SkChannel::save(SkChannel::XRot, &v, file);
    file << ' ';
    const float whole = gm_torad(90.0f);
    SkChannel::save(SkChannel::ZRot, &whole, file);
    file << ' ';
    SkChannel::save(SkChannel::Quat, identity, file);
    // The text has to reach the FILE before it is rewound and read back through f.
    file.flush();
    rewind(f);
    char buf[128] = {0};
    ASSERT_NE(fgets(buf, sizeof(buf), f), nullptr);
    EXPECT_STREQ(buf, "28.647888 90 0 0 0");
    file.leave_file();
  }
  fclose(f);
}

TEST(SkChannelTest, LoadsValuesInTextForm) {
  // The loads below consume this in turn: 45, 2.5, 0 0 0, 0 0 90, then 0.1 0.2. Adding or dropping
  // a number shifts every later load.
  GmInput in("45 2.5 0 0 0 0 0 90 0.1 0.2", 0);
  float v[4];
  EXPECT_EQ(SkChannel::load(in, v, SkChannel::YRot, 1.0), 1);
  EXPECT_NEAR(v[0], GM_PIF / 4, 1e-6);
  EXPECT_EQ(SkChannel::load(in, v, SkChannel::XPos, 0.01), 1);
  // The last argument scales a position: 2.5 * 0.01 = 0.025.
  EXPECT_NEAR(v[0], 0.025f, 1e-7);
  EXPECT_EQ(SkChannel::load(in, v, SkChannel::Quat, 1.0), 4);
  EXPECT_FLOAT_EQ(v[0], 1);
  EXPECT_FLOAT_EQ(v[3], 0);
  // The three numbers are a rotation vector in radians.
  EXPECT_EQ(SkChannel::load(in, v, SkChannel::Quat, 1.0), 4);
  const GmQuat expected(GmVec(0, 0, 90));
  EXPECT_NEAR(v[0], expected.w, 1e-5);
  EXPECT_EQ(SkChannel::load(in, v, SkChannel::Swing, 1.0), 2);
  EXPECT_FLOAT_EQ(v[0], 0.1f);
  EXPECT_FLOAT_EQ(v[1], 0.2f);
  EXPECT_EQ(SkChannel::load(in, v, SkChannel::Type(99), 1.0), 0);
}

TEST(SkChannelTest, QuaternionInterpolationMatchesTheToolkitSlerp) {
  const GmQuat pairs[][2] = {
      {GmQuat(), GmQuat(GmVec(0, 0, 1), 0.1f)},                         // nearly equal: linear weights
      {GmQuat(GmVec(1, 0, 0), 0.3f), GmQuat(GmVec(0, 1, 0), 2.5f)},     // far apart: spherical
      {GmQuat(GmVec(0, 1, 0), 3.0f), GmQuat(GmVec(0, 1, 0), -3.0f)},    // across the sign flip
      {GmQuat(GmVec(1, 1, 0), 1.0f), GmQuat(GmVec(-1, 0, 1), 1.5f)},
  };
  for (const auto& pair : pairs) {
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
      GmQuat p = pair[0];
      const GmQuat expected = slerp(p, pair[1], t);
      float out[4];
      SkChannel::interp(SkChannel::Quat, &pair[0].w, &pair[1].w, t, out);
      // Signed components are compared, so interp must also pick the same one of q and -q as slerp
      // does. The pair at 3 and -3 radians about y tests this: its dot product is cos(3), about
      // -0.99.
      EXPECT_NEAR(out[0], expected.w, 1e-5) << t;
      EXPECT_NEAR(out[1], expected.x, 1e-5) << t;
      EXPECT_NEAR(out[2], expected.y, 1e-5) << t;
      EXPECT_NEAR(out[3], expected.z, 1e-5) << t;
    }
  }
}

TEST(SkChannelTest, LoadsStraightFromAFile) {
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  fputs("45 2.5\n0 0 3.1415927 next", f);
  rewind(f);
  GmInput in(f, 0);
  float v[4];
  EXPECT_EQ(SkChannel::load(in, v, SkChannel::ZRot, 1.0), 1);
  EXPECT_NEAR(v[0], GM_PIF / 4, 1e-6);
  EXPECT_EQ(SkChannel::load(in, v, SkChannel::XPos, 2.0), 1);
  EXPECT_FLOAT_EQ(v[0], 5);
  EXPECT_EQ(SkChannel::load(in, v, SkChannel::Quat, 1.0), 4);
  // A rotation vector of pi about z is a half turn: w = cos(pi/2) = 0 and z is 1 or -1.
  EXPECT_NEAR(std::fabs(v[0]), 0, 1e-6);
  EXPECT_NEAR(std::fabs(v[3]), 1, 1e-6);
  // The word after the numbers is left for the tokenizer.
  EXPECT_EQ(in.get_token(), GmInput::TokName);
  EXPECT_STREQ(in.last_token(), "next");
}
