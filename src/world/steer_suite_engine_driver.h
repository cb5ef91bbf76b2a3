#pragma once

#include <memory>

#include "avatera_export.h"
#include "gm/av_object.h"
#include "world/steer_lib.h"

// Creates the steering engine and answers its calls. Owned by the steering service; owns the
// engine between init and finish, and the options given to the last init.
class AVATERA_API SteerSuiteEngineDriver : public AvObject,
                                           public SteerLib::EngineControllerInterface {
 public:
  SteerSuiteEngineDriver();
  ~SteerSuiteEngineDriver() override;

  // Throws Util::GenericException when called twice without finish, and passes on what the
  // engine's init throws (the driver then stays initialized until finish).
  void init(SteerLib::SimulationOptions* options);
  void finish();
  bool isInitialized() const { return _initialized; }
  bool isDone() const { return _done; }
  void setDone(bool done) { _done = done; }
  SteerLib::SimulationEngine* getEngine() const { return _engine.get(); }

  double getStartTime() const { return _startTime; }
  void setStartTime(double time) { _startTime = time; }
  double getLastUpdateTime() const { return _lastUpdateTime; }
  void setLastUpdateTime(double time) { _lastUpdateTime = time; }

  // SteerLib::EngineControllerInterface
  bool isStartupControllerSupported() override { return false; }
  bool isStartupControllerAvailable() override { return false; }
  bool isPausedStateKnown() override { return false; }
  bool isSimulationDone() override { return false; }
  void loadSimulation() override;
  void unloadSimulation() override;
  void startSimulation() override;
  void stopSimulation() override;
  // The engine runs inside the frame loop, which cannot pause it: each throws.
  void pauseSimulation() override;
  void unpauseSimulation() override;
  void togglePausedState() override;
  void pauseAndStepOneFrame() override;
  void* getEngineControllerWindow() override { return nullptr; }
  void* getEngineControllerCamera() override { return nullptr; }

 private:
  std::unique_ptr<SteerLib::SimulationEngine> _engine;
  std::unique_ptr<SteerLib::SimulationOptions> _options;
  bool _initialized = false;
  bool _done = false;
  double _startTime = 0.0;
  double _lastUpdateTime = 0.0;
};
