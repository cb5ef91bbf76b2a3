/*
 * Tests a controller that adds small, quick eye turns on top of the eye rotations in the frame
 * buffer. The first tests ask the object directly for its tables, draws and easing, and compare
 * random draws with the expected distribution under a fixed seed. The later ones run it in a small
 * controller tree, where an evaluation comes first because it finds the eye joints and sets the
 * time step that scales the pauses. Explicit turns start at the clock's time, so those tests set
 * the clock before spawning and then evaluate at chosen times.
 */
#include "controllers/me_ct_saccade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "controllers/me_ct_eye_rig.h"
#include "gm/av_test_log_capture.h"
#include "gm/gm_vec_expect.h"
#include "gm/gm_rand15.h"

namespace {

constexpr float kDegrees = 57.29578f;

// Returns the pointer it was given, so a test can add, configure and store the controller in one
// expression. Saccades are off on a new controller, hence the first call.
MeCtSaccade* on_model(MeCtSaccade* saccade, int mode) {
  saccade->set_saccades_enabled(true);
  saccade->set_use_model(true);
  saccade->set_mode(mode);
  return saccade;
}

TEST(MeCtSaccadeTest, TablesAndTheirSettersActOnTheCurrentMode) {
  MeCtSaccade saccade(nullptr);
  EXPECT_EQ(saccade.controller_type(), "Saccade");
  EXPECT_EQ(saccade.mode(), MeCtSaccade::Listen);
  EXPECT_FALSE(saccade.saccades_enabled());
  EXPECT_TRUE(saccade.use_model());
  EXPECT_EQ(saccade.controller_channels().size(), 0);
  EXPECT_FLOAT_EQ(saccade.percentage_bin(MeCtSaccade::Talk, 2), 17.69f);
  EXPECT_FLOAT_EQ(saccade.percentage_bin(MeCtSaccade::Think, 6), 26.38f);
  EXPECT_FLOAT_EQ(saccade.magnitude_limit(MeCtSaccade::Listen), 10.0f);
  EXPECT_FLOAT_EQ(saccade.interval_mean(MeCtSaccade::Talk, 1), 27.8f);

  // Seven bins of 10 leave 30 for the 315-degree bin; talk shares listen's table, think keeps
  // its own.
  saccade.set_percentage_bins(10, 10, 10, 10, 10, 10, 10);
  EXPECT_FLOAT_EQ(saccade.percentage_bin(MeCtSaccade::Listen, 7), 30.0f);
  EXPECT_FLOAT_EQ(saccade.percentage_bin(MeCtSaccade::Talk, 0), 10.0f);
  EXPECT_FLOAT_EQ(saccade.percentage_bin(MeCtSaccade::Think, 0), 5.46f);

  ASSERT_TRUE(saccade.set_mode(MeCtSaccade::Think));
  // These setters take no mode: they write to the mode selected just before, here Think, and the
  // interval setter gives both of its states the same pair. Talk and Listen must read back
  // unchanged below.
  saccade.set_interval_parameters(50.0f, 5.0f);
  saccade.set_magnitude_limit(4.0f);
  for (int state = 0; state < 2; state++) {
    EXPECT_FLOAT_EQ(saccade.interval_mean(MeCtSaccade::Think, state), 50.0f);
    EXPECT_FLOAT_EQ(saccade.interval_variance(MeCtSaccade::Think, state), 5.0f);
  }
  EXPECT_FLOAT_EQ(saccade.interval_mean(MeCtSaccade::Talk, 0), 93.9f);
  EXPECT_FLOAT_EQ(saccade.interval_variance(MeCtSaccade::Talk, 1), 24.0f);
  EXPECT_FLOAT_EQ(saccade.interval_mean(MeCtSaccade::Listen, 0), 237.5f);
  EXPECT_FLOAT_EQ(saccade.magnitude_limit(MeCtSaccade::Think), 4.0f);
  EXPECT_FLOAT_EQ(saccade.magnitude_limit(MeCtSaccade::Talk), 12.0f);

  AvTestLogCapture log;
  // A refused mode leaves Think in place and logs one line, hence two lines for two calls.
  EXPECT_FALSE(saccade.set_mode(3));
  EXPECT_FALSE(saccade.set_mode(-1));
  EXPECT_EQ(saccade.mode(), MeCtSaccade::Think);
  EXPECT_EQ(log.lines.size(), 2u);
}

TEST(MeCtSaccadeTest, MagnitudeLawDurationAndEasing) {
  MeCtSaccade saccade(nullptr);
  // P = 15: -6.9 ln(15 / 15.7).
  EXPECT_NEAR(saccade.magnitude_from_draw(15.0f, 0.0f), 0.31f, 0.005f);
  struct Case {
    int mode;
    float direction;
    float cap;
  };
  // The limit holds in full along the horizontal, by half along the vertical and by three quarters
  // on the diagonals: a limit of 10 gives 10, 5 and 7.5. Think at 135 degrees lies on a diagonal,
  // so its 9 comes from a limit of 12.
  const std::vector<Case> caps = {
      {MeCtSaccade::Listen, 0, 10},    {MeCtSaccade::Listen, 180, 10},
      {MeCtSaccade::Listen, 90, 5},    {MeCtSaccade::Listen, 270, 5},
      {MeCtSaccade::Listen, 45, 7.5f}, {MeCtSaccade::Listen, 315, 7.5f},
      {MeCtSaccade::Talk, 0, 12},      {MeCtSaccade::Think, 135, 9},
  };
  for (const Case& c : caps) {
    saccade.set_mode(c.mode);
    // A draw of 1e-6 puts the law at -6.9 ln(1e-6 / 15.7), about 114 degrees, so the cap decides
    // each row. A draw of exactly 0 has an infinite logarithm and must end at the same cap.
    EXPECT_FLOAT_EQ(saccade.magnitude_from_draw(1e-6f, c.direction), c.cap)
        << "mode " << c.mode << " direction " << c.direction;
    EXPECT_FLOAT_EQ(saccade.magnitude_from_draw(0.0f, c.direction), c.cap);
  }
  EXPECT_NEAR(MeCtSaccade::saccade_duration(10.0f), 0.049f, 1e-6f);
  // The three values lie on the quarter circle sqrt(1 - (1 - t)^2): a turn starts fast and slows
  // into its target, with 87 % of the angle covered at half time.
  EXPECT_FLOAT_EQ(MeCtSaccade::interpolation_factor(0.5f), std::sqrt(0.75f));
  EXPECT_FLOAT_EQ(MeCtSaccade::interpolation_factor(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(MeCtSaccade::interpolation_factor(1.0f), 1.0f);
}

TEST(MeCtSaccadeTest, DirectionDrawsFollowTheModesTable) {
  // Talk is left out because it shares Listen's table.
  for (int mode : {MeCtSaccade::Listen, MeCtSaccade::Think}) {
    MeCtSaccade saccade(nullptr);
    saccade.set_mode(mode);
    // The fixed seed repeats the same draws on each run, so the tolerance below cannot fail by
    // chance now and then.
    gm_srand15(2024);
    constexpr int kDraws = 10000;
    std::map<int, int> counts;
    for (int i = 0; i < kDraws; i++) {
      const float d = saccade.draw_direction();
      ASSERT_EQ(std::fmod(d, 45.0f), 0.0f) << d;
      ASSERT_GE(d, 0.0f);
      ASSERT_LE(d, 315.0f);
      counts[int(d)]++;
    }
    // One bin's share has a standard deviation of at most half a point over 10,000 draws.
    for (int bin = 0; bin < 8; bin++)
      EXPECT_NEAR(100.0 * counts[bin * 45] / kDraws, saccade.percentage_bin(mode, bin), 2.0)
          << "mode " << mode << " bin " << bin * 45;
  }
}

TEST(MeCtSaccadeTest, MagnitudeDrawsFollowTheLogarithmicLawUpToTheCap) {
  MeCtSaccade saccade(nullptr);
  gm_srand15(77);
  constexpr int kDraws = 10000;
  std::vector<float> m;
  // Direction 0 is horizontal, so the listening limit of 10 applies unreduced.
  for (int i = 0; i < kDraws; i++) m.push_back(saccade.draw_magnitude(0.0f));
  // P uniform on [0, 15] and m = -6.9 ln(P / 15.7): P(m <= x) = 1 - (15.7 / 15) exp(-x / 6.9)
  // from x = 0.3147 on, and the rest sits at the listening cap of 10.
  const auto cdf = [](double x) { return 1.0 - 15.7 / 15.0 * std::exp(-x / 6.9); };
  // The points stop at 9.9 because the distribution jumps to 1 at the cap, where the formula no
  // longer holds.
  for (double x : {1.0, 2.0, 4.0, 6.0, 8.0, 9.9}) {
    int below = 0;
    for (float v : m) below += v <= x;
    EXPECT_NEAR(double(below) / kDraws, cdf(x), 0.02) << "x " << x;
  }
  int capped = 0;
  for (float v : m) {
    EXPECT_GE(v, 0.314f);
    EXPECT_LE(v, 10.0f);
    // Exact comparison works because a capped draw is the limit itself. The formula gives about
    // 0.754 at 10, so roughly a quarter of the draws should land here.
    capped += v == 10.0f;
  }
  EXPECT_NEAR(double(capped) / kDraws, 1.0 - cdf(10.0), 0.02);
}

TEST(MeCtSaccadeTest, IntervalDrawsFollowTheStatesAndNeverFallBelowTheMinimalPause) {
  MeCtEyeTree tree;
  MeCtSaccade* saccade = tree.add(new MeCtSaccade(tree.skeleton));
  // Interval parameters are counted in time steps, so one evaluation is needed to get a step other
  // than 0 before drawing.
  tree.evaluate(1.0);
  ASSERT_DOUBLE_EQ(saccade->time_step(), 0.016);
  gm_srand15(99);
  constexpr int kDraws = 10000;
  std::vector<double> state0, state1;
  for (int i = 0; i < kDraws; i++) {
    // The draw also picks the state, so interval_state() is read after it to sort the pause into
    // the right list.
    const float interval = saccade->draw_interval();
    ASSERT_GE(interval, MeCtSaccade::kMinimalPause);
    (saccade->interval_state() == 0 ? state0 : state1).push_back(interval);
  }
  // Listening: 75 % of pauses in state 0, whose mean and variance are 237.5 and 47.1 steps.
  EXPECT_NEAR(double(state0.size()) / kDraws, 0.75, 0.02);
  double mean = 0, variance = 0;
  for (double v : state0) mean += v;
  mean /= double(state0.size());
  for (double v : state0) variance += (v - mean) * (v - mean);
  variance /= double(state0.size() - 1);
  // 237.5 steps of 0.016 s make a mean of 3.8 s. The variance is multiplied by the step once, not
  // by its square, which gives about 0.75.
  EXPECT_NEAR(mean, 237.5 * 0.016, 0.05);
  EXPECT_NEAR(variance, 47.1 * 0.016, 0.06);
  // State 1 (13 steps, variance 7.1) is cut at the minimal pause, which lifts its mean.
  double mean1 = 0;
  for (double v : state1) mean1 += v;
  mean1 /= double(state1.size());
  EXPECT_GT(mean1, 13 * 0.016);
  EXPECT_LT(mean1, 0.5);
}

TEST(MeCtSaccadeTest, APauseThatCannotReachTheMinimumEndsAtTheMinimumInsteadOfHanging) {
  MeCtSaccade saccade(nullptr);
  // Before any evaluation the time step is 0: every draw is 0.
  EXPECT_EQ(saccade.time_step(), 0.0);
  EXPECT_FLOAT_EQ(saccade.draw_interval(), MeCtSaccade::kMinimalPause);
  saccade.set_interval_parameters(-100.0f, -1.0f);
  EXPECT_FLOAT_EQ(saccade.draw_interval(), MeCtSaccade::kMinimalPause);
}

TEST(MeCtSaccadeTest, FirstEvaluationUsesTheDefaultStepThenTheRealOne) {
  MeCtEyeTree tree;
  MeCtSaccade* saccade = tree.add(new MeCtSaccade(tree.skeleton));
  tree.evaluate(2.0);
  EXPECT_DOUBLE_EQ(saccade->time_step(), 0.016);
  // The step is the distance to the previous evaluation: 2.05 - 2.0 = 0.05.
  tree.evaluate(2.05);
  EXPECT_NEAR(saccade->time_step(), 0.05, 1e-12);
}

TEST(MeCtSaccadeTest, ExplicitSaccadeTurnsTheEyesAboutCrossOfZAndUpThenReturns) {
  MeCtEyeTree tree;
  MeCtSaccade* saccade = tree.add(new MeCtSaccade(tree.skeleton));
  tree.evaluate(0.5);
  EXPECT_GE(saccade->left_buffer_index(), 0);
  EXPECT_GE(saccade->right_buffer_index(), 0);
  // Both eyes rest unrotated in this tree, so the three eye axes are the unit vectors x, y and z.
  for (int i = 0; i < 3; i++) expect_vec_near(saccade->eye_axis(i), GmVec(i == 0, i == 1, i == 2));

  saccade->set_saccades_enabled(true);
  saccade->set_use_model(false);
  // spawn_once takes its start time from the clock, not from the last evaluated time, so the clock
  // is moved first. The model stays off so that no drawn saccade mixes with this one.
  tree.clock_scope.clock().now = 1.0;
  saccade->spawn_once(90.0f, 30.0f, 0.1f);
  // Up is C x B, here z x y = -x.
  expect_vec_near(saccade->axis(), GmVec(-1, 0, 0));
  EXPECT_EQ(saccade->start_time(), 1.0);

  // Half of the 0.1 s has passed, so the angle is 30 * sqrt(0.75), about 26 degrees.
  tree.evaluate(1.05);
  GmQuat half = tree.rotation("eyeball_left");
  EXPECT_NEAR(me_ct_angle_degrees(half), 30.0f * std::sqrt(0.75f), 0.05f);
  expect_vec_near(half.axis(), GmVec(-1, 0, 0), 1e-4f);

  tree.evaluate(1.1);
  const GmQuat left = tree.rotation("eyeball_left");
  EXPECT_NEAR(me_ct_angle_degrees(left), 30.0f, 0.01f);
  expect_vec_near(left.axis(), GmVec(-1, 0, 0), 1e-4f);
  // Same rest frames: the right eye turns the same way.
  const GmQuat right = tree.rotation("eyeball_right");
  expect_vec_near(right.axisAngle(), left.axisAngle(), 1e-4f);
  // Looking up lifts the line of sight (+z) towards +y.
  EXPECT_GT((GmVec(0, 0, 1) * left).y, 0.45f);

  // Once it is over the eyes take the buffer's rotation again at once.
  tree.evaluate(1.2);
  EXPECT_NEAR(me_ct_angle_degrees(tree.rotation("eyeball_left")), 0.0f, 1e-3f);
  EXPECT_NEAR(me_ct_angle_degrees(tree.rotation("eyeball_right")), 0.0f, 1e-3f);
}

TEST(MeCtSaccadeTest, TheRightEyeTurnsAsTheLeftSeenFromItsOwnRestFrame) {
  const GmQuat rest(GmVec(0, 1, 0), 0.5f);
  MeCtEyeTree tree(rest);
  MeCtSaccade* saccade = tree.add(new MeCtSaccade(tree.skeleton));
  tree.evaluate(0.5);
  // left-to-right maps the left frame to the right one: the inverse of the right's rest turn.
  expect_vec_near(saccade->left_to_right().axisAngle(), GmVec(0, -0.5f, 0), 1e-4f);
  saccade->set_saccades_enabled(true);
  saccade->set_use_model(false);
  tree.clock_scope.clock().now = 0.5;
  saccade->spawn_once(0.0f, 8.0f, 0.05f);
  // 0.55 is the start plus the whole duration, so the full 8 degrees are reached. Mapping to the
  // right eye rotates the axis and leaves the angle alone.
  tree.evaluate(0.55);
  const GmQuat left = tree.rotation("eyeball_left");
  const GmQuat right = tree.rotation("eyeball_right");
  expect_vec_near(right.axisAngle(), left.axisAngle() * saccade->left_to_right(), 1e-4f);
  EXPECT_NEAR(me_ct_angle_degrees(right), 8.0f, 0.01f);
}

TEST(MeCtSaccadeTest, AZeroDurationJumpsWithoutWritingNaN) {
  MeCtEyeTree tree;
  MeCtSaccade* saccade = tree.add(new MeCtSaccade(tree.skeleton));
  saccade->set_saccades_enabled(true);
  saccade->set_use_model(false);
  tree.evaluate(0.2);
  tree.clock_scope.clock().now = 0.25;
  saccade->spawn_once(180.0f, 6.0f, 0.0f);
  // Evaluating exactly at the start makes both the elapsed time and the duration 0; dividing one
  // by the other would give NaN. The turn must stand at its full 6 degrees for this frame and be
  // over in the next.
  tree.evaluate(0.25);
  const GmQuat left = tree.rotation("eyeball_left");
  ASSERT_TRUE(std::isfinite(left.w) && std::isfinite(left.x));
  EXPECT_NEAR(me_ct_angle_degrees(left), 6.0f, 0.01f);
  tree.evaluate(0.3);
  EXPECT_NEAR(me_ct_angle_degrees(tree.rotation("eyeball_left")), 0.0f, 1e-3f);
}

TEST(MeCtSaccadeTest, TheModelKeepsTheEyesWithinTheLimitAndHoldsBetweenSaccades) {
  MeCtEyeTree tree;
  MeCtSaccade* saccade = on_model(tree.add(new MeCtSaccade(tree.skeleton)), MeCtSaccade::Talk);
  gm_srand15(5);
  int changes = 0;
  GmQuat previous = tree.rotation("eyeball_left");
  // No start time in this run is negative, so the first frame already counts as a new plan.
  double planned = -1.0;
  int plans = 0;
  // One minute at 60 frames a second, starting at time 1.
  for (int frame = 0; frame < 60 * 60; frame++) {
    const double t = 1.0 + frame / 60.0;
    tree.evaluate(t);
    const GmQuat q = tree.rotation("eyeball_left");
    ASSERT_LE(me_ct_angle_degrees(q), 12.0f + 1e-3f) << "t " << t;
    // Between saccades the offset is held.
    if (t < saccade->start_time()) {
      EXPECT_EQ(q.w, previous.w);
      EXPECT_EQ(q.x, previous.x);
    }
    if (q.w != previous.w || q.x != previous.x || q.y != previous.y) changes++;
    // A changed start time is the sign that the model has planned another saccade, so each plan is
    // counted and checked once.
    if (saccade->start_time() != planned) {
      planned = saccade->start_time();
      plans++;
      // From one offset to the next: at most twice the limit.
      EXPECT_GE(saccade->duration(), MeCtSaccade::saccade_duration(0.0f));
      EXPECT_LE(saccade->duration(), MeCtSaccade::saccade_duration(24.0f) + 1e-4f);
    }
    previous = q;
  }
  // Talking pauses average about 1 s: a minute holds dozens of saccades.
  EXPECT_GT(plans, 20);
  EXPECT_LT(plans, 200);
  // A 10 degree turn takes 0.049 s, about three frames, so more frames change than saccades are
  // planned. Equal counts would mean the eyes jump.
  EXPECT_GT(changes, plans);
}

TEST(MeCtSaccadeTest, WithoutEyesNothingIsWrittenAndNothingIsReported) {
  MeCtTestTree tree;
  AvTestLogCapture log;
  MeCtSaccade* saccade = on_model(tree.add(new MeCtSaccade(tree.skeleton)), MeCtSaccade::Listen);
  // The message streamed into the check below is built only if the check fails, so front() is not
  // called on an empty list.
  tree.evaluate(0.1);
  tree.evaluate(0.2);
  // A skeleton without eyes is no fault: most BVH skeletons have none.
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();
  EXPECT_EQ(saccade->left_buffer_index(), -1);
  // Without eyeball joints there are no axes: a saccade has no turn in it.
  for (int i = 0; i < 3; i++) expect_vec_near(saccade->eye_axis(i), GmVec(0, 0, 0));
  // The model still plans a saccade with a magnitude, but with zero axes its target must be the
  // identity and not a NaN from normalizing a zero vector.
  EXPECT_GT(saccade->magnitude(), 0.0f);
  EXPECT_EQ(saccade->target_rotation().w, 1.0f);
  expect_vec_near(saccade->target_rotation().axisAngle(), GmVec(0, 0, 0));
}

}  // namespace
