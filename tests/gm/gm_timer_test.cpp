#include "gm/gm_timer.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "av_test_log_capture.h"
#include "gm/gm_utc_timer.h"
#include "gm/kcom_clock.h"

namespace {

// A steady counter in microseconds that the test advances by hand, anchored to a fixed wall time.
class FakeClock : public kcom::Clock {
 public:
  int64_t SteadyTicks() override { return ticks; }
  int64_t TicksPerSecond() override { return per_second; }
  void WallTime(long& seconds, long& nanoseconds) override {
    seconds = wall_seconds;
    nanoseconds = 250000000;
  }
  void advance(double seconds) { ticks += int64_t(seconds * 1e6 + 0.5); }

  int64_t ticks = 5000000;
  int64_t per_second = 1000000;
  long wall_seconds = 1700000000;
};

// Times are seconds since the epoch in a double: about 2.4e-7 s apart at today's dates.
constexpr double kEpochResolution = 1e-6;

class GmTimerTest : public testing::Test {
 protected:
  void SetUp() override { previous_ = kcom::SetClock(&clock_); }
  void TearDown() override { kcom::SetClock(previous_); }
  FakeClock clock_;
  kcom::Clock* previous_ = nullptr;
};

}  // namespace

TEST_F(GmTimerTest, UtcTimeIsAnchoredToTheWallClockOnce) {
  GmUtcTimer timer;
  EXPECT_EQ(timer.frequency(), 1e6);
  EXPECT_NEAR(timer.time(), 1700000000.25, 1e-6);
  clock_.advance(1.5);
  clock_.wall_seconds += 100;  // a wall-clock jump does not move the timer
  EXPECT_NEAR(timer.time(), 1700000001.75, 1e-6);
}

TEST_F(GmTimerTest, WithoutCounterFallsBackToWallTime) {
  clock_.per_second = 0;
  AvTestLogCapture log;
  GmUtcTimer timer;
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].find("GmTimer: WIN32 High Resolution Performance Counter not supported."), 0u);
  EXPECT_EQ(timer.frequency(), 0.0);
  EXPECT_NEAR(timer.time(), 1700000000.25, 1e-6);
}

TEST_F(GmTimerTest, EveryStopUpdatesWithIntervalOne) {
  GmTimer timer(1);
  EXPECT_EQ(timer.interval(), 1u);
  timer.start();
  clock_.advance(0.1);
  timer.stop();
  EXPECT_NEAR(timer.dt(), 0.1, kEpochResolution);
  EXPECT_NEAR(timer.meandt(), 0.1, kEpochResolution);
  // The first window is measured from the first start, not from the epoch.
  EXPECT_NEAR(timer.loopdt(), 0.1, kEpochResolution);
  EXPECT_NEAR(timer.mps(), 10.0, 1e-4);
  clock_.advance(0.4);
  timer.start();
  clock_.advance(0.1);
  EXPECT_NEAR(timer.t(), 0.1, kEpochResolution);
  timer.stop();
  EXPECT_NEAR(timer.dt(), 0.1, kEpochResolution);
  EXPECT_NEAR(timer.loopdt(), 0.5, kEpochResolution);
  EXPECT_NEAR(timer.mps(), 2.0, 1e-4);
  EXPECT_EQ(timer.measurements(), 2.0);
  EXPECT_NEAR(timer.last_stop() - timer.last_start(), 0.1, kEpochResolution);
}

TEST_F(GmTimerTest, MeansRefreshOncePerWindow) {
  GmTimer timer(3);
  const double busy[] = {0.1, 0.2, 0.3, 0.05};
  for (int i = 0; i < 4; ++i) {
    timer.start();
    clock_.advance(busy[i]);
    timer.stop();
    clock_.advance(0.2);
    if (i < 2) {
      EXPECT_EQ(timer.mps(), 0.0) << i;
      EXPECT_EQ(timer.meandt(), 0.0) << i;
    }
    if (i == 2) {
      EXPECT_NEAR(timer.meandt(), 0.2, kEpochResolution);
      // Stops at 0.1, 0.5, 1.0 after the first start.
      EXPECT_NEAR(timer.loopdt(), 1.0 / 3.0, kEpochResolution);
      EXPECT_NEAR(timer.mps(), 3.0, 1e-4);
    }
  }
  EXPECT_NEAR(timer.meandt(), 0.2, kEpochResolution);  // the fourth stop opens a new window
  EXPECT_NEAR(timer.dt(), 0.05, kEpochResolution);
}
