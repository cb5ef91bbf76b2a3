#include "synthesis/simple_time_warp.h"

#include <cmath>

namespace {

// Keeps a time just inside the end of its time line, so that the last frame is never passed.
constexpr double kEndMargin = 1e-11;

double ratio(double numerator, double denominator) {
  const double r = denominator > 0.0 ? numerator / denominator : 0.0;
  return std::isfinite(r) ? r : 0.0;
}

}  // namespace

SimpleTimeWarp::SimpleTimeWarp(double referenceDuration, double actualDuration)
    : _reference(referenceDuration),
      _actual(actualDuration),
      _actualPerReference(ratio(actualDuration, referenceDuration)),
      _referencePerActual(ratio(referenceDuration, actualDuration)) {}

double SimpleTimeWarp::to_actual_time(double referenceTime) {
  double u = referenceTime;
  if (u > _reference) u = _reference - kEndMargin;
  return u <= 0.0 ? 0.0 : u * _actualPerReference;
}

double SimpleTimeWarp::to_reference_time(double actualTime) {
  double u = actualTime;
  if (u > _actual) u = _actual - kEndMargin;
  return u < 0.0 ? 0.0 : u * _referencePerActual;
}
