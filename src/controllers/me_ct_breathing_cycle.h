#pragma once

#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/me_spline_1d.h"

// A bound of a min-max cycle on its way from one volume to another, timed by the cycle's own
// elapsed time.
struct AVATERA_API VolumeTransition {
  float current = 0.0f;
  float from = 0.0f;
  float to = 0.0f;
  // -1 until the first update, which anchors the transition at that elapsed time.
  float start = -1.0f;
  // Holds the duration until the first update.
  float end = 0.0f;
  bool done = false;

  // Advances to elapsed time x and returns the bound's value there.
  float update(float x);
};

// One breath as a function of phase: the respiratory volume, with inhalation marked. The
// breathing controller stacks cycles and samples the top one.
class AVATERA_API BreathCycle {
 public:
  explicit BreathCycle(const std::string& type) : _type(type) {}
  BreathCycle(const BreathCycle&) = delete;
  BreathCycle& operator=(const BreathCycle&) = delete;
  virtual ~BreathCycle() = default;

  // Length of one breath in phase units.
  virtual float duration() = 0;
  // The volume at a phase within [0, duration()); sets the inhaling flag. Elapsed is the time
  // since the cycle started, the clock of anything the cycle animates by itself.
  virtual float value(double elapsed, double phase) = 0;

  const std::string& type() const { return _type; }
  // As left by the last value().
  bool inhaling() const { return _inhaling; }

 protected:
  void set_inhaling(bool inhaling) { _inhaling = inhaling; }

 private:
  std::string _type;
  bool _inhaling = true;
};

// A cycle between a minimum and a maximum volume that can each move over time.
class AVATERA_API MinMaxBreathCycle : public BreathCycle {
 public:
  MinMaxBreathCycle(const std::string& type, float min, float max);
  ~MinMaxBreathCycle() override;

  // Moves the bound from its current value to value over duration seconds of the cycle's
  // elapsed time, replacing a transition of the same bound. A duration of 0 or less arrives at
  // the next sample.
  void set_min(float value, float duration);
  void set_max(float value, float duration);
  float min() const { return _min; }
  float max() const { return _max; }
  // Sets the bound at once, ending its transition.
  void min(float value);
  void max(float value);

 protected:
  // The max transition first, then the min one.
  void update_transitions(double elapsed);

 private:
  static void start_transition(std::unique_ptr<VolumeTransition>& slot, float from, float to,
                               float duration);
  static void advance(std::unique_ptr<VolumeTransition>& slot, float x, float& bound);

  float _min;
  float _max;
  std::unique_ptr<VolumeTransition> _min_transition;
  std::unique_ptr<VolumeTransition> _max_transition;
};

// Rises linearly over phase [0, 1), falls over [1, 2).
class AVATERA_API LinearBreathCycle : public MinMaxBreathCycle {
 public:
  LinearBreathCycle(float min = 0.0f, float max = 1.0f);
  float duration() override { return 2.0f; }
  float value(double elapsed, double phase) override;
};

// Half a sine period: inhaling up to pi/2, exhaling to pi.
class AVATERA_API SineBreathCycle : public MinMaxBreathCycle {
 public:
  SineBreathCycle(float min = 0.0f, float max = 1.0f);
  float duration() override;
  float value(double elapsed, double phase) override;
};

// Volumes at key times, linearly interpolated; inhaling until the largest volume.
class AVATERA_API KeyframeBreathCycle : public BreathCycle {
 public:
  struct Key {
    float value;
    float time;
  };

  KeyframeBreathCycle();
  void add_key(float value, float time) { _keys.push_back({value, time}); }
  // Call once the keys are in: sorts them by time and finds the time of the largest volume.
  void update();
  const std::vector<Key>& keys() const { return _keys; }
  float time_of_maximum() const { return _time_of_maximum; }

  // The last key's time; 0 without keys.
  float duration() override;
  // Below the first key, the first key's volume; without keys, 0.
  float value(double elapsed, double phase) override;

 private:
  std::vector<Key> _keys;
  float _time_of_maximum = -1.0f;
  // Where the previous search found its lower key: phases mostly move forward.
  int _search_index = 0;
};

// A knot curve of volume over phase; inhaling until the largest knot.
class AVATERA_API SplineBreathCycle : public BreathCycle {
 public:
  SplineBreathCycle();
  MeSpline1D& spline() { return _spline; }
  // Call once the knots are in: finds the x of the largest knot.
  void update();
  float time_of_maximum() const { return _time_of_maximum; }

  // The knots' x span; 0 without knots.
  float duration() override;
  float value(double elapsed, double phase) override;

 private:
  MeSpline1D _spline;
  float _time_of_maximum = -1.0f;
};
