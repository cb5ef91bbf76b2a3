#include "scene/time_regulator.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_time_source.h"

namespace {

// One regulator update with the external time given, and what it must produce.
struct Tick {
  double time;
  bool stepped;
  double step;
};

struct RegulatorCase {
  std::string name;
  std::function<void(TimeRegulator&)> configure;
  std::vector<Tick> ticks;
};

void PrintTo(const RegulatorCase& c, std::ostream* os) { *os << c.name; }

class TimeRegulatorCases : public ::testing::TestWithParam<RegulatorCase> {};

TEST_P(TimeRegulatorCases, ProducesTheExpectedSteps) {
  FakeTimeSource clock;
  TimeRegulator regulator;
  GetParam().configure(regulator);
  double simTime = 0.0;
  for (size_t i = 0; i < GetParam().ticks.size(); ++i) {
    const Tick& tick = GetParam().ticks[i];
    SCOPED_TRACE("tick " + std::to_string(i));
    EXPECT_EQ(regulator.update(tick.time), tick.stepped);
    EXPECT_NEAR(regulator.outDt, tick.step, 1e-9);
    simTime += regulator.outDt;
    EXPECT_NEAR(regulator.simTime, simTime, 1e-9);
  }
  EXPECT_TRUE(clock.sleeps.empty()) << "external time never sleeps";
}

auto noSettings = [](TimeRegulator&) {};

INSTANTIATE_TEST_SUITE_P(
    External, TimeRegulatorCases,
    ::testing::Values(
        // The first update only takes the start: a zero increment aborts.
        RegulatorCase{"first_update_aborts_then_elapsed_time_steps",
                      noSettings,
                      {{10.0, false, 0.0}, {10.5, true, 0.5}, {10.75, true, 0.25}}},
        RegulatorCase{"speed_scales_the_step",
                      [](TimeRegulator& r) { r.speed = 2.0; },
                      {{0.0, false, 0.0}, {0.5, true, 1.0}, {0.6, true, 0.2}}},
        // A fixed step needs no wall time, so even the first update steps.
        RegulatorCase{"fixed_step_ignores_elapsed_time",
                      [](TimeRegulator& r) { r.simDt = 0.1; },
                      {{1.0, true, 0.1}, {3.0, true, 0.1}, {3.0, true, 0.1}}},
        RegulatorCase{"fixed_step_with_eval_interval_needs_time",
                      [](TimeRegulator& r) {
                        r.simDt = 0.1;
                        r.evalInterval = 0.1;
                      },
                      {{1.0, false, 0.0}, {1.0, false, 0.0}, {1.2, true, 0.1}}},
        // Every third update of 0.04 s reaches the 0.1 s interval; its step is the 0.12 s
        // gathered since the last evaluation.
        RegulatorCase{"eval_interval_evaluates_every_third_update",
                      [](TimeRegulator& r) { r.evalInterval = 0.1; },
                      {{0.0, false, 0.0},
                       {0.04, false, 0.0},
                       {0.08, false, 0.0},
                       {0.12, true, 0.12},
                       {0.16, false, 0.0},
                       {0.20, false, 0.0},
                       {0.24, true, 0.12}}},
        RegulatorCase{"going_back_in_time_aborts",
                      noSettings,
                      {{5.0, false, 0.0}, {6.0, true, 1.0}, {5.5, false, 0.0}, {7.0, true, 1.5}}},
        // A pause request takes effect at the next evaluation; resume at the one after it.
        RegulatorCase{"pause_and_resume_requests",
                      [](TimeRegulator& r) { r.pauseRequest = true; },
                      {{0.0, false, 0.0}, {1.0, false, 0.0}, {2.0, false, 0.0}}},
        RegulatorCase{"single_steps_from_pause",
                      [](TimeRegulator& r) {
                        r.paused = true;
                        r.stepCount = 2;
                      },
                      {{0.0, false, 0.0},
                       {1.0, true, 1.0},
                       {2.0, true, 1.0},
                       {3.0, false, 0.0},
                       {4.0, false, 0.0}}}),
    [](const ::testing::TestParamInfo<RegulatorCase>& info) { return info.param.name; });

TEST(TimeRegulatorTest, ResumeRequestEndsAPause) {
  FakeTimeSource clock;
  TimeRegulator regulator;
  regulator.update(0.0);
  regulator.pauseRequest = true;
  EXPECT_FALSE(regulator.update(1.0));
  EXPECT_TRUE(regulator.paused);
  regulator.resumeRequest = true;
  EXPECT_TRUE(regulator.update(2.0));
  EXPECT_DOUBLE_EQ(regulator.outDt, 1.0) << "from the paused evaluation on";
  EXPECT_FALSE(regulator.paused);
}

TEST(TimeRegulatorTest, SwitchingToTheInternalClockResetsThenSteps) {
  FakeTimeSource clock;
  TimeRegulator regulator;
  EXPECT_FALSE(regulator.update(1.0));
  EXPECT_TRUE(regulator.update(2.0));
  EXPECT_TRUE(regulator.external);

  EXPECT_FALSE(regulator.update(-1.0)) << "the switch is a reset";
  EXPECT_FALSE(regulator.external);
  clock.advance(0.25);
  EXPECT_TRUE(regulator.update(-1.0));
  EXPECT_NEAR(regulator.outDt, 0.25, 1e-9);

  EXPECT_FALSE(regulator.update(9.0)) << "and back to external: reset again";
  EXPECT_TRUE(regulator.update(9.5));
  EXPECT_NEAR(regulator.outDt, 0.5, 1e-9);
}

TEST(TimeRegulatorTest, InternalClockSleepsToHoldTheSleepInterval) {
  FakeTimeSource clock;
  TimeRegulator regulator;
  regulator.sleepInterval = 0.1;
  regulator.update(-1.0);  // start: sleeps out the first interval
  clock.sleeps.clear();
  clock.advance(0.03);  // the frame's own work
  EXPECT_TRUE(regulator.update(-1.0));
  // (0.1 - 0.03) s in ms, plus 1, truncated; rounding may leave a 1 ms round after it.
  ASSERT_GE(clock.sleeps.size(), 1u);
  EXPECT_NEAR(clock.sleeps[0], 71, 1);
  EXPECT_NEAR(regulator.outDt, 0.101, 0.0011);

  clock.sleeps.clear();
  clock.advance(0.2);  // slower than the interval: no sleep
  EXPECT_TRUE(regulator.update(-1.0));
  EXPECT_TRUE(clock.sleeps.empty());
  EXPECT_NEAR(regulator.outDt, 0.2, 1e-6);
}

}  // namespace
