/*
 * Ramps a blend weight linearly between 0 and 1 by counting down a remaining time, from which each
 * update recomputes the weight.
 */
#include "synthesis/me_ct_fading_control.h"

#include <cmath>

namespace {

float sane_duration(float duration) { return std::isfinite(duration) && duration > 0.0f ? duration : 0.0f; }

}  // namespace

void FadingControl::setFadeIn(float duration) {
  if (_blendWeight == 1.0f && _fadeMode == FadeNone) return;
  _fadeMode = FadeIn;
  _fadeDuration = sane_duration(duration);
  // Scaling by the distance still to go keeps the weight continuous: at weight 0.25 a 2 s fade has
  // 1.5 s left, and 1 - 1.5 / 2 gives 0.25 again.
  _fadeRemainingTime = _fadeDuration * (1.0f - _blendWeight);
}

void FadingControl::setFadeOut(float duration) {
  if (_blendWeight == 0.0f && _fadeMode == FadeNone) return;
  _fadeMode = FadeOut;
  _fadeDuration = sane_duration(duration);
  _fadeRemainingTime = _fadeDuration * _blendWeight;
}

bool FadingControl::updateFading(float timeStep) {
  if (_fadeMode == FadeNone) return false;
  if (!(timeStep > 0.0f)) timeStep = 0.0f;  // also NaN
  _fadeRemainingTime -= timeStep;
  if (_fadeRemainingTime < 0.0f) _fadeRemainingTime = 0.0f;
  const float left = _fadeDuration > 0.0f ? _fadeRemainingTime / _fadeDuration : 0.0f;
  if (_fadeMode == FadeIn) {
    _blendWeight = 1.0f - left;
    // Snapping to exactly 1 lets the equality test in setFadeIn recognise a finished fade.
    if (_blendWeight > 0.999f) {
      _fadeMode = FadeNone;
      _blendWeight = 1.0f;
    }
    return false;
  }
  _blendWeight = left;
  if (_blendWeight < 0.001f) {
    _fadeMode = FadeNone;
    _blendWeight = 0.0f;
    return true;
  }
  return false;
}
