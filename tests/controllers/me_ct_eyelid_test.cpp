/*
 * Checks how MeCtEyeLid turns the eye's pitch into vertical eyelid offsets. The static
 * lid_offset() is tried first with the default ranges, then the setters, and last a whole tree in
 * which the controller reads the eye rotations written before it and moves all four lids.
 */
#include "controllers/me_ct_eyelid.h"

#include <gtest/gtest.h>

#include <vector>

#include "controllers/me_ct_eye_rig.h"

namespace {

TEST(MeCtEyeLidTest, LidOffsetFollowsPitchAndBlendsTheIncomingValue) {
  MeCtEyeLid lid;
  EXPECT_EQ(lid.controller_type(), "EyeLid");
  struct Case {
    float pitch, incoming;
    bool upper;
    float expected;
  };
  // Defaults: pitch range (35, -30), upper lid (-0.788, 0.372), lower lid (-0.2, 0.2).
  const std::vector<Case> cases = {
      {35, 0, true, -0.788f},   {35, 0, false, -0.2f},     {-30, 0, true, 0.372f},
      {-30, 0, false, 0.2f},    {0, 0, true, 0.0f},        {70, 0, true, -0.788f},
      {-90, 0, false, 0.2f},    {17.5f, 0, true, -0.394f}, {0, 0.372f, true, 0.372f},
      {0, -0.788f, true, -0.788f}, {35, 0.186f, true, -0.208f}, {0, 5, false, 0.2f},
  };
  for (const Case& c : cases) {
    const float low = c.upper ? lid.upper_lid_low() : lid.lower_lid_low();
    const float high = c.upper ? lid.upper_lid_high() : lid.lower_lid_high();
    EXPECT_NEAR(MeCtEyeLid::lid_offset(lid.pitch_max(), lid.pitch_min(), low, high, c.pitch,
                                       c.incoming),
                c.expected, 1e-5f)
        << "pitch " << c.pitch << " incoming " << c.incoming << (c.upper ? " upper" : " lower");
  }
}

TEST(MeCtEyeLidTest, SettersOrderTheirRanges) {
  MeCtEyeLid lid;
  lid.set_upper_lid_range(0.5f, -0.5f);
  lid.set_lower_lid_range(0.3f, -0.1f);
  lid.set_eye_pitch_range(-20.0f, 40.0f);
  // The lower lids' weight comes first, the upper lids' second.
  lid.set_lid_weights(0.5f, 0.75f);
  EXPECT_EQ(lid.upper_lid_low(), -0.5f);
  EXPECT_EQ(lid.upper_lid_high(), 0.5f);
  EXPECT_EQ(lid.lower_lid_low(), -0.1f);
  EXPECT_EQ(lid.pitch_max(), 40.0f);
  EXPECT_EQ(lid.pitch_min(), -20.0f);
  EXPECT_EQ(lid.lower_lid_weight(), 0.5f);
  EXPECT_EQ(lid.upper_lid_weight(), 0.75f);
}

TEST(MeCtEyeLidTest, BothEyesLidsFollowTheLeftEye) {
  MeCtEyeTree tree;
  auto* lid = tree.add(new MeCtEyeLid);
  lid->init(nullptr);
  ASSERT_EQ(lid->controller_channels().size(), 6);
  // Left eye 35 degrees down, right eye level.
  tree.set_eyes(GmQuat(GmVec(1, 0, 0), 35.0f / 57.29578f), GmQuat());
  // The level right eye would leave its lids at 0, so equal offsets on both sides show that the
  // left eye drives them.
  tree.evaluate(0.0);
  for (const char* upper : {"upper_eyelid_left", "upper_eyelid_right"})
    EXPECT_NEAR(*tree.value(upper, SkChannel::YPos), -0.788f, 1e-4f) << upper;
  // The lower lids get only a fifth of their full -0.2, while the upper lids take their whole
  // offset.
  for (const char* lower : {"lower_eyelid_left", "lower_eyelid_right"})
    EXPECT_NEAR(*tree.value(lower, SkChannel::YPos), -0.04f, 1e-5f) << lower;
  // Negative times write nothing.
  *tree.value("upper_eyelid_left", SkChannel::YPos) = 9.0f;
  tree.evaluate(-1.0);
  EXPECT_EQ(*tree.value("upper_eyelid_left", SkChannel::YPos), 9.0f);
}

}  // namespace
