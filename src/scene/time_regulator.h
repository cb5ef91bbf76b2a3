#pragma once

#include "avatera_export.h"

// Turns an external time, or the real-time clock, into simulation time and step: a speed
// factor, a minimum real interval between internal-clock updates (held by sleeping), an
// evaluation interval, a fixed simulation step, pause, resume, single steps and a periodic
// performance report. A plain record: its owner sets the fields directly.
class AVATERA_API TimeRegulator {
 public:
  TimeRegulator() = default;

  // One step; a negative time asks for the internal clock. True when a simulation step was
  // produced; false (step 0) when skipped, paused or aborted.
  bool update(double time);
  // Takes the real-time clock as the new start in internal mode; no step is produced by it.
  void restartInternal();
  void print() const;

  bool verbose = false;
  bool started = false;
  bool external = false;
  double perfInterval = 0.0;  // seconds of real time between reports; 0: none
  double perfRealSum = 0.0;
  double perfSimSum = 0.0;
  int perfCount = 0;
  double speed = 1.0;
  double sleepInterval = 0.0;  // 0: no sleeping
  double evalInterval = 0.0;   // 0: evaluate every update
  double simDt = 0.0;          // fixed step per evaluation; 0: speed times elapsed time
  double startTime = -1.0;
  double prevTime = -1.0;
  double clockTime = 0.0;
  double evalDt = 0.0;
  double lastEvalTime = 0.0;
  double prevElapsed = 0.0;
  double evalAccumulator = 0.0;
  bool pauseRequest = false;
  bool resumeRequest = false;
  int stepCount = 0;
  bool paused = false;
  double simTime = 0.0;
  double outDt = 0.0;  // the step of the last update

 private:
  void restartAt(double reference);
  bool abort();
  bool skip();
  void reportPerformance();
};
