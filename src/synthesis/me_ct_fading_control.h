#pragma once

#include "avatera_export.h"

// The fade-in and fade-out weight of a controller that layers its effect over the pose below
// it (constraints, body reach, hands). The owner calls updateFading with its time step once
// per evaluation and blends by blendWeight().
class AVATERA_API FadingControl {
 public:
  enum FadeMode { FadeNone = 0, FadeIn = 1, FadeOut = 2 };

  virtual ~FadingControl() = default;

  // Starts fading in over the duration unless the weight is already 1 with no fade running.
  // A fade reversed midway continues from the current weight at the rate of the new duration,
  // so the weight never jumps. A duration that is not positive finishes at the next update.
  void setFadeIn(float duration);
  // The same toward weight 0.
  void setFadeOut(float duration);
  // Advances a running fade by the time step (a negative or NaN step counts as 0).
  // True exactly when a fade-out has just finished.
  bool updateFading(float timeStep);

  float blendWeight() const { return _blendWeight; }
  int fadeMode() const { return _fadeMode; }
  float fadeRemainingTime() const { return _fadeRemainingTime; }
  float fadeDuration() const { return _fadeDuration; }

 protected:
  float _fadeRemainingTime = 0.0f;
  float _fadeDuration = 0.0f;
  float _blendWeight = 0.0f;
  // The owner's previous evaluation time; -1 before the first. A double: a float loses the
  // step between frames after a few hours of simulation time.
  double _previousTime = -1.0;
  float _timeStep = 0.0f;
  // Set when the owner starts; its next time step is then a nominal 0.001 s.
  bool _restart = false;
  int _fadeMode = FadeNone;
};
