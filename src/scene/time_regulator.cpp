/*
 * Converts real or supplied time into simulation steps. Each update picks its clock, measures the
 * increment since the last update, and passes it through the evaluation interval and then the
 * pause and step logic. An update that fails at one of these stages yields a zero step and false.
 * Switching between clocks restarts the reference time, but the accumulated clock and simulation
 * times carry on.
 */
#include "scene/time_regulator.h"

#include "gm/kcom_log.h"
#include "scene/avm_real_time.h"

namespace {

// Zero stands for "no rate", which avoids dividing by an unset interval.
double perSecond(double interval) { return interval > 0.0 ? 1.0 / interval : 0.0; }

}  // namespace

void TimeRegulator::restartAt(double reference) {
  startTime = reference;
  prevTime = reference;
  started = true;
  prevElapsed = 0.0;
}

void TimeRegulator::restartInternal() {
  restartAt(AVM_get_real_time());
  external = false;
}

// Used before the increment is added to the clock, so that increment is lost; skip comes after it
// has been counted.
bool TimeRegulator::abort() {
  outDt = 0.0;
  if (verbose) LOG("TimeRegulator::update ABORT");
  return false;
}

bool TimeRegulator::skip() {
  outDt = 0.0;
  if (verbose) LOG("TimeRegulator::update SKIP");
  return false;
}

bool TimeRegulator::update(double time) {
  const bool internal = time < 0.0;
  if (!started) {
    restartAt(internal ? AVM_get_real_time() : time);
    external = !internal;
  }

  bool restarted = false;
  if (internal) {
    if (external) {
      if (verbose) LOG("TimeRegulator::update NOTICE: switch to internal");
      restartInternal();
      restarted = true;
    }
    prevTime = AVM_sleep_wait(verbose, prevTime, sleepInterval);
  } else {
    if (!external) {
      if (verbose) LOG("TimeRegulator::update NOTICE: switch to external");
      restartAt(time);
      external = true;
      restarted = true;
    }
    prevTime = time;
  }

  const double elapsed = prevTime - startTime;
  const double increment = elapsed - prevElapsed;
  // Stored before any early return, so a backward jump counts once: times 10, 4, 4.5 give -6,
  // which aborts, then 0.5.
  prevElapsed = elapsed;

  if (restarted) return abort();
  if (increment < 0.0) {
    if (!external)
      LOG("TimeRegulator::update ERR: negative internal increment!!!!: %f", increment);
    else if (verbose)
      LOG("TimeRegulator::update ERR: negative external increment: %f", increment);
    return abort();
  }
  if (increment == 0.0) {
    if (!external) {
      LOG("TimeRegulator::update ERR: zero internal increment!!!!");
      return abort();
    }
    if (verbose) LOG("TimeRegulator::update NOTICE: zero external increment");
    // A fixed step needs no wall time, unless something waits on the wall clock.
    if (!(sleepInterval == 0.0 && evalInterval == 0.0 && simDt > 0.0)) return abort();
  }

  evalAccumulator += increment;
  bool evaluate = true;
  if (evalInterval > 0.0) {
    evaluate = evalAccumulator >= evalInterval;
    // The surplus is dropped here but not from evalDt. With an interval of 0.1 and increments of
    // 0.06, the second update evaluates with evalDt 0.12.
    if (evaluate) evalAccumulator = 0.0;
  }
  clockTime += increment;
  if (!evaluate) return skip();

  evalDt = clockTime - lastEvalTime;
  // Moves on while paused too, so resuming does not catch up on the paused time.
  lastEvalTime = clockTime;
  if (pauseRequest) {
    paused = true;
    pauseRequest = false;
    if (verbose) LOG("TimeRegulator::update PAUSE");
  }
  // A pending step overrides a pause, and resume is handled after pause, so it wins when both are
  // requested.
  if (stepCount != 0) resumeRequest = true;
  if (resumeRequest) {
    paused = false;
    resumeRequest = false;
    if (verbose) LOG("TimeRegulator::update RESUME");
  }
  if (stepCount != 0) {
    --stepCount;
    // Takes effect at the next evaluation: with stepCount 1 this one runs and the next pauses.
    pauseRequest = true;
    if (verbose) LOG("TimeRegulator::update STEP");
  }
  if (paused) return skip();

  // Speed counts only without a fixed step: speed 2 and evalDt 0.02 give 0.04.
  outDt = simDt > 0.0 ? simDt : speed * evalDt;
  simTime += outDt;
  reportPerformance();
  return true;
}

void TimeRegulator::reportPerformance() {
  if (perfInterval <= 0.0) return;
  ++perfCount;
  perfRealSum += evalDt;
  perfSimSum += simDt;
  // At least one step has been counted by now, so the averages never divide by zero.
  if (perfRealSum < perfInterval) return;
  const double realAverage = perfRealSum / perfCount;
  // The sum stays zero without a fixed step, and then only real time is reported.
  if (perfSimSum > 0.0) {
    const double simAverage = perfSimSum / perfCount;
    LOG("PERF: REAL dt:%.3f fps:%.1f ~ SIM dt:%.3f fps:%.1f", realAverage, perSecond(realAverage),
        simAverage, perSecond(simAverage));
  } else {
    LOG("PERF: dt:%.3f fps:%.1f", realAverage, perSecond(realAverage));
  }
  perfRealSum = 0.0;
  perfSimSum = 0.0;
  perfCount = 0;
}

void TimeRegulator::print() const {
  LOG("TimeRegulator( %.3f ): ", clockTime);
  // Paused is tested first, so steps still waiting during a pause show as PAUSED.
  LOG("   status: %s", paused ? "PAUSED" : (stepCount != 0 ? "STEPPING" : "RUNNING"));
  LOG("    speed: %.3f", speed);
  LOG("    sleep: %.4f : %.2f fps", sleepInterval, perSecond(sleepInterval));
  LOG("     eval: %.4f : %.2f fps", evalInterval, perSecond(evalInterval));
  LOG("      sim: %.4f : %.2f fps", simDt, perSecond(simDt));
  LOG("   out dt: %.4f : %.2f fps", outDt, perSecond(outDt));
  LOG(" out time: %.3f", simTime);
}
