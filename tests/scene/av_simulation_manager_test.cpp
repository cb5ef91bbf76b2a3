/*
 * Drives the simulation clock through its two modes: without a regulator the time handed in is
 * taken as it is, and after setupTimer a regulator turns it into simulation time and step. Setters
 * and state changes are checked in both modes, along with script callbacks and the frame
 * profiler's bypass. Tests that need real time to pass use a fake source that is advanced by hand.
 */
#include "scene/av_simulation_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_time_source.h"
#include "gm/kcom_log.h"
#include "gm/time_interval_profiler.h"
#include "scene/av_profiler.h"
#include "scene/av_script.h"
#include "scene/time_regulator.h"

namespace {

class LogLines : public kcom::Log::Listener {
 public:
  // Registration is tied to the object's lifetime, so the global logger never keeps a pointer to a
  // listener that has gone out of scope.
  LogLines() { kcom::Log::g_logger.AddListener(this); }
  ~LogLines() override { kcom::Log::g_logger.RemoveListener(this); }
  void OnMessage(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

class StartStopScript : public AvScript {
 public:
  StartStopScript(const std::string& tag, std::vector<std::string>* calls)
      : _tag(tag), _calls(calls) {}
  void start() override { _calls->push_back("start " + _tag); }
  void stop() override { _calls->push_back("stop " + _tag); }

 private:
  std::string _tag;
  std::vector<std::string>* _calls;
};

TEST(AvSimulationManagerTest, WithoutRegulatorTheStepIsTheDifference) {
  AvSimulationManager clock;
  EXPECT_DOUBLE_EQ(clock.getTime(), 0.0);
  // The step is 0.16 before any time has been set; the first setTime replaces it with 5.0 - 0.0.
  EXPECT_DOUBLE_EQ(clock.getTimeDt(), 0.16);
  clock.setTime(5.0);
  EXPECT_DOUBLE_EQ(clock.getTimeDt(), 5.0);
  EXPECT_TRUE(clock.updateTimer(5.25));
  EXPECT_DOUBLE_EQ(clock.getTime(), 5.25);
  EXPECT_DOUBLE_EQ(clock.getTimeDt(), 0.25);
  clock.update();  // nothing without a regulator
  EXPECT_DOUBLE_EQ(clock.getTime(), 5.25);
}

TEST(AvSimulationManagerTest, WithoutRegulatorStatesAndSettersLog) {
  LogLines log;
  AvSimulationManager clock;
  clock.start();
  EXPECT_TRUE(clock.isStarted());
  clock.resume();
  EXPECT_TRUE(clock.isRunning());
  clock.pause();
  EXPECT_FALSE(clock.isRunning());
  clock.stop();
  EXPECT_FALSE(clock.isStarted());
  EXPECT_TRUE(clock.isStopped());

  clock.setSpeed(2.0f);
  clock.setSleepFps(30.0f);
  clock.setSimDt(0.1f);
  // Lines are compared exactly and in call order, including the differing wording of the second
  // message. The state changes above add no line.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"Time regulator does not exist!\n",
                                                 "Time regulator not exist!\n",
                                                 "Time regulator does not exist!\n"}));
}

TEST(AvSimulationManagerTest, StartAndStopReachEveryScriptInNameOrder) {
  std::vector<std::string> calls;
  StartStopScript b("b", &calls), a("a", &calls), upper("Z", &calls);
  // The map sorts by character code, so "Z" (90) comes before "a" (97) whatever the insertion
  // order. Stop runs in the same order as start, not in reverse.
  AvSimulationManager::ScriptMap scripts = {{"b", &b}, {"a", &a}, {"Z", &upper}};
  AvSimulationManager clock;
  clock.setScripts(&scripts);
  clock.start();
  clock.stop();
  EXPECT_EQ(calls, (std::vector<std::string>{"start Z", "start a", "start b", "stop Z", "stop a",
                                             "stop b"}));
}

TEST(AvSimulationManagerTest, RegulatorDrivesTimeAndStep) {
  FakeTimeSource fake;
  AvSimulationManager clock;
  clock.setupTimer();
  ASSERT_NE(clock.getTimer(), nullptr);
  // The first regulated update only fixes the origin: 10.0 becomes simulation time 0, so 10.5 then
  // gives time 0.5 and step 0.5.
  EXPECT_FALSE(clock.updateTimer(10.0));
  EXPECT_DOUBLE_EQ(clock.getTimeDt(), 0.0);
  EXPECT_TRUE(clock.updateTimer(10.5));
  EXPECT_DOUBLE_EQ(clock.getTime(), 0.5);
  EXPECT_DOUBLE_EQ(clock.getTimeDt(), 0.5);

  clock.setSimFps(10.0f);
  EXPECT_NEAR(clock.getTimer()->simDt, 0.1, 1e-9);
  clock.setSpeed(3.0f);
  EXPECT_EQ(clock.getTimer()->simDt, 0.0) << "a speed clears the fixed step";
  // A rate of zero gives an interval of 0 rather than a division by zero.
  clock.setEvalFps(0.0f);
  EXPECT_EQ(clock.getTimer()->evalInterval, 0.0);
  clock.setSleepDt(0.02f);
  // The lock copies the sleep interval into the fixed step, which setSpeed had cleared to 0.
  clock.setSleepLock();
  EXPECT_NEAR(clock.getTimer()->simDt, 0.02, 1e-7);
  clock.printPerf(0.0f);
  EXPECT_EQ(clock.getTimer()->perfInterval, 10.0);

  clock.pause();
  EXPECT_FALSE(clock.updateTimer(11.0));
  EXPECT_FALSE(clock.isRunning());
  // The step is granted to the next update only: 11.5 advances, 12.0 is refused again.
  clock.step(1);
  EXPECT_TRUE(clock.updateTimer(11.5));
  EXPECT_FALSE(clock.updateTimer(12.0)) << "one step, then paused again";
  clock.reset();
  EXPECT_EQ(clock.getTimer()->simTime, 0.0);
}

TEST(AvSimulationManagerTest, StartRestartsTheInternalClock) {
  FakeTimeSource fake;
  AvSimulationManager clock;
  clock.setupTimer();
  clock.start();
  EXPECT_TRUE(clock.isStarted());
  fake.advance(0.5);
  clock.update();
  EXPECT_NEAR(clock.getTimeDt(), 0.5, 1e-9);
  EXPECT_NEAR(clock.getTime(), 0.5, 1e-9);
  clock.stop();
  fake.advance(0.5);
  clock.update();
  EXPECT_EQ(clock.getTimeDt(), 0.0) << "stop asks the regulator to pause";
}

TEST(AvSimulationManagerTest, FrameProfilerLeavesBypassOnRequest) {
  FakeTimeSource fake;
  AvSimulationManager clock;
  clock.updateProfiler(0.0);  // none yet: nothing
  clock.setupProfiler();
  TimeIntervalProfiler* profiler = clock.getFrameProfiler();
  ASSERT_NE(profiler, nullptr);
  EXPECT_TRUE(profiler->bypass());
  clock.updateProfiler(0.0);
  EXPECT_EQ(profiler->update_count(), 0);
  // The request is only noted here; the next updateProfiler carries it out, and the one after the
  // time advance is counted.
  clock.requestProfilerLeaveBypass();
  clock.updateProfiler(0.0);
  EXPECT_FALSE(profiler->bypass());
  fake.advance(0.1);
  clock.updateProfiler(0.0);
  EXPECT_GT(profiler->update_count(), 0);
}

TEST(AvProfilerTest, StatsRequestWhileBypassedPrintsANotice) {
  AvProfiler profiler;
  ::testing::internal::CaptureStdout();
  profiler.printStats();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "TIP BYPASS: print request ignored\n");
}

}  // namespace
