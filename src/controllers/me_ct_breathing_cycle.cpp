/*
 * Turns a phase within one breath into a volume, shaped as a ramp, half a sine, interpolated keys
 * or a spline. Each value() also sets the inhaling flag, so the flag describes the phase sampled
 * last. The two min-max cycles first move their bounds to the elapsed time, then shape the volume
 * between them. The keyframe and spline cycles ignore elapsed time and rely on update() to find
 * where inhaling ends.
 */
#include "controllers/me_ct_breathing_cycle.h"

#include <algorithm>
#include <cmath>

namespace {

const double kPi = 3.14159265358979323846;

}  // namespace

float VolumeTransition::update(float x) {
  // A duration of 2 first sampled at x = 5 becomes start 5 and end 7.
  if (start == -1.0f) {
    start = x;
    end = x + end;
  }
  float span = end - start;
  if (x < start && span > 0.0f) {
    // The cycle's clock went back (the cycle restarted): go on from where the bound stands over
    // what was left of the transition, rather than extrapolating away from the target.
    const float progress =
        to != from ? std::clamp((current - from) / (to - from), 0.0f, 1.0f) : 0.0f;
    // Half way from 0 to 1 over times 10 to 14, a clock back at 0 leaves 4 * 0.5: the bound goes
    // from 0.5 at time 0 to 1 at time 2.
    from = current;
    start = x;
    end = x + span * (1.0f - progress);
    span = end - start;
  }
  // A transition without length (or with a nonsense one) arrives at once instead of dividing
  // by zero.
  if (!(span > 0.0f)) {
    done = true;
    current = to;
    return current;
  }
  const float f = (x - start) / span;
  if (f > 1.0f) {
    done = true;
    current = to;
  } else {
    current = from + f * (to - from);
  }
  return current;
}

MinMaxBreathCycle::MinMaxBreathCycle(const std::string& type, float min, float max)
    : BreathCycle(type), _min(min), _max(max) {}

MinMaxBreathCycle::~MinMaxBreathCycle() = default;

void MinMaxBreathCycle::start_transition(std::unique_ptr<VolumeTransition>& slot, float from,
                                         float to, float duration) {
  // A fresh object has start at -1, so the clock is anchored at the next sample, not here.
  // Replacing a transition midway continues from the bound's present value.
  slot = std::make_unique<VolumeTransition>();
  slot->current = from;
  slot->from = from;
  slot->to = to;
  slot->end = duration;
}

void MinMaxBreathCycle::set_min(float value, float duration) {
  start_transition(_min_transition, _min, value, duration);
}

void MinMaxBreathCycle::set_max(float value, float duration) {
  start_transition(_max_transition, _max, value, duration);
}

void MinMaxBreathCycle::min(float value) {
  // A transition left in its slot would overwrite the new value at the next sample.
  _min_transition.reset();
  _min = value;
}

void MinMaxBreathCycle::max(float value) {
  _max_transition.reset();
  _max = value;
}

void MinMaxBreathCycle::advance(std::unique_ptr<VolumeTransition>& slot, float x, float& bound) {
  if (!slot) return;
  bound = slot->update(x);
  if (slot->done) slot.reset();
}

void MinMaxBreathCycle::update_transitions(double elapsed) {
  const float x = float(elapsed);
  advance(_max_transition, x, _max);
  advance(_min_transition, x, _min);
}

LinearBreathCycle::LinearBreathCycle(float min, float max)
    : MinMaxBreathCycle("LinearBreathCycle", min, max) {}

float LinearBreathCycle::value(double elapsed, double phase) {
  update_transitions(elapsed);
  const float lo = min(), hi = max();
  if (phase < 1.0) {
    set_inhaling(true);
    return float(lo + (hi - lo) * phase);
  }
  set_inhaling(false);
  // With bounds 0.2 and 1, phase 1.5 gives 1 - 0.8 * 0.5 = 0.6, the same volume as phase 0.5 on
  // the way up.
  return float(hi - (hi - lo) * (phase - 1.0));
}

SineBreathCycle::SineBreathCycle(float min, float max)
    : MinMaxBreathCycle("SineBreathCycle", min, max) {}

float SineBreathCycle::duration() { return float(kPi); }

float SineBreathCycle::value(double elapsed, double phase) {
  update_transitions(elapsed);
  set_inhaling(phase < kPi / 2.0);
  return float(min() + std::sin(phase) * (max() - min()));
}

KeyframeBreathCycle::KeyframeBreathCycle() : BreathCycle("KeyframeBreathCycle") {}

void KeyframeBreathCycle::update() {
  std::stable_sort(_keys.begin(), _keys.end(),
                   [](const Key& a, const Key& b) { return a.time < b.time; });
  float largest = -1.0f;
  _time_of_maximum = -1.0f;
  for (const Key& key : _keys) {
    // The strict comparison keeps the earliest of equal maxima. When no value exceeds -1 the time
    // stays -1, and no phase from 0 up counts as inhaling.
    if (key.value > largest) {
      largest = key.value;
      _time_of_maximum = key.time;
    }
  }
  _search_index = 0;
}

float KeyframeBreathCycle::duration() { return _keys.empty() ? 0.0f : _keys.back().time; }

float KeyframeBreathCycle::value(double /*elapsed*/, double phase) {
  set_inhaling(phase < _time_of_maximum);
  const int n = int(_keys.size());
  if (n == 0) return 0.0f;
  // Resumes from the remembered key only if it lies before phase; once a new breath starts the
  // phase over, the search begins at the first key again.
  int i = _search_index >= 0 && _search_index < n && _keys[size_t(_search_index)].time < phase
              ? _search_index
              : 0;
  // Past this check key i is not later than phase, so the loop meets a later key at its second
  // step at the earliest and i - 1 stays valid.
  if (_keys[size_t(i)].time > phase) return _keys[size_t(i)].value;
  for (; i < n; i++) {
    const Key& key = _keys[size_t(i)];
    if (key.time == phase) return key.value;
    if (key.time > phase) {
      // The key before lies below phase, so the two times differ.
      const Key& lower = _keys[size_t(i - 1)];
      _search_index = i - 1;
      const double f = (phase - lower.time) / (key.time - lower.time);
      return float(lower.value + f * (key.value - lower.value));
    }
  }
  return _keys.back().value;
}

SplineBreathCycle::SplineBreathCycle() : BreathCycle("SplineBreathCycle") {}

void SplineBreathCycle::update() {
  double largest = -1.0;
  _time_of_maximum = -1.0f;
  for (const MeSpline1D::Knot* knot = _spline.knot_first(); knot; knot = knot->next) {
    // As with the keys, the first of equal maxima wins.
    if (knot->y_leaving > largest) {
      largest = knot->y_leaving;
      _time_of_maximum = float(knot->x);
    }
  }
}

float SplineBreathCycle::duration() {
  const MeSpline1D::Knot* first = _spline.knot_first();
  const MeSpline1D::Knot* last = _spline.knot_last();
  return first && last ? float(last->x - first->x) : 0.0f;
}

float SplineBreathCycle::value(double /*elapsed*/, double phase) {
  set_inhaling(phase < _time_of_maximum);
  return float(_spline.eval(phase));
}
