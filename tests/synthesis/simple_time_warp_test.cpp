/*
 * Checks a linear mapping between two time lines, first in both directions from a table, then its
 * durations and slope through the base interface.
 */
#include "synthesis/simple_time_warp.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(SimpleTimeWarpTest, MapsBetweenTimeLinesInsideTheirDurations) {
  struct Row {
    double reference;
    double actual;
    // Read on the reference line for toActual and on the actual line for toReference: with
    // durations 1 and 4, 0.25 gives 0.25 * 4 = 1.0 and 0.25 / 4 = 0.0625.
    double time;
    double toActual;
    double toReference;
  };
  const std::vector<Row> rows = {
      {2, 1, 1.0, 0.5, 2.0},
      // Past the end: just inside it.
      {2, 1, 3.0, (2 - 1e-11) * 0.5, (1 - 1e-11) * 2},
      {2, 1, 0.0, 0.0, 0.0},
      {2, 1, -1.0, 0.0, 0.0},
      {2, 1, -0.1, 0.0, 0.0},
      {1, 4, 0.25, 1.0, 0.0625},
      // Zero durations map everything to 0 instead of dividing by them.
      {0, 1, 0.5, 0.0, 0.0},
      {1, 0, 0.5, 0.0, 0.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "R " << row.reference << " A " << row.actual << " t "
                                    << row.time);
    SimpleTimeWarp warp(row.reference, row.actual);
    EXPECT_DOUBLE_EQ(warp.to_actual_time(row.time), row.toActual);
    // A time equal to the duration is not pulled inside: 1.0 must give 2.0, and the tolerance of 4
    // ULPs is far below the 2e-11 shift.
    EXPECT_DOUBLE_EQ(warp.to_reference_time(row.time), row.toReference);
  }
}

TEST(SimpleTimeWarpTest, ReportsItsDurationsAndConstantSlope) {
  SimpleTimeWarp warp(2.0, 1.0);
  MotionTimeWarpFunc& func = warp;
  EXPECT_EQ(func.reference_duration(), 2.0);
  EXPECT_EQ(func.actual_duration(), 1.0);
  // The slope is actual over reference, 1 / 2, even at times outside the durations, where the
  // mapped times are clamped.
  for (double t : {-1.0, 0.0, 1.0, 5.0}) EXPECT_EQ(func.slope(t), 0.5);
  EXPECT_EQ(SimpleTimeWarp(0.0, 1.0).slope(0.0), 0.0);
}

}  // namespace
