#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "avatera_export.h"

class AvMotionEvent;
class PABlendData;

// The clock of one playing state. The motions of a state differ in length and tempo; key k of
// every motion marks the same moment of the cycle. The manager runs one blended clock whose
// keys are the weighted sums of the motions' keys, maps it onto every motion piecewise linearly
// between corresponding keys so that all motions pass their keys together, fires the state's
// motion events as their times are reached, and reports how far each motion moved in the last
// step. Stepping allocates nothing once the lists have held one entry per motion.
class AVATERA_API PATimeManager {
 public:
  explicit PATimeManager(PABlendData* data);
  PATimeManager(const PATimeManager&) = delete;
  PATimeManager& operator=(const PATimeManager&) = delete;

  // Advances the blended clock; false when the step passed the end of the state's keys (a
  // looping state has then wrapped and reloaded its events).
  bool step(double dt);
  // One local time per weight for blended time t.
  void getParallelTimes(double t, std::vector<double>& out) const;
  // The key interval holding t: i with K[i] <= t < K[i+1]; the key count at or after the last
  // key; -1 before the first key (and without keys).
  int getSection(double t) const;
  // updateKeys, then updateLocalTime: after the weights changed.
  void updateWeights();
  void updateKeys();
  void updateLocalTime();
  void updateMotionTimes();
  void loadEvents();
  void fireEvents();

  // The key time of motion motion, key index key, moved by the state time offset (first key)
  // and the trim (last key); 0 for a key the state lacks.
  double adjustedKey(int motion, int key) const;

  std::vector<double>& localTimes() { return _localTimes; }
  const std::vector<double>& localTimes() const { return _localTimes; }
  std::vector<double>& motionTimes() { return _motionTimes; }
  const std::vector<double>& motionTimes() const { return _motionTimes; }
  const std::vector<double>& timeDiffs() const { return _timeDiffs; }
  const std::vector<double>& keys() const { return _keys; }
  double getLocalTime() const { return _localTime; }
  void setLocalTime(double t) { _localTime = t; }
  double getPrevLocalTime() const { return _prevLocalTime; }
  void setPrevLocalTime(double t) { _prevLocalTime = t; }
  // The first and the last blended key; 0 without keys.
  double firstKey() const { return _keys.empty() ? 0.0 : _keys.front(); }
  double lastKey() const { return _keys.empty() ? 0.0 : _keys.back(); }
  // Events still waiting in this pass over the cycle.
  size_t pendingEvents() const { return _events.size() - _nextEvent; }

 private:
  // The duration of motion index from its frames' key times; 0 without frames.
  double motionDuration(int index) const;

  PABlendData* _data;
  std::vector<double> _localTimes;
  std::vector<double> _motionTimes;
  std::vector<double> _timeDiffs;
  std::vector<double> _keys;
  double _localTime = 0.0;
  double _prevLocalTime = 0.0;
  // The motion times before the last step.
  std::vector<double> _previousMotionTimes;
  // The events of this pass in the state's order, with their motion index; those before
  // _nextEvent have fired. Kept as a list and an index so that a reload allocates nothing.
  std::vector<std::pair<AvMotionEvent*, int>> _events;
  size_t _nextEvent = 0;
  // The state's events revision at the last load: an edit of the state's events while it plays
  // reloads the queue, skipping what this pass already reached.
  unsigned _eventsRevision = 0;
};
