/*
 * Keeps the simulation's time and step and passes clock control to a regulator when one is
 * installed. Regulator results are copied into _time and _step after each update, so readers need
 * not know which mode is active. Without a regulator, start, stop, pause and resume only set local
 * flags, and the rate setters log a message and change nothing.
 */
#include "scene/av_simulation_manager.h"

#include "gm/gm_profiler_clock.h"
#include "gm/kcom_log.h"
#include "gm/time_interval_profiler.h"
#include "scene/av_profiler.h"
#include "scene/av_script.h"
#include "scene/avm_real_time.h"
#include "scene/time_regulator.h"

namespace {

constexpr const char* kNoRegulator = "Time regulator does not exist!";
constexpr const char* kNoRegulatorSleep = "Time regulator not exist!";

// 50 frames per second gives 0.02 seconds; zero or a negative rate gives 0 instead of a division
// by zero.
double intervalOf(float fps) { return fps > 0.0f ? 1.0 / fps : 0.0; }

}  // namespace

AvSimulationManager::AvSimulationManager() : _profiler(std::make_unique<AvProfiler>()) {
  // Profiler marks closed without a time read the engine's clock, as the frame update does.
  gm_profiler_set_clock(&AVM_get_real_time);
}

AvSimulationManager::~AvSimulationManager() = default;

bool AvSimulationManager::haveRegulator(const char* missingMessage) const {
  if (_regulator) return true;
  LOG("%s", missingMessage);
  return false;
}

void AvSimulationManager::setupTimer() { _regulator = std::make_unique<TimeRegulator>(); }

void AvSimulationManager::takeRegulatorTime() {
  _time = _regulator->simTime;
  _step = _regulator->outDt;
}

void AvSimulationManager::setTime(double time) { updateTimer(time); }

bool AvSimulationManager::updateTimer(double time) {
  if (!_regulator) {
    // The step has to be taken before _time is overwritten: going from 2.0 to 2.5 gives 0.5, and
    // an earlier time gives a negative step.
    _step = time - _time;
    _time = time;
    return true;
  }
  bool stepped = _regulator->update(time);
  takeRegulatorTime();
  return stepped;
}

void AvSimulationManager::update() {
  if (!_regulator) return;
  _regulator->update(-1.0);
  takeRegulatorTime();
}

// Scripts are started before the clock's own state changes, and stop() keeps the same order.
void AvSimulationManager::start() {
  if (_scripts) forEachScript(*_scripts, [](AvScript* script) { script->start(); });
  if (_regulator)
    _regulator->restartInternal();
  else
    _started = true;
}

void AvSimulationManager::stop() {
  if (_scripts) forEachScript(*_scripts, [](AvScript* script) { script->stop(); });
  if (_regulator) {
    // Only a request is set; isRunning() reads the regulator's separate paused field.
    _regulator->pauseRequest = true;
  } else {
    _started = false;
    _running = false;
    _stopped = true;
  }
}

void AvSimulationManager::pause() {
  if (_regulator)
    _regulator->pauseRequest = true;
  else
    _running = false;
}

void AvSimulationManager::resume() {
  if (_regulator)
    _regulator->resumeRequest = true;
  else
    _running = true;
}

void AvSimulationManager::step(int count) {
  if (_regulator) _regulator->stepCount = count;
}

bool AvSimulationManager::isStarted() const { return _regulator ? _regulator->started : _started; }

bool AvSimulationManager::isRunning() const { return _regulator ? !_regulator->paused : _running; }

// Only the regulator's fields are cleared; getTime() keeps its old value until the next update
// copies them over.
void AvSimulationManager::reset() {
  if (!_regulator) return;
  _regulator->simTime = 0.0;
  _regulator->evalAccumulator = 0.0;
}

void AvSimulationManager::setSpeed(float speed) {
  if (!haveRegulator(kNoRegulator)) return;
  _regulator->speed = speed;
  // Clears the simulation step too, so a fixed step must be set after the speed or it is lost.
  _regulator->simDt = 0.0;
}

void AvSimulationManager::setSleepFps(float fps) {
  if (haveRegulator(kNoRegulatorSleep)) _regulator->sleepInterval = intervalOf(fps);
}

void AvSimulationManager::setEvalFps(float fps) {
  if (haveRegulator(kNoRegulator)) _regulator->evalInterval = intervalOf(fps);
}

void AvSimulationManager::setSimFps(float fps) {
  if (haveRegulator(kNoRegulator)) _regulator->simDt = intervalOf(fps);
}

void AvSimulationManager::setSleepDt(float dt) {
  if (haveRegulator(kNoRegulatorSleep)) _regulator->sleepInterval = dt;
}

void AvSimulationManager::setEvalDt(float dt) {
  if (haveRegulator(kNoRegulator)) _regulator->evalInterval = dt;
}

void AvSimulationManager::setSimDt(float dt) {
  if (haveRegulator(kNoRegulator)) _regulator->simDt = dt;
}

void AvSimulationManager::setSleepLock() {
  // Copies the sleep interval as it is now; changing it later does not change simDt.
  if (haveRegulator(kNoRegulator)) _regulator->simDt = _regulator->sleepInterval;
}

void AvSimulationManager::printPerf(float interval) {
  // Zero or a negative interval falls back to 10.0.
  if (haveRegulator(kNoRegulator)) _regulator->perfInterval = interval > 0.0f ? interval : 10.0;
}

void AvSimulationManager::printInfo() {
  if (_regulator) {
    _regulator->print();
    return;
  }
  // A step of 0.02 prints 50.00 frames per second, and a zero step prints 0.00 instead of
  // dividing.
  LOG("TIME:%.3f ~ DT:%.3f %.2f:FPS\n", _time, _step, _step != 0.0 ? 1.0 / _step : 0.0);
}

void AvSimulationManager::setupProfiler() {
  _frameProfiler = std::make_unique<TimeIntervalProfiler>();
  // Drops a request made before this profiler existed.
  _leaveBypassRequest = false;
}

void AvSimulationManager::updateProfiler(double /*time*/) {
  if (!_frameProfiler) return;
  // Handled before the bypass test, so the profiler is updated in the same call that takes it out
  // of bypass.
  if (_leaveBypassRequest) {
    _frameProfiler->set_bypass(false);
    _leaveBypassRequest = false;
  }
  if (!_frameProfiler->bypass()) _frameProfiler->sys_update(AVM_get_real_time());
}
