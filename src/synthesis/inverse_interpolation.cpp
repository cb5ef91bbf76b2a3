/*
 * Answers a query in two stages: the nearest examples in the kd-tree give starting weights, then a
 * coordinate search adjusts them by measuring what each trial blend yields. Measurements share one
 * scratch blend and trials share _candidate, so queries on one instance must not overlap. train
 * must succeed before the first query.
 */
#include "synthesis/inverse_interpolation.h"

#include <cmath>

#include "gm/kcom_log.h"
#include "synthesis/example_set.h"
#include "synthesis/interpolation_weights.h"

namespace {

constexpr float kStep = 0.01f;
constexpr int kPasses = 80;
// Counts refused entries in a row, across passes: the search ends at the 13th. With 8 weights, one
// fruitless pass is not enough, and the fifth refusal of the next pass stops it.
constexpr int kPatience = 12;
constexpr int kLineSteps = 29;

}  // namespace

InverseInterpolation::~InverseInterpolation() { delete _scratch; }

bool InverseInterpolation::train() {
  if (_examples.empty()) {
    LOG("ERROR: InverseInterpolation: no examples to train on");
    return false;
  }
  if (!buildTree(_examples, parameterDimension())) {
    LOG("ERROR: InverseInterpolation: the examples' parameters do not share one length");
    return false;
  }
  return true;
}

bool InverseInterpolation::predictInterpWeights(const std::vector<double>& point,
                                                VecOfInterpWeight& out) {
  if (!acceptsPoint(point, "InverseInterpolation")) return false;
  if (!predictFromNeighbours(_examples, point, out)) {
    LOG("ERROR: InverseInterpolation: not trained");
    return false;
  }
  inverseBlendOptimize(out, point);
  return true;
}

float InverseInterpolation::parameterError(const VecOfInterpWeight& weights,
                                           const std::vector<double>& target) {
  if (!_scratch && _exampleSet) _scratch = _exampleSet->createEmptyExample();
  // With nothing to measure, each trial reports the same error of 0, so the search accepts no move
  // and the starting weights stand.
  if (!_scratch) return 0.0f;
  _scratch->weight = weights;
  _scratch->getExampleParameter(_measured);
  float sum = 0.0f;
  for (size_t i = 0; i < _measured.size() && i < target.size(); ++i) {
    const float d = float(_measured[i] - target[i]);
    sum += d * d;
  }
  return std::sqrt(sum);
}

float InverseInterpolation::trialError(const VecOfInterpWeight& weights, size_t k, float delta,
                                       const std::vector<double>& target) {
  _candidate = weights;
  _candidate[k].second += delta;
  normalizeWeights(_candidate);
  return parameterError(_candidate, target);
}

void InverseInterpolation::inverseBlendOptimize(VecOfInterpWeight& w,
                                                const std::vector<double>& target) {
  float error = parameterError(w, target);
  int noImprove = 0;
  size_t lastIndex = 0;
  float lastDirection = -1.0f;
  for (int pass = 0; pass < kPasses; ++pass) {
    for (size_t k = 0; k < w.size(); ++k) {
      float plusError = error;
      float minusError = error;
      // A step that would leave the open range (0, 1) is not measured and keeps the current error,
      // so it cannot count as an improvement.
      if (w[k].second + kStep < 1.0f) plusError = trialError(w, k, kStep, target);
      if (w[k].second - kStep > 0.0f) minusError = trialError(w, k, -kStep, target);
      // Minus wins a tie.
      const bool minus = minusError <= plusError;
      const float best = minus ? minusError : plusError;
      if (error > best) {
        // The move is redone on w because _candidate holds the last trial, which may be the losing
        // minus step.
        w[k].second += minus ? -kStep : kStep;
        normalizeWeights(w);
        error = best;
        lastIndex = k;
        lastDirection = minus ? -1.0f : 1.0f;
        noImprove = 0;
      } else if (++noImprove > kPatience) {
        return;
      }
    }
    // Further along the last direction that helped, in growing steps, while it keeps helping.
    if (lastIndex >= w.size()) continue;
    // Steps accumulate on the moved weight: three accepted ones add 0.01, 0.02 and 0.03, each
    // followed by normalising.
    for (int l = 1; l <= kLineSteps; ++l) {
      const float delta = lastDirection * kStep * float(l);
      const float moved = w[lastIndex].second + delta;
      if (lastDirection > 0.0f ? !(moved < 1.0f) : !(moved > 0.0f)) break;
      const float candidateError = trialError(w, lastIndex, delta, target);
      if (!(candidateError < error)) break;
      w = _candidate;
      error = candidateError;
    }
  }
}
