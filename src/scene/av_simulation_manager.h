#pragma once

#include <map>
#include <memory>
#include <string>

#include "avatera_export.h"
#include "gm/av_referable.h"

class AvProfiler;
class AvScript;
class TimeIntervalProfiler;
class TimeRegulator;

// The simulation clock: time and step (seconds) that the frame loop and everything else read.
// Without a regulator the host sets the time and the step is the difference to the previous
// one; with one (setupTimer) the regulator makes both from the given or the real time.
class AVATERA_API AvSimulationManager : public AvReferable {
 public:
  using ScriptMap = std::map<std::string, AvScript*>;

  AvSimulationManager();
  ~AvSimulationManager();
  AvSimulationManager(const AvSimulationManager&) = delete;
  AvSimulationManager& operator=(const AvSimulationManager&) = delete;

  // The scripts that start and stop with the clock; not owned. None by default.
  void setScripts(const ScriptMap* scripts) { _scripts = scripts; }

  // Replaces (and frees) any earlier regulator.
  void setupTimer();
  TimeRegulator* getTimer() const { return _regulator.get(); }

  void setTime(double time);
  bool updateTimer(double time);
  // With a regulator: one step of the internal clock. Nothing without one.
  void update();
  double getTime() const { return _time; }
  double getTimeDt() const { return _step; }

  void start();
  void stop();
  void pause();
  void resume();
  void step(int count);
  bool isStarted() const;
  bool isRunning() const;
  bool isStopped() const { return _stopped; }
  void reset();

  void setSpeed(float speed);
  void setSleepFps(float fps);
  void setEvalFps(float fps);
  void setSimFps(float fps);
  void setSleepDt(float dt);
  void setEvalDt(float dt);
  void setSimDt(float dt);
  void setSleepLock();
  void printPerf(float interval);
  void printInfo();

  // Replaces (and frees) any earlier frame profiler.
  void setupProfiler();
  TimeIntervalProfiler* getFrameProfiler() const { return _frameProfiler.get(); }
  // Asks the next updateProfiler to take the frame profiler out of bypass.
  void requestProfilerLeaveBypass() { _leaveBypassRequest = true; }
  // The frame profiler's per-frame update on the real-time clock; the argument is unused.
  void updateProfiler(double time);
  AvProfiler* getProfiler() const { return _profiler.get(); }

 private:
  void takeRegulatorTime();
  // False, after logging the message, when no regulator is installed.
  bool haveRegulator(const char* missingMessage) const;

  bool _started = false;
  bool _running = false;
  bool _stopped = false;
  std::unique_ptr<TimeRegulator> _regulator;
  std::unique_ptr<TimeIntervalProfiler> _frameProfiler;
  bool _leaveBypassRequest = false;
  double _time = 0.0;
  double _step = 0.16;
  std::unique_ptr<AvProfiler> _profiler;
  const ScriptMap* _scripts = nullptr;
};
