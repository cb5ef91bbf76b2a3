#pragma once

#include "avatera_export.h"
#include "gm/gm_utc_timer.h"

// Duration and rate of a repeated block (a frame loop): start() before it, stop() after it. Means
// and the rate are refreshed once per window of `interval` stops.
class AVATERA_API GmTimer : public GmUtcTimer {
 public:
  explicit GmTimer(double interval = 15);

  void interval(double n) { _interval = n; }
  unsigned interval() const { return unsigned(_interval); }

  void start();
  void stop();
  // Time since start().
  double t() const { return time() - _last_start; }

  double dt() const { return _dt; }
  double meandt() const { return _meandt; }
  double loopdt() const { return _loopdt; }
  double mps() const { return _mps; }
  double measurements() const { return _measurements; }
  double last_start() const { return _last_start; }
  double last_stop() const { return _last_stop; }

 private:
  double _interval;
  double _last_start;
  double _last_stop;
  double _measurements;
  double _window_measurements;
  double _window_time;
  double _mps;
  double _loopdt;
  double _loop_sum;
  double _meandt;
  double _dt_sum;
  double _dt;
};
