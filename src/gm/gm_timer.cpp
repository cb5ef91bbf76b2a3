#include "gm/gm_timer.h"

GmTimer::GmTimer(double interval)
    : _interval(interval),
      _last_start(0.0),
      _last_stop(0.0),
      _measurements(0.0),
      _window_measurements(0.0),
      _window_time(0.0),
      _mps(0.0),
      _loopdt(0.0),
      _loop_sum(0.0),
      _meandt(0.0),
      _dt_sum(0.0),
      _dt(0.0) {}

void GmTimer::start() {
  _last_start = time();
  // The first window starts at the first start, not at the epoch: otherwise its rate and loop
  // time would be computed over decades.
  if (_measurements == 0.0 && _last_stop == 0.0 && _window_time == 0.0) {
    _last_stop = _last_start;
    _window_time = _last_start;
  }
}

void GmTimer::stop() {
  double now = time();
  _measurements += 1.0;
  _dt = now - _last_start;
  _dt_sum += _dt;
  _loop_sum += now - _last_stop;
  if (_measurements - _window_measurements == _interval) {
    double elapsed = now - _window_time;
    _mps = elapsed > 0.0 ? _interval / elapsed : 0.0;
    _window_time = now;
    _window_measurements = _measurements;
    _loopdt = _loop_sum / _interval;
    _loop_sum = 0.0;
    _meandt = _dt_sum / _interval;
    _dt_sum = 0.0;
  }
  _last_stop = now;
}
