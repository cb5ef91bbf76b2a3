#include "controllers/me_smoothing.h"

#include <algorithm>
#include <cmath>

float me_smoothing_fraction(float smoothing, double dt) {
  const float step = float(std::max(dt, 0.0));
  const float c = (1.0f - std::pow(smoothing, 30.0f * step)) * 0.99f + 0.01f;
  // A smoothing of 1 or more would otherwise push the value away from its target.
  return std::min(1.0f, std::max(0.01f, c));
}
