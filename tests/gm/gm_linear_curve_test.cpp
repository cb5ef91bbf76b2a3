#include "gm/gm_linear_curve.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

gmLinearCurve ramp(int head_mode, int tail_mode) {
  gmLinearCurve c;
  c.head_bound_mode = head_mode;
  c.tail_bound_mode = tail_mode;
  c.insert(0.0, 0.0);
  c.insert(1.0, 10.0);
  return c;
}

}  // namespace

TEST(GmLinearCurveTest, BoundaryModesAtAndPastTheEnds) {
  struct Row {
    int mode;  // used for both ends
    double t;
    double value;
    bool out_of_range;
  };
  using M = gmLinearCurve::BoundMode;
  const std::vector<Row> rows = {
      {M::BOUND_CLAMP, 0.5, 5.0, false},         {M::BOUND_CLAMP, 0.0, 0.0, false},
      {M::BOUND_CLAMP, 1.0, 10.0, false},        {M::BOUND_CLAMP, 2.0, 10.0, false},
      {M::BOUND_CLAMP, -1.0, 0.0, false},        {M::BOUND_EXTRAPOLATE, 2.0, 20.0, false},
      {M::BOUND_EXTRAPOLATE, -1.0, -10.0, false}, {M::BOUND_EXTRAPOLATE, 1.0, 10.0, false},
      {M::BOUND_UNDEFINED, 2.0, 0.0, true},      {M::BOUND_UNDEFINED, -1.0, 0.0, true},
      {M::BOUND_UNDEFINED, 1.0, 10.0, false},    {M::BOUND_UNDEFINED, 0.0, 0.0, false},
      {M::BOUND_CYCLE, 1.5, 5.0, false},         {M::BOUND_CYCLE, 2.0, 0.0, false},
      {M::BOUND_CYCLE, 1.0, 0.0, false},         // the tail's param is the next cycle's head
      {M::BOUND_CYCLE, 0.0, 0.0, false},         {M::BOUND_CYCLE, -0.25, 7.5, false},
      {M::BOUND_CYCLE, -1.0, 0.0, false},        {M::BOUND_CYCLE, 7.25, 2.5, false},
  };
  for (const Row& row : rows) {
    gmLinearCurve c = ramp(row.mode, row.mode);
    bool flag = !row.out_of_range;
    EXPECT_NEAR(c.evaluate(row.t, &flag), row.value, 1e-12) << "mode " << row.mode << " t " << row.t;
    EXPECT_EQ(flag, row.out_of_range) << "mode " << row.mode << " t " << row.t;
  }
}

TEST(GmLinearCurveTest, EmptyCurveAndSingleKey) {
  for (int mode = 0; mode <= 3; ++mode) {
    gmLinearCurve c;
    c.head_bound_mode = c.tail_bound_mode = mode;
    bool flag = false;
    EXPECT_EQ(c.evaluate(0.5, &flag), 0.0);
    EXPECT_TRUE(flag) << "mode " << mode;
    c.insert(2.0, 4.0);
    for (double t : {1.0, 2.0, 3.0}) {
      if (mode == gmLinearCurve::BOUND_UNDEFINED && t != 2.0) continue;
      EXPECT_EQ(c.evaluate(t, &flag), 4.0) << "mode " << mode << " t " << t;
      EXPECT_FALSE(flag);
    }
  }
  gmLinearCurve c;
  EXPECT_EQ(c.get_head_param(), 0.0);
  EXPECT_EQ(c.get_next_nonzero_param(0.0), -1.0);
}

TEST(GmLinearCurveTest, VerticalStepsUseLimitsWhenExtrapolated) {
  gmLinearCurve c;
  c.head_bound_mode = c.tail_bound_mode = gmLinearCurve::BOUND_EXTRAPOLATE;
  c.insert(0.0, 0.0);
  c.insert(1.0, 0.0);
  c.insert(1.0, 5.0);  // equal params keep insertion order: a step up at 1
  bool flag = true;
  EXPECT_EQ(c.evaluate(0.999, &flag), 0.0);
  EXPECT_FALSE(flag);
  EXPECT_EQ(c.evaluate(1.0, &flag), 5.0);
  EXPECT_EQ(c.evaluate(2.0, &flag), 1e9);
  EXPECT_TRUE(flag);
  EXPECT_EQ(c.evaluate(50.0, &flag), c.high_limit);

  gmLinearCurve down;
  down.head_bound_mode = gmLinearCurve::BOUND_EXTRAPOLATE;
  down.insert(0.0, 5.0);
  down.insert(0.0, 0.0);
  down.insert(1.0, 0.0);
  EXPECT_EQ(down.evaluate(-1.0, &flag), -1e9);
  EXPECT_TRUE(flag);
}

TEST(GmLinearCurveTest, UnknownModeLogsAndGivesZero) {
  gmLinearCurve c = ramp(7, 9);
  testing::internal::CaptureStdout();
  double before = c.evaluate(-1.0);
  double after = c.evaluate(2.0);
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(before, 0.0);
  EXPECT_EQ(after, 0.0);
  EXPECT_EQ(out,
            "gmLinearCurve::head_boundary ERR: bound-mode 7 not recognized\n"
            "gmLinearCurve::tail_boundary ERR: bound-mode 9 not recognized\n");
}

TEST(GmLinearCurveTest, SweepsInEitherDirectionAgreeWithFreshEvaluation) {
  gmLinearCurve c;
  const double params[] = {0.0, 0.5, 2.0, 3.0, 3.5};
  const double values[] = {1.0, -1.0, 4.0, 4.0, 0.0};
  for (int i = 4; i >= 0; --i) c.insert(params[i], values[i]);  // out of order on purpose
  std::vector<double> ts;
  for (double t = -0.5; t <= 4.0; t += 0.125) ts.push_back(t);
  std::vector<double> fresh;
  for (double t : ts) {
    gmLinearCurve copy(c);
    fresh.push_back(copy.evaluate(t));
  }
  for (size_t i = 0; i < ts.size(); ++i) EXPECT_DOUBLE_EQ(c.evaluate(ts[i]), fresh[i]) << ts[i];
  for (size_t i = ts.size(); i-- > 0;) EXPECT_DOUBLE_EQ(c.evaluate(ts[i]), fresh[i]) << ts[i];
  EXPECT_DOUBLE_EQ(c.evaluate(1.25), 1.5);
}

TEST(GmLinearCurveTest, FindClearAfterAndNextNonzero) {
  gmLinearCurve c;
  c.insert(0.0, 0.0);
  c.insert(1.0, 0.0);
  c.insert(2.0, 3.0);
  EXPECT_EQ(c.get_next_nonzero_param(0.0), 2.0);
  EXPECT_EQ(c.get_next_nonzero_param(-5.0), 2.0);
  EXPECT_EQ(c.get_next_nonzero_param(2.0), -1.0);
  EXPECT_EQ(c.find(-0.1), nullptr);
  ASSERT_NE(c.find(1.5), nullptr);
  EXPECT_EQ(c.find(1.5)->param, 1.0);
  EXPECT_EQ(c.insert_key(nullptr), 1);

  c.evaluate(2.0);  // leaves the cursor on the last key
  c.clear_after(0.5);
  EXPECT_EQ(c.get_num_keys(), 1);
  EXPECT_EQ(c.evaluate(5.0), 0.0);  // clamped to the remaining key
  c.insert(1.0, 8.0);
  EXPECT_EQ(c.evaluate(0.5), 4.0);
  c.clear_after(-1.0);
  EXPECT_EQ(c.get_num_keys(), 0);
  EXPECT_EQ(c.get_head(), nullptr);
  bool flag = false;
  EXPECT_EQ(c.evaluate(0.0, &flag), 0.0);
  EXPECT_TRUE(flag);
}

TEST(GmLinearCurveTest, CopiesAreIndependent) {
  gmLinearCurve a = ramp(gmLinearCurve::BOUND_EXTRAPOLATE, gmLinearCurve::BOUND_EXTRAPOLATE);
  gmLinearCurve b(a);
  b.insert(2.0, 0.0);
  EXPECT_EQ(a.get_num_keys(), 2);
  EXPECT_EQ(b.get_num_keys(), 3);
  EXPECT_EQ(a.evaluate(2.0), 20.0);
  EXPECT_EQ(b.evaluate(2.0), 0.0);
  a = b;
  EXPECT_EQ(a.evaluate(1.5), 5.0);
  EXPECT_EQ(a.tail_bound_mode, gmLinearCurve::BOUND_EXTRAPOLATE);
}
