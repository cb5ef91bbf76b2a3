#include "synthesis/me_ct_fading_control.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

TEST(FadingControl, FadesInAndOutInSteps) {
  FadingControl fade;
  EXPECT_EQ(fade.blendWeight(), 0.0f);
  EXPECT_FALSE(fade.updateFading(0.1f));  // no fade running
  fade.setFadeIn(0.5f);
  EXPECT_EQ(fade.fadeMode(), FadingControl::FadeIn);
  // At remaining 0 the weight is 1, which exceeds 0.999: the fade is over.
  for (float expected : {0.2f, 0.4f, 0.6f, 0.8f, 1.0f}) {
    EXPECT_FALSE(fade.updateFading(0.1f));
    EXPECT_NEAR(fade.blendWeight(), expected, 1e-5f);
  }
  EXPECT_EQ(fade.fadeMode(), FadingControl::FadeNone);
  EXPECT_EQ(fade.blendWeight(), 1.0f);

  fade.setFadeOut(0.4f);
  std::vector<bool> finished;
  for (float expected : {0.75f, 0.5f, 0.25f, 0.0f}) {
    finished.push_back(fade.updateFading(0.1f));
    EXPECT_NEAR(fade.blendWeight(), expected, 1e-5f);
  }
  EXPECT_EQ(finished, (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(fade.fadeMode(), FadingControl::FadeNone);
  EXPECT_FALSE(fade.updateFading(0.1f));  // reported once
}

TEST(FadingControl, AFadeToTheWeightItHasIsIgnored) {
  FadingControl fade;
  fade.setFadeOut(1.0f);  // at 0, not fading
  EXPECT_EQ(fade.fadeMode(), FadingControl::FadeNone);
  fade.setFadeIn(0.0f);
  fade.updateFading(0.0f);
  ASSERT_EQ(fade.blendWeight(), 1.0f);
  fade.setFadeIn(1.0f);  // at 1, not fading
  EXPECT_EQ(fade.fadeMode(), FadingControl::FadeNone);
  EXPECT_EQ(fade.blendWeight(), 1.0f);
}

TEST(FadingControl, AReversedFadeContinuesFromTheCurrentWeight) {
  FadingControl fade;
  fade.setFadeIn(1.0f);
  for (int i = 0; i < 6; i++) fade.updateFading(0.1f);
  ASSERT_NEAR(fade.blendWeight(), 0.6f, 1e-5f);
  // Out over 1 s from 0.6: 0.6 s left, no jump to full weight first.
  fade.setFadeOut(1.0f);
  EXPECT_NEAR(fade.fadeRemainingTime(), 0.6f, 1e-5f);
  fade.updateFading(0.1f);
  EXPECT_NEAR(fade.blendWeight(), 0.5f, 1e-5f);
  // And back in: from 0.5, not from 0.
  fade.setFadeIn(2.0f);
  fade.updateFading(0.2f);
  EXPECT_NEAR(fade.blendWeight(), 0.6f, 1e-5f);
  // A fade-in restarted while fading in keeps going from where it is.
  fade.setFadeIn(2.0f);
  fade.updateFading(0.0f);
  EXPECT_NEAR(fade.blendWeight(), 0.6f, 1e-5f);
}

TEST(FadingControl, OddDurationsAndStepsGiveNoNaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // A duration that is not positive finishes at the next update.
  for (float duration : {0.0f, -1.0f, nan}) {
    FadingControl fade;
    fade.setFadeIn(duration);
    EXPECT_FALSE(fade.updateFading(0.0f));
    EXPECT_EQ(fade.blendWeight(), 1.0f) << duration;
    EXPECT_EQ(fade.fadeMode(), FadingControl::FadeNone);
    fade.setFadeOut(duration);
    EXPECT_TRUE(fade.updateFading(0.0f)) << duration;
    EXPECT_EQ(fade.blendWeight(), 0.0f);
  }
  // A step that is negative or not a number counts as none; time going back never raises the
  // remaining time above the duration.
  for (float step : {-0.5f, nan, -inf}) {
    FadingControl fade;
    fade.setFadeIn(1.0f);
    fade.updateFading(0.25f);
    EXPECT_FALSE(fade.updateFading(step));
    EXPECT_NEAR(fade.blendWeight(), 0.25f, 1e-6f) << step;
  }
  FadingControl fade;
  fade.setFadeIn(1.0f);
  fade.updateFading(inf);
  EXPECT_EQ(fade.blendWeight(), 1.0f);
}

}  // namespace
