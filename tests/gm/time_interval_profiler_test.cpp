/*
 * Feeds a profiler hand-made timestamps in seconds, so interval lengths, averages and printed
 * numbers can be worked out in advance. Tests open and close marks on named groups and then call
 * sys_update, which turns the collected intervals into averages, spike flags and printouts and
 * carries out pending requests. The fixture keeps the profiler and a running time together:
 * frame() places its marks at that time, moves it on by 0.5 and updates. Tests that update by hand
 * must move the time on first, because an update that does not advance is refused with a warning.
 * Messages are checked through a log capture created after the setup steps whose output does not
 * matter.
 */
#include "gm/time_interval_profiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gm/av_test_log_capture.h"
#include "gm/gm_profiler_clock.h"

namespace {

// One mark to be made inside a frame. dt is how long it stays open, in seconds, and may be
// negative.
struct Interval {
  const char* group;
  const char* label;
  int level;
  double dt;
};

// An enabled profiler driven in frames of 0.5 s.
class TipTest : public ::testing::Test {
 protected:
  // Enabling is a request that takes effect in sys_update, so the update has to come after it. It
  // also sets the time from which the first frame is measured.
  void SetUp() override {
    tip.set_bypass(false);
    tip.request_enable();
    tip.sys_update(now);
    ASSERT_TRUE(tip.enabled());
  }

  // Marks in one frame start at the same time and do not move `now`, so their lengths may add up
  // to more than the frame. A failed ASSERT here leaves this helper but not the calling test. Pass
  // an empty list once marking is disabled, since open_mark must return 1.
  void frame(const std::vector<Interval>& intervals) {
    for (const Interval& in : intervals) {
      ASSERT_EQ(tip.open_mark(in.group, in.level, in.label, now), 1);
      tip.close_mark(in.group, now + in.dt);
    }
    now += 0.5;
    tip.sys_update(now);
  }

  bool logged(const AvTestLogCapture& log, const std::string& text) const {
    return std::any_of(log.lines.begin(), log.lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }

  // After SetUp and after frame(), `now` equals the time of the last update.
  TimeIntervalProfiler tip;
  double now = 1.0;
};

TEST(TimeIntervalProfilerDefaults, ConstructedBypassedWithSettings) {
  TimeIntervalProfiler tip;
  EXPECT_TRUE(tip.bypass());
  EXPECT_FALSE(tip.enabled());
  EXPECT_DOUBLE_EQ(tip.abs_threshold(), 0.0);
  EXPECT_DOUBLE_EQ(tip.rel_threshold(), 10.0);
  EXPECT_DOUBLE_EQ(tip.sniff(), 0.9);
  EXPECT_DOUBLE_EQ(tip.avoid(), 1.5);
  EXPECT_DOUBLE_EQ(tip.decaying(), 0.95);
  EXPECT_EQ(tip.rolling(), 64);
  EXPECT_EQ(tip.suppress(), -1);
  EXPECT_EQ(tip.select(), -1);

  // reset() does not restore the constructor's values: it lifts the bypass and sets the relative
  // threshold to 0 and the rolling length to 1.
  tip.reset();
  EXPECT_FALSE(tip.bypass());
  EXPECT_DOUBLE_EQ(tip.rel_threshold(), 0.0);
  EXPECT_DOUBLE_EQ(tip.decaying(), 1.0);
  EXPECT_EQ(tip.rolling(), 1);
}

TEST(TimeIntervalProfilerDefaults, BypassRefusesPrintRequestAndMarks) {
  TimeIntervalProfiler tip;
  AvTestLogCapture log;
  // The refusal goes to standard output and not to the log, so it needs its own capture.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(tip.request_print_stats());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "TIP BYPASS: print request ignored\n");
  EXPECT_EQ(tip.open_mark("g", 0, "a", 0.1), 0);
  EXPECT_EQ(tip.close_mark("g", 0.2), 0);
  // Updates are still counted under bypass, but the refused mark has left no group behind.
  tip.sys_update(1.0);
  tip.sys_update(2.0);
  EXPECT_EQ(tip.find_group("g"), nullptr);
  EXPECT_EQ(tip.update_count(), 2);
  EXPECT_TRUE(log.lines.empty());  // no statistics printed
}

TEST(TimeIntervalProfilerDefaults, ConstructorEnableRequestWaitsForPendingFlag) {
  TimeIntervalProfiler tip;
  tip.set_bypass(false);
  tip.sys_update(1.0);
  EXPECT_FALSE(tip.enabled());
  // Lifting the bypass and updating was not enough. Another request, here for a report, makes the
  // next update act on the constructor's enable request as well.
  tip.request_print_report();
  tip.sys_update(2.0);
  EXPECT_TRUE(tip.enabled());
}

TEST_F(TipTest, UpdateThatDoesNotAdvanceOnlyWarns) {
  AvTestLogCapture log;
  const int count = tip.update_count();
  tip.sys_update(now);
  // The difference is still taken from the last accepted time, hence -0.25, and neither call
  // raises the update count.
  tip.sys_update(now - 0.25);
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "TimeIntervalProfiler::sys_update WARN: negative input dt: 0.000000\n\n",
                           "TimeIntervalProfiler::sys_update WARN: negative input dt: -0.250000\n\n"}));
  EXPECT_EQ(tip.update_count(), count);
}

TEST_F(TipTest, RollingAverageCoversTheLastLengthIntervals) {
  tip.set_rolling(3);
  // With a window of 3 the first interval drops out: (0.02 + 0.03 + 0.04) / 3 = 0.03.
  for (double dt : {1.0, 2.0, 3.0, 4.0}) frame({{"g", "a", 0, dt * 0.01}});
  const auto* p = tip.find_profile("g", "a");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->r, 3);
  EXPECT_NEAR(p->R, 0.03, 1e-12);
  // Lengths outside 1 to 64 are clamped and not refused.
  tip.set_rolling(500);
  EXPECT_EQ(tip.rolling(), 64);
  tip.set_rolling(0);
  EXPECT_EQ(tip.rolling(), 1);
}

TEST_F(TipTest, DecayingAverageStartsAtFirstIntervalThenMovesFivePercent) {
  frame({{"g", "a", 0, 0.02}});
  const auto* p = tip.find_profile("g", "a");
  EXPECT_NEAR(p->D, 0.02, 1e-12);
  frame({{"g", "a", 0, 0.04}});
  // 0.002 + 0.019 = 0.021. The event count and the mean below cover the last frame alone, so they
  // show 1 and 0.04.
  EXPECT_NEAR(p->D, 0.05 * 0.04 + 0.95 * 0.02, 1e-12);
  EXPECT_EQ(p->e, 1);
  EXPECT_NEAR(p->mean, 0.04, 1e-12);
}

TEST_F(TipTest, RepeatedMarksAccumulateEventsAndLongest) {
  ASSERT_EQ(tip.open_mark("g", 0, "a", now), 1);
  tip.open_mark("g", 0, "a", now + 0.01);  // closes the first mark at the new start
  // The two events last 0.01 and 0.03, which gives a total of 0.04 and a longest of 0.03. No
  // update has run yet, so these values are kept while marking. Both events belong to one profile,
  // so the active count stays at 1.
  EXPECT_EQ(tip.close_mark("g", now + 0.04), 2);
  const auto* p = tip.find_profile("g", "a");
  EXPECT_EQ(p->e, 2);
  EXPECT_NEAR(p->i, 0.04, 1e-12);
  EXPECT_NEAR(p->longest, 0.03, 1e-12);
  EXPECT_EQ(tip.event_count(), 2);
  EXPECT_EQ(tip.active_count(), 1);
  EXPECT_EQ(tip.close_mark("g", now), 0);        // nothing open
  EXPECT_EQ(tip.close_mark("missing", now), 0);  // no such group
}

// The name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
struct SpikeRow {
  const char* name;
  double abs_threshold;
  std::vector<double> intervals;  // one frame each; the last one is tested
  bool spike;
};

class TipSpikeTest : public TipTest, public ::testing::WithParamInterface<SpikeRow> {};

TEST_P(TipSpikeTest, SpikeAgainstThresholds) {
  const SpikeRow& row = GetParam();
  // The relative threshold stays at the constructor's 10, so a row can fire through either test.
  tip.set_abs_threshold(row.abs_threshold, false);
  for (double dt : row.intervals) frame({{"g", "a", 0, dt}});
  EXPECT_EQ(tip.find_profile("g", "a")->spike, row.spike);
  EXPECT_EQ(tip.find_group("g")->spike, row.spike);
}

// An absolute threshold of 0 switches that test off; otherwise a steady 0.06 would fire it.
// Against the earlier steady 0.001, a last interval of 0.1 is a hundredfold jump and 0.005 a
// fivefold one, on either side of the limit of 10.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, TipSpikeTest,
    ::testing::Values(
        // D and R equal i for a steady interval: only the absolute threshold can fire.
        SpikeRow{"SteadyAboveAbsolute", 0.05, {0.06, 0.06, 0.06}, true},
        SpikeRow{"SteadyBelowAbsolute", 0.07, {0.06, 0.06, 0.06}, false},
        SpikeRow{"AbsoluteOffSteady", 0.0, {0.06, 0.06, 0.06}, false},
        // A jump of more than ten times the averages fires the relative test.
        SpikeRow{"RelativeJump", 0.0, {0.001, 0.001, 0.001, 0.1}, true},
        SpikeRow{"RelativeSmallJump", 0.0, {0.001, 0.001, 0.001, 0.005}, false},
        SpikeRow{"AbsoluteAboveJump", 0.5, {0.001, 0.001, 0.001, 0.005}, false}),
    [](const ::testing::TestParamInfo<SpikeRow>& info) { return std::string(info.param.name); });

TEST_F(TipTest, SpikeLinesOnlyForSelectedLevel) {
  tip.set_select(2);
  // Three short frames bring the averages down first, so that 0.1 then counts as a jump.
  for (int k = 0; k < 3; k++) frame({{"g", "one", 1, 0.001}, {"g", "two", 2, 0.001}});
  AvTestLogCapture log;
  frame({{"g", "one", 1, 0.1}, {"g", "two", 2, 0.1}});
  EXPECT_FALSE(tip.find_profile("g", "one")->selected);
  EXPECT_TRUE(tip.find_profile("g", "two")->selected);
  EXPECT_TRUE(tip.find_profile("g", "one")->spike);
  EXPECT_EQ(tip.find_group("g")->spike_count, 1);
  // G is the share of the group, 0.1 of 0.2, and F the share of the frame, 0.1 of 0.5. The
  // unselected profile is a spike too but gets no line and is not counted, though the sum line
  // still includes its time: 0.2 of 0.5 is 40 percent.
  EXPECT_TRUE(logged(log, "TIP - <2>: i:0.10000 [G:50.0, F:20.000"));
  EXPECT_TRUE(logged(log, "] (r:4) g:two\n"));
  EXPECT_FALSE(logged(log, "g:one"));
  EXPECT_TRUE(logged(log, "TIP - SUM: i:0.20000 [F:40.000]"));
  EXPECT_EQ(tip.spike_total(), 1);
}

TEST_F(TipTest, DefaultLevelsSelectEveryLevelFromZero) {
  for (int k = 0; k < 3; k++) frame({{"g", "a", 0, 0.001}});
  frame({{"g", "a", 0, 0.1}});
  EXPECT_TRUE(tip.find_profile("g", "a")->selected);
  // Suppressing level 0 takes the profile at level 0 out of the selection.
  tip.set_suppress(0);
  frame({{"g", "a", 0, 0.1}});
  EXPECT_FALSE(tip.find_profile("g", "a")->selected);
}

TEST_F(TipTest, DynamicRelativeThresholdSniffsAndAvoids) {
  tip.set_rel_threshold(10.0, true);
  frame({});
  // A quiet update multiplies the threshold by 0.98 here: 10 becomes 9.8.
  EXPECT_NEAR(tip.rel_threshold(), 9.8, 1e-12);

  TimeIntervalProfiler fresh;
  fresh.set_bypass(false);
  fresh.request_enable();
  fresh.sys_update(1.0);
  fresh.set_rel_threshold(10.0, true);
  fresh.set_abs_threshold(0.01, true);
  fresh.open_mark("g", 0, "a", 1.0);
  fresh.close_mark("g", 1.2);  // above the absolute threshold: a spike
  fresh.sys_update(1.5);
  EXPECT_EQ(fresh.spike_total(), 1);
  // A spike also multiplies by the avoid factor of 1.5: 10 * 0.98 * 1.5 = 14.7, and likewise 0.01
  // becomes 0.0147. A new profiler is used so that the sum starts from 10 again.
  EXPECT_NEAR(fresh.rel_threshold(), 14.7, 1e-12);
  EXPECT_NEAR(fresh.abs_threshold(), 0.0147, 1e-12);
}

TEST_F(TipTest, DanglingMarkIsReportedOnceAndClosedAtUpdate) {
  AvTestLogCapture log;
  tip.open_mark("g", 0, "a", now);
  now += 0.5;
  tip.sys_update(now);
  // The update closes the open mark at its own time, so the interval is the full 0.5.
  EXPECT_NEAR(tip.find_profile("g", "a")->i, 0.5, 1e-12);
  tip.open_mark("g", 0, "a", now);
  now += 0.5;
  tip.sys_update(now);
  EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "TIP WARN: dangling label: g:a\n\n"), 1);
  EXPECT_FALSE(tip.find_group("g")->open);
}

TEST_F(TipTest, AccumWithoutCurrentProfileLogs) {
  frame({{"g", "a", 0, 0.01}});
  AvTestLogCapture log;
  // The frame has closed its mark, so the group exists but has no profile to add time to.
  tip.accum_mark(tip.find_group("g"), now);
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "TimeIntervalProfiler::accum_mark ERR: no current profile\n"}));
}

TEST_F(TipTest, NegativeIntervalIsWarnedAndUsed) {
  AvTestLogCapture log;
  frame({{"g", "a", 0, -0.01}});
  // The same value is warned about twice, once when the mark closes and once when the update uses
  // it.
  EXPECT_TRUE(logged(log, "TimeIntervalProfiler::accum_mark WARN: negative dt: -0.010000\n"));
  EXPECT_TRUE(logged(log, "TimeIntervalProfiler::sys_update WARN: negative dt: -0.010000\n"));
  EXPECT_NEAR(tip.find_profile("g", "a")->i, -0.01, 1e-12);
}

TEST_F(TipTest, ReportListsRecentAndActiveGroups) {
  frame({{"old", "x", 0, 0.01}});
  // The request waits for the update inside the next frame. By then "old" has no marks in the
  // current frame and is listed as recent with its kept values, while "new" is active.
  tip.request_print_report();
  AvTestLogCapture log;
  frame({{"new", "y", 3, 0.02}});
  const std::vector<std::string> expected = {
      "TIP <> report:\n\n",
      "RECENT GROUPS:\n\n",
      "  GRP: old (e:1, a:1) :ENABLED\n\n",
      "   +<0>: i:0.01000 (D:0.01000, R:0.01000, r:1)\n",
      " x\n",
      "    SUM: i:0.01000 (D:0.01000, R:0.01000)\n\n",
      "RECENT PROFILES:\n\n",
      "ACTIVE: (e:1, a:1)\n\n",
      "  GRP: new (e:1, a:1)\n\n",
      " @ +<3>: i:0.02000 (D:0.02000, R:0.02000, r:1)\n",
      " y\n",
      "    SUM: i:0.02000 (D:0.02000, R:0.02000)\n\n",
      "--tip\n\n",
  };
  EXPECT_EQ(log.lines, expected);
}

TEST_F(TipTest, StatisticsListSettingsAndGroups) {
  frame({{"g", "a", 1, 0.01}});
  ASSERT_TRUE(tip.request_print_stats());
  AvTestLogCapture log;
  now += 0.5;
  tip.sys_update(now);
  // Guards the fixed indices below, the highest of which is 16.
  ASSERT_GE(log.lines.size(), 17u);
  EXPECT_EQ(log.lines.front(), "TIP <>: ENABLED\n\n");
  EXPECT_EQ(log.lines[7], "        abs: 0.000000 :fix\n\n");
  // No marks were made in this last frame, so its event and active counts are 0, while the group
  // line keeps the counts from its own last active frame.
  EXPECT_EQ(log.lines[13], "TIP groups (e:0, a:0, c:1, h:1):\n\n");
  EXPECT_EQ(log.lines[14], "    GRP: g (e:1, a:1, c:1, h:1) :ENABLED\n\n");
  EXPECT_EQ(log.lines[15], "      <1>: T:1.0000 (r:1) a\n");
  EXPECT_EQ(log.lines[16], "--tip\n\n");
}

TEST_F(TipTest, GroupsBeyondTheArrayAreOverflow) {
  std::vector<Interval> marks;
  std::vector<std::string> names;
  for (int k = 0; k < kTipArraySize + 2; k++) names.push_back("g" + std::to_string(k));
  // The marks hold pointers into `names`, so that vector must be complete first: growing it later
  // could move the strings and leave the pointers dangling.
  for (const std::string& n : names) marks.push_back({n.c_str(), "a", 0, 0.01});
  frame(marks);
  EXPECT_EQ(tip.group_array_count(), kTipArraySize);
  EXPECT_EQ(tip.entry_count(), kTipArraySize + 2);
  EXPECT_EQ(tip.find_group("g31")->index, 31);
  // Groups that do not fit in the array can still be used and found by name; index -1 marks them.
  EXPECT_EQ(tip.find_group("g33")->index, -1);
}

TEST_F(TipTest, OverlongGroupNamesAreCutButStillFound) {
  const std::string longer(600, 'n');
  ASSERT_EQ(tip.open_mark(longer.c_str(), 0, "a", now), 1);
  EXPECT_EQ(tip.close_mark(longer.c_str(), now + 0.01), 1);
  ASSERT_NE(tip.find_group(longer.c_str()), nullptr);
  // The stored name keeps 511 of the 600 characters, yet the full name still finds the group.
  EXPECT_EQ(std::string(tip.find_group(longer.c_str())->name), std::string(511, 'n'));
}

TEST_F(TipTest, ReinitEmptiesProfilesKeepsGroups) {
  frame({{"g", "a", 0, 0.01}, {"g", "b", 0, 0.01}});
  tip.request_reinit_groups();
  now += 0.5;
  tip.sys_update(now);
  const auto* g = tip.find_group("g");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->profile_count, 0);
  EXPECT_EQ(g->profile_map.entry_count(), 0);
  EXPECT_EQ(g->sum_marker, -1);
  frame({{"g", "a", 0, 0.03}});  // still usable afterwards
  // The average starts afresh at 0.03. Had the old one survived, it would be 0.05 * 0.03 + 0.95 *
  // 0.01 = 0.011.
  EXPECT_NEAR(tip.find_profile("g", "a")->D, 0.03, 1e-12);
}

TEST_F(TipTest, DisableRequestsStopMarking) {
  frame({{"g", "a", 0, 0.01}});
  ASSERT_TRUE(tip.request_group_disable("g"));
  EXPECT_FALSE(tip.request_group_disable("missing"));
  // Both disable requests take effect at an update, so an empty frame follows each before marking
  // is tried.
  frame({});
  EXPECT_EQ(tip.open_mark("g", 0, "a", now), 0);
  tip.request_disable();
  frame({});
  EXPECT_FALSE(tip.enabled());
  // "h" was not disabled itself; the profiler as a whole refuses it.
  EXPECT_EQ(tip.open_mark("h", 0, "a", now), 0);
}

double fixed_clock() { return 42.0; }

TEST_F(TipTest, NegativeTimeReadsInstalledClock) {
  gm_profiler_set_clock(fixed_clock);
  tip.open_mark("g", 0, "a", 41.5);
  // A negative time means "read the clock": 42.0 - 41.5 = 0.5.
  tip.close_mark("g", -1.0);
  // The installed clock outlives this profiler, so it is removed before the checks and before
  // later code reads real time.
  gm_profiler_set_clock(nullptr);
  EXPECT_NEAR(tip.find_profile("g", "a")->i, 0.5, 1e-12);
  const double t0 = gm_profiler_real_time();
  EXPECT_GE(gm_profiler_real_time(), t0);
  EXPECT_LT(t0, 1e6);  // seconds since first use, not since the epoch
}

TEST(TimeIntervalProfilerLegend, PrintsEveryLineThenEnd) {
  TimeIntervalProfiler tip;
  AvTestLogCapture log;
  tip.print_legend();
  // Stops the test before the fixed indices below could run past the end.
  ASSERT_EQ(log.lines.size(), 41u);
  EXPECT_EQ(log.lines[0], "TIP <> legend:\n");
  EXPECT_EQ(log.lines[1], "\n\n");
  EXPECT_EQ(log.lines[38], "M(rep)\t- % of interval taken up by Maximum repetition\n");
  EXPECT_EQ(log.lines[40], "--tip\n\n");
}

}  // namespace
