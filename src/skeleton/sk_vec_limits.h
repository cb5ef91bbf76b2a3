#pragma once

#include "avatera_export.h"

// Three values with per-axis limits. A new one has every axis limited to [0, 0] at 0: frozen.
class AVATERA_API SkVecLimits {
 public:
  SkVecLimits();

  // Clamps v when the axis is limited; false when the stored value already equals it.
  // Inline: the channel moves call it for every position channel every frame.
  bool setValue(int axis, float v) {
    if (_limited[axis]) {
      if (v < _lower[axis])
        v = _lower[axis];
      else if (v > _upper[axis])
        v = _upper[axis];
    }
    if (_value[axis] == v) return false;
    _value[axis] = v;
    return true;
  }
  // Stores both limits and re-applies the current value; the limited flag is unchanged. True
  // when the value changed (the new limits clamped it).
  bool setLimits(int axis, float lower, float upper);

  float value(int axis) const { return _value[axis]; }
  float lower_limit(int axis) const { return _lower[axis]; }
  float upper_limit(int axis) const { return _upper[axis]; }
  bool limits(int axis) const { return _limited[axis]; }
  void limits(int axis, bool limited) { _limited[axis] = limited; }
  // A frozen axis is no degree of freedom.
  bool frozen(int axis) const { return _limited[axis] && _lower[axis] == _upper[axis]; }

 private:
  float _value[3];
  float _lower[3];
  float _upper[3];
  bool _limited[3];
};
