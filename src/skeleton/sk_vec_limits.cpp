/*
 * Starts every axis at zero and puts the stored value through setValue again whenever limits
 * change.
 */
#include "skeleton/sk_vec_limits.h"

SkVecLimits::SkVecLimits() {
  for (int i = 0; i < 3; i++) {
    _value[i] = 0;
    _lower[i] = 0;
    _upper[i] = 0;
    _limited[i] = true;
  }
}

bool SkVecLimits::setLimits(int axis, float lower, float upper) {
  _lower[axis] = lower;
  _upper[axis] = upper;
  return setValue(axis, _value[axis]);
}
