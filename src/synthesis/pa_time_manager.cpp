/*
 * Runs a state's blended clock and derives every motion's time from it. step advances and wraps
 * the clock, getParallelTimes turns it into one local time per motion, and updateMotionTimes
 * reduces those to times within each motion's length. Events are then fired against the local
 * times, and the motion time differences are recorded. The blended keys depend on the weights, so
 * updateWeights has to follow a change of weights before the next step.
 */
#include "synthesis/pa_time_manager.h"

#include <cmath>

#include "gm/kcom_log.h"
#include "skeleton/av_motion_event.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/sk_motion.h"
#include "synthesis/av_animation_blend.h"
#include "synthesis/pa_blend.h"
#include "synthesis/pa_blend_data.h"

PATimeManager::PATimeManager(PABlendData* data) : _data(data) {
  const PABlend* state = data->state();
  if (state) {
    const std::vector<std::vector<double>>& keys = state->getKeys();
    if (keys.empty()) {
      // A 0D state without keys starts its one local time at the state's offset; other keyless
      // states start each motion at 0.
      if (dynamic_cast<const AvAnimationBlend0D*>(state)) {
        _localTimes.push_back(data->stateTimeOffset());
      } else {
        LOG("State %s has no keys, setting all local times to zero.", state->getName().c_str());
        _localTimes.assign(size_t(state->getNumMotions()), 0.0);
      }
    } else if (!keys.front().empty()) {
      const bool singleKey = state->getNumKeys() == 1;
      for (const std::vector<double>& motionKeys : keys) {
        double t = data->stateTimeOffset() + (motionKeys.empty() ? 0.0 : motionKeys.front());
        // A single key is both first and last, so it takes the trim as well as the offset, as in
        // adjustedKey.
        if (singleKey) t -= data->trim();
        _localTimes.push_back(t);
      }
    }
  }
  if (_localTimes.size() < data->weights().size())
    LOG("Problem: fewer keys (%d) than weights (%d)", state ? int(state->getKeys().size()) : 0,
        int(data->weights().size()));
  updateMotionTimes();
  updateKeys();
  updateLocalTime();
  loadEvents();
}

double PATimeManager::adjustedKey(int motion, int key) const {
  const PABlend* state = _data->state();
  if (!state || motion < 0 || key < 0 || size_t(motion) >= state->getKeys().size()) return 0.0;
  const std::vector<double>& motionKeys = state->getKeys()[size_t(motion)];
  if (size_t(key) >= motionKeys.size()) return 0.0;
  double t = double(float(motionKeys[size_t(key)]));
  // With an offset of 0.2 and a trim of 0.1, keys 0, 1 and 2 become 0.2, 1 and 1.9.
  if (key == 0) t += _data->stateTimeOffset();
  if (key == state->getNumKeys() - 1) t -= _data->trim();
  return t;
}

void PATimeManager::updateWeights() {
  updateKeys();
  updateLocalTime();
}

void PATimeManager::updateKeys() {
  _keys.clear();
  const PABlend* state = _data->state();
  const std::vector<double>& weights = _data->weights();
  if (!state || weights.empty() || state->getKeys().empty()) return;
  const int keyCount = state->getNumKeys();
  for (int i = 0; i < keyCount; ++i) {
    double key = 0.0;
    // Weights 0.25 and 0.75 with keys at 1 and 2 give a blended key at 1.75. A motion lacking the
    // key adds 0.
    for (size_t j = 0; j < weights.size(); ++j) key += weights[j] * adjustedKey(int(j), i);
    _keys.push_back(key);
  }
}

void PATimeManager::updateLocalTime() {
  const std::vector<double>& weights = _data->weights();
  // The sum below reads one local time per weight, so with too few of them the clock keeps its old
  // value.
  if (_localTimes.size() < weights.size()) {
    LOG("Problem with number of local times (%d) versus number of weights (%d)",
        int(_localTimes.size()), int(weights.size()));
    return;
  }
  double t = 0.0;
  for (size_t i = 0; i < weights.size(); ++i) t += weights[i] * _localTimes[i];
  _localTime = t;
  // Both times are set alike, so the jump caused by new weights does not look like elapsed time to
  // a transition that compares them.
  _prevLocalTime = t;
}

double PATimeManager::motionDuration(int index) const {
  const PABlend* state = _data->state();
  if (!state || index < 0 || index >= int(state->getMotions().size())) return 0.0;
  const SkMotion* motion = state->getMotions()[size_t(index)];
  if (!motion || motion->frames() == 0) return 0.0;
  // Measured between the first and last frame, so a motion whose first key time is not 0 still
  // gets its true length.
  return double(motion->keytime(motion->frames() - 1)) - double(motion->keytime(0));
}

void PATimeManager::updateMotionTimes() {
  const size_t count = _data->weights().size();
  if (_localTimes.empty() || count == 0) return;
  _motionTimes.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const double local = i < _localTimes.size() ? _localTimes[i] : 0.0;
    const double d = motionDuration(int(i));
    // A motion without length shows its one pose whatever the time.
    if (!(d > 0.0)) {
      _motionTimes[i] = 0.0;
      continue;
    }
    // A local time of 2.5 in a motion of length 2 gives 0.5, and exactly 2 gives 0. Truncation
    // keeps the sign, so -0.5 stays -0.5.
    _motionTimes[i] = local - std::trunc(local / d) * d;
  }
}

int PATimeManager::getSection(double t) const {
  const int n = int(_keys.size());
  for (int i = 0; i + 1 < n; ++i)
    if (_keys[size_t(i)] <= t && t < _keys[size_t(i) + 1]) return i;
  // The last key itself answers n, not n - 1, which getParallelTimes recognizes as being past the
  // last interval.
  if (n > 0 && t >= _keys.back()) return n;
  return -1;
}

void PATimeManager::getParallelTimes(double t, std::vector<double>& out) const {
  out.clear();
  const size_t count = _data->weights().size();
  const int section = getSection(t);
  // Before the first key, or without keys, every motion is put at time 0.
  if (section < 0) {
    out.assign(count, 0.0);
    return;
  }
  const int last = int(_keys.size()) - 1;
  if (section > last) {
    const PABlend* state = _data->state();
    const int lastKey = state ? state->getNumKeys() - 1 : 0;
    for (size_t j = 0; j < count; ++j) out.push_back(adjustedKey(int(j), lastKey));
    return;
  }
  const double k0 = _keys[size_t(section)];
  const double k1 = _keys[size_t(section) + 1];
  // getSection guarantees k0 <= t < k1, so the divisor is above 0. Between blended keys 1 and 3, t
  // = 2 gives u = 0.5, and a motion with keys at 1 and 2 is put at 1.5.
  const double u = (t - k0) / (k1 - k0);
  for (size_t j = 0; j < count; ++j) {
    const double a = adjustedKey(int(j), section);
    const double b = adjustedKey(int(j), section + 1);
    out.push_back(a + (b - a) * u);
  }
}

bool PATimeManager::step(double dt) {
  // Saved before anything moves, since the differences at the end of the step are taken against
  // these times.
  _previousMotionTimes = _motionTimes;
  _prevLocalTime = _localTime;
  const PABlend* state = _data->state();
  const bool hasKeys = state && !state->getKeys().empty() && !_keys.empty();
  const double last = hasKeys ? _keys.back() : 0.0;
  double t = _localTime + dt;
  bool result = true;
  // Landing exactly on the last key does not yet count as passing the end. Without looping the
  // clock runs on, while getParallelTimes holds each motion at its last key.
  if (hasKeys && t > last && last >= 0.0) {
    result = false;
    if (_data->wrapMode() == PABlendData::Loop) {
      const double first = _keys.front();
      const double cycle = last - first;
      if (cycle > 0.0) {
        // With keys from 0.5 to 2.5, t = 5 is 2.25 cycles after the first key; taking off two
        // whole cycles leaves t = 1.
        const double passes = std::trunc((t - first) / cycle);
        if (passes >= 1.0) t = first + (t - first) - passes * cycle;
      } else {
        // A cycle without length has only its one moment to return to.
        t = first;
      }
      // Queues the events for the new pass, once however many cycles the step spans.
      loadEvents();
    }
  }
  _localTime = t;
  getParallelTimes(t, _localTimes);
  if (!_localTimes.empty()) {
    // Motion times come before the events, so a handler that reads this clock finds the times of
    // the current step.
    updateMotionTimes();
    fireEvents();
    // The differences are plain subtractions: a motion going from 1.9 around to 0.1 reports -1.8.
    if (_motionTimes.size() == _previousMotionTimes.size()) {
      _timeDiffs.resize(_motionTimes.size());
      for (size_t i = 0; i < _motionTimes.size(); ++i)
        _timeDiffs[i] = _motionTimes[i] - _previousMotionTimes[i];
    } else {
      LOG("Motion times do not match! Please check!");
    }
  } else {
    LOG("PATimeManager::step ERROR: Miss the timing.");
  }
  return result;
}

void PATimeManager::loadEvents() {
  _events.clear();
  _nextEvent = 0;
  if (const PABlend* state = _data->state()) {
    _events.insert(_events.end(), state->getEvents().begin(), state->getEvents().end());
    _eventsRevision = state->eventsRevision();
  }
}

void PATimeManager::fireEvents() {
  // Asked before each event: the handler of the last one may have edited the state's events.
  while (true) {
    const PABlend* state = _data->state();
    if (state && state->eventsRevision() != _eventsRevision) {
      loadEvents();
      while (_nextEvent < _events.size()) {
        const AvMotionEvent* event = _events[_nextEvent].first;
        const int motion = _events[_nextEvent].second;
        const double local = motion >= 0 && size_t(motion) < _localTimes.size()
                                 ? _localTimes[size_t(motion)]
                                 : 0.0;
        // Strictly earlier events are skipped as already reached; one due at exactly this time
        // stays for the test below, which accepts equality.
        if (!event || !(event->getTime() < local)) break;
        ++_nextEvent;
      }
    }
    if (_nextEvent >= _events.size()) return;
    // Only the front of the queue is examined, so an event waits for those ahead of it.
    AvMotionEvent* event = _events[_nextEvent].first;
    const int motion = _events[_nextEvent].second;
    const double local =
        motion >= 0 && size_t(motion) < _localTimes.size() ? _localTimes[size_t(motion)] : 0.0;
    // A time that is not a number reaches no event.
    if (!event || !event->isEnabled() || !(event->getTime() <= local)) return;
    // Advanced before the call, so the event already counts as fired if its handler comes back to
    // this clock.
    ++_nextEvent;
    AvSceneServices::get()->handleMotionEvent(event, local);
  }
}
