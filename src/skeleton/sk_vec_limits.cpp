#include "skeleton/sk_vec_limits.h"

SkVecLimits::SkVecLimits() {
  for (int i = 0; i < 3; i++) {
    _value[i] = 0;
    _lower[i] = 0;
    _upper[i] = 0;
    _limited[i] = true;
  }
}

bool SkVecLimits::setValue(int axis, float v) {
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

void SkVecLimits::setLimits(int axis, float lower, float upper) {
  _lower[axis] = lower;
  _upper[axis] = upper;
  setValue(axis, _value[axis]);
}
