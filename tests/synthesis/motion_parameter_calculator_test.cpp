/*
 * Checks what is measured on a motion's base joint over a range of frames: speeds, turning rates,
 * displacements and average height. A test generates a motion from a spec, builds a calculator on
 * it, sets a range in seconds and compares the result with what the spec implies. A calculator
 * holds the motion's channels connected from construction to destruction, so the motion and the
 * skeleton, both owned by the fixture, have to outlive it.
 */
#include "synthesis/motion_parameter_calculator.h"

#include <gtest/gtest.h>

#include <memory>

#include "synthesis/pa_test_rig.h"

namespace {

using Calculator = MotionParameterCalculator;

class MotionParameterCalculatorTest : public ::testing::Test {
 protected:
  AvMotion* motion(const PAMotionSpec& spec) {
    // The vector may move its unique_ptrs when it grows, but the motions stay where they are, so
    // pointers returned earlier remain valid.
    motions.emplace_back(paTestMotion("m", spec));
    return motions.back().get();
  }

  // Builds a new calculator for each value, so no range or connection carries over from one
  // measurement to the next.
  double measure(AvMotion* m, int kind, double from, double to) {
    Calculator calculator(m, "base", skeleton.get());
    calculator.setFrameId(from, to);
    return calculator.getParameter(kind);
  }

  SynthesisTestScope scope;
  AvTestLogCapture log;
  std::unique_ptr<AvSkeleton> skeleton{paTestSkeleton()};
  std::vector<std::unique_ptr<AvMotion>> motions;
};

TEST_F(MotionParameterCalculatorTest, AStraightWalkMeasuresItsSpeedDistanceAndHeight) {
  PAMotionSpec walk;
  walk.duration = 2.0;
  walk.speed = 1.5;
  walk.height = 0.9;
  AvMotion* m = motion(walk);
  struct Row {
    int kind;
    double expected;
  };
  const std::vector<Row> rows = {
      {Calculator::Speed1, 1.5},
      {Calculator::Speed2, 1.5},
      {Calculator::Angular1, 0.0},
      {Calculator::Angular2, 0.0},
      // Along the start heading, and across it: the quarter turn is 1.57, not pi/2.
      {Calculator::TransitionY, 3.0},
      {Calculator::TransitionX, 3.0 * std::cos(-1.57)},
      {Calculator::TransitionZ, 3.0},
      // The base's world height: its rest offset above world_offset plus the motion's.
      {Calculator::AvgRootY, 1.0 + 0.9},
  };
  // For TransitionX, 3 * cos(-1.57) is about 0.0024, well over the 1e-4 tolerance, so an exact
  // quarter turn, which gives 0, would fail the row.
  for (const Row& row : rows) EXPECT_NEAR(measure(m, row.kind, 0.0, 2.0), row.expected, 1e-4) << row.kind;
  // Speeds are divided by the whole motion's length, whatever the range.
  EXPECT_NEAR(measure(m, Calculator::Speed1, 0.0, 1.0), 0.75, 1e-4);
}

TEST_F(MotionParameterCalculatorTest, OnePairOfFramesGivesBothSpeedsAlike) {
  PAMotionSpec turn;
  turn.speed = 2.0;
  turn.turn = 1.0;
  AvMotion* m = motion(turn);
  const double frame = 1.0 / 30.0;
  // Between two adjacent frames there is a single step, so a speed taken end to end and one summed
  // step by step have to agree.
  const double straight = measure(m, Calculator::Speed1, 10 * frame, 11 * frame);
  EXPECT_GT(straight, 0.0);
  EXPECT_NEAR(measure(m, Calculator::Speed2, 10 * frame, 11 * frame), straight, 1e-6);
  // The spec turns by 1 radian per second; the result is in degrees per second.
  EXPECT_NEAR(measure(m, Calculator::Angular1, 0.0, 1.0), 57.29577951308232, 1e-3);
  EXPECT_NEAR(measure(m, Calculator::Angular2, 0.0, 1.0), 57.29577951308232, 1e-3);
}

TEST_F(MotionParameterCalculatorTest, AHeadingStepAcrossTheHalfTurnIsFlipped) {
  PAMotionSpec turn;
  turn.heading0 = 3.1;
  turn.turn = 1.5;
  turn.pitch = 0.0;
  turn.duration = 1.0;
  turn.fps = 10.0;
  AvMotion* m = motion(turn);
  // Frames 0 and 1: headings 3.1 and 3.25, which reads as 3.25 - 2 pi.
  const double y0 = 3.1, y1 = 3.25 - 2.0 * M_PI;
  // Once the half turn is crossed the later heading is negated: 3.25 - 2 pi is -3.033, so the step
  // counts as 3.033 - 3.1 = -0.067 radians, about -3.8 degrees, instead of -6.133. The end time
  // 0.15 s at 10 frames per second truncates to frame 1.
  EXPECT_NEAR(measure(m, Calculator::Angular2, 0.0, 0.15), ((-y1) - y0) / 1.0 * 57.29577951308232,
              1e-2);
}

TEST_F(MotionParameterCalculatorTest, RangesComeFromTimesByTruncation) {
  PAMotionSpec walk;
  walk.duration = 1.0;
  walk.speed = 1.0;
  AvMotion* m = motion(walk);
  Calculator calculator(m, "base", skeleton.get());
  EXPECT_EQ(calculator.startFrame(), 0);
  EXPECT_EQ(calculator.endFrame(), 31) << "one past the last frame";
  // The default range applies the last frame for its end.
  EXPECT_NEAR(calculator.getParameter(Calculator::TransitionZ), 1.0, 1e-5);
  calculator.setFrameId(0.0, 1.0);
  EXPECT_EQ(calculator.endFrame(), 30);
  // At 30 frames per second 0.0999 s is frame 2.997, which truncates to 2 where rounding would
  // give 3.
  calculator.setFrameId(0.0999, 0.5);
  EXPECT_EQ(calculator.startFrame(), 2);
  EXPECT_EQ(calculator.endFrame(), 15);
  // Start and end fall on the same frame: the empty range averages to 0 and nothing is divided by
  // its count.
  calculator.setFrameId(0.3, 0.3);
  EXPECT_EQ(calculator.getParameter(Calculator::AvgRootY), 0.0);
  // A range past the motion measures its ends as held.
  calculator.setFrameId(-1.0, 3.0);
  EXPECT_NEAR(calculator.getParameter(Calculator::Speed2), 1.0, 1e-4);
  EXPECT_NEAR(calculator.getParameter(Calculator::AvgRootY), 2.0, 1e-5);
  // A reversed range also counts as empty. The times are far outside what an int can hold, where a
  // direct conversion would be undefined.
  calculator.setFrameId(1e300, -1e300);
  EXPECT_EQ(calculator.getParameter(Calculator::AvgRootY), 0.0);
}

TEST_F(MotionParameterCalculatorTest, MeasurementsThatCannotBeMadeFailBelowMinus9000) {
  PAMotionSpec walk;
  walk.speed = 1.0;
  AvMotion* m = motion(walk);
  {
    Calculator calculator(m, "base", skeleton.get());
    // An unknown kind answers -1, apart from the values below -9000 that mark a known kind which
    // could not be measured.
    EXPECT_EQ(calculator.getParameter(8), -1.0);
    EXPECT_EQ(calculator.getParameter(-1), -1.0);
  }
  {
    Calculator calculator(m, "pelvis", skeleton.get());
    EXPECT_EQ(calculator.baseJoint(), nullptr);
    EXPECT_LT(calculator.getParameter(Calculator::Speed1), -9000.0);
  }
  {
    Calculator calculator(m, "base", nullptr);
    EXPECT_LT(calculator.getParameter(Calculator::AvgRootY), -9000.0);
  }
  PAMotionSpec pose;
  // No duration means a speed would be divided by 0; it is reported as a failed measurement
  // instead.
  pose.duration = 0.0;
  AvMotion* still = motion(pose);
  Calculator calculator(still, "base", skeleton.get());
  calculator.setFrameId(0.0, 1.0);
  EXPECT_LT(calculator.getParameter(Calculator::Speed2), -9000.0);
}

TEST_F(MotionParameterCalculatorTest, AnEmptyNameMeasuresTheFirstChannelsJoint) {
  PAMotionSpec walk;
  walk.speed = 1.0;
  AvMotion* m = motion(walk);
  Calculator calculator(m, "", skeleton.get());
  ASSERT_NE(calculator.baseJoint(), nullptr);
  EXPECT_EQ(calculator.baseJoint()->name(), "base");
}

TEST_F(MotionParameterCalculatorTest, TheMotionIsLetGoAfterwards) {
  PAMotionSpec walk;
  AvMotion* m = motion(walk);
  {
    // The inner block ends the calculator's life. Its destructor disconnects the motion, so the
    // channels keep no pointers to the skeleton's joints.
    Calculator calculator(m, "base", skeleton.get());
    EXPECT_NE(m->channels().joint(0), nullptr);
  }
  EXPECT_EQ(m->channels().joint(0), nullptr);
}

}  // namespace
