/*
 * Checks the time functions against a fake clock that moves only when a test advances it or the
 * code sleeps on it, and once with no source installed. Constructing the fake installs it and
 * destroying it removes it, so each test that uses one declares it before the first reading.
 */
#include "scene/avm_real_time.h"

#include <gtest/gtest.h>

#include "fake_time_source.h"
#include "gm/kcom_log.h"

namespace {

class LineCounter : public kcom::Log::Listener {
 public:
  void OnMessage(const std::string& line) override {
    if (line.find("AVM_sleep_wait NOTICE: slipped") != std::string::npos) ++slips;
  }
  int slips = 0;
};

TEST(AvmRealTimeTest, StartsAtZeroAndNeverRepeatsAValue) {
  FakeTimeSource clock;
  const double first = AVM_get_real_time();
  // The fake stands at 100.0 here, so 0.0 shows that time counts from the first reading.
  EXPECT_EQ(first, 0.0);
  // The fake clock stands still, yet each reading is new and none goes back.
  double previous = first;
  for (int i = 0; i < 5; ++i) {
    const double next = AVM_get_real_time();
    EXPECT_GT(next, previous);
    previous = next;
  }
  clock.advance(1.5);
  EXPECT_NEAR(AVM_get_real_time(), 1.5, 1e-12);
}

TEST(AvmRealTimeTest, SteadyClockNeverRepeatsAValue) {
  AVM_set_real_time_source(nullptr);
  double previous = AVM_get_real_time();
  for (int i = 0; i < 1000; ++i) {
    const double next = AVM_get_real_time();
    ASSERT_GT(next, previous);
    previous = next;
  }
}

TEST(AvmRealTimeTest, SleepWaitWithoutIntervalReturnsAtOnce) {
  FakeTimeSource clock;
  // Fixes time zero before the clock moves, so that the 2.0 seconds count.
  AVM_get_real_time();
  clock.advance(2.0);
  EXPECT_NEAR(AVM_sleep_wait(true, 0.0, 0.0), 2.0, 1e-12);
  EXPECT_TRUE(clock.sleeps.empty());
}

// A sleep that returns early makes another round, which reports the slip when verbose.
class ShortSleeper : public FakeTimeSource {
 public:
  void sleepMilliseconds(int milliseconds) override {
    sleeps.push_back(milliseconds);
    // Half the time asked for: a sleep of 101 ms moves the clock 0.0505 s, so 0.1 s takes at least
    // two.
    seconds += milliseconds / 2000.0;
  }
};

TEST(AvmRealTimeTest, SleepWaitSleepsInRoundsUntilTheIntervalHasPassed) {
  ShortSleeper clock;
  LineCounter counter;
  kcom::Log::g_logger.AddListener(&counter);
  const double from = AVM_get_real_time();
  const double end = AVM_sleep_wait(true, from, 0.1);
  kcom::Log::g_logger.RemoveListener(&counter);
  EXPECT_GE(end - from, 0.1);
  ASSERT_GE(clock.sleeps.size(), 2u);
  EXPECT_EQ(clock.sleeps[0], 101);
  // The first round reports nothing; each later one reports one slip.
  EXPECT_EQ(counter.slips, static_cast<int>(clock.sleeps.size()) - 1);
}

}  // namespace
