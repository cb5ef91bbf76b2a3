/*
 * Holds one engine from init to finish and forwards the simulation calls to it. Outside that span
 * the load, unload, start and stop calls only print their line, since each checks the pointer
 * first. The pause family throws whether or not there is an engine. After finish the driver
 * accepts another init.
 */
#include "world/steer_suite_engine_driver.h"

#include <cstdio>

SteerSuiteEngineDriver::SteerSuiteEngineDriver() = default;

SteerSuiteEngineDriver::~SteerSuiteEngineDriver() {
  if (_engine) _engine->finish();
}

// Owns options from the moment of the call: even the refusal of a second init deletes them before
// it throws, so the caller must not delete them afterwards.
void SteerSuiteEngineDriver::init(SteerLib::SimulationOptions* options) {
  if (_initialized) {
    delete options;
    throw Util::GenericException(
        "SteerSuiteEngineDriver::init() - should not call this function twice.\n");
  }
  _options.reset(options);
  _initialized = true;
  _done = false;
  _engine = std::make_unique<SteerLib::SimulationEngine>();
  _engine->init(*_options, this);
}

void SteerSuiteEngineDriver::finish() {
  // The reset that follows also keeps the destructor from finishing the same engine a second time.
  if (_engine) _engine->finish();
  _engine.reset();
  _initialized = false;
}

void SteerSuiteEngineDriver::loadSimulation() {
  if (_engine) _engine->initializeSimulation();
  std::printf("Simulation loaded.\n");
}

void SteerSuiteEngineDriver::unloadSimulation() {
  if (_engine) _engine->cleanupSimulation();
  std::printf("Simulation unloaded.\n");
}

void SteerSuiteEngineDriver::startSimulation() {
  std::printf("Simulation started.\n");
  if (_engine) _engine->preprocessSimulation();
}

void SteerSuiteEngineDriver::stopSimulation() {
  if (_engine) _engine->postprocessSimulation();
  std::printf("Simulation stopped.\n");
}

void SteerSuiteEngineDriver::pauseSimulation() {
  throw Util::GenericException("CommandLineEngineDriver does not support pauseSimulation().");
}

void SteerSuiteEngineDriver::unpauseSimulation() {
  throw Util::GenericException("CommandLineEngineDriver does not support unpauseSimulation().");
}

void SteerSuiteEngineDriver::togglePausedState() {
  throw Util::GenericException("CommandLineEngineDriver does not support togglePausedState().");
}

void SteerSuiteEngineDriver::pauseAndStepOneFrame() {
  throw Util::GenericException(
      "CommandLineEngineDriver does not support pauseAndStepOneFrame().");
}
