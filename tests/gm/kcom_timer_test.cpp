/*
 * Checks elapsed time and wall time, first against a hand-driven clock installed through SetClock
 * and then against the system clock.
 */
#include "gm/kcom_timer.h"

#include <gtest/gtest.h>

#include "gm/kcom_clock.h"
#include "gm/kcom_utils.h"

namespace {

struct FakeClock : kcom::Clock {
  int64_t SteadyTicks() override { return ticks; }
  int64_t TicksPerSecond() override { return 1000; }
  void WallTime(long& seconds, long& nanoseconds) override {
    seconds = 1234;
    nanoseconds = 5678;
  }
  int64_t ticks = 50000;
};

}  // namespace

TEST(KcomTimer, SecondsSinceConstructionFromTheClock) {
  FakeClock fake;
  kcom::Clock* previous = kcom::SetClock(&fake);
  // Built after SetClock so that its starting point is the fake's 50000 ticks.
  kcom::Timer timer;
  EXPECT_EQ(timer.GetTime(), 0.0);
  fake.ticks += 2500;
  EXPECT_DOUBLE_EQ(timer.GetTime(), 2.5);
  long s = 0, ns = 0;
  kcom::CurrentTimeSpec(s, ns);
  EXPECT_EQ(s, 1234);
  EXPECT_EQ(ns, 5678);
  // The installed clock is global and the fake is a local, so the previous one must return before
  // this test ends.
  kcom::SetClock(previous);
  EXPECT_NE(&kcom::GetClock(), &fake);
}

TEST(KcomTimer, SystemClockNeverRunsBackwards) {
  kcom::Timer timer;
  double last = timer.GetTime();
  EXPECT_GE(last, 0.0);
  for (int i = 0; i < 1000; i++) {
    double now = timer.GetTime();
    EXPECT_GE(now, last);
    last = now;
  }
  // A generous upper bound that a wrong tick unit would overshoot.
  EXPECT_LT(last, 10.0);
}
