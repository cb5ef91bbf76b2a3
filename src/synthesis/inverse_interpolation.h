#pragma once

#include <cstddef>
#include <vector>

#include "avatera_export.h"
#include "synthesis/knn_base_interpolator.h"

// Nearest examples refined by measuring: the K nearest examples' inverse-distance weights
// start a coordinate search that moves one weight at a time by 0.01 (then further along the
// last good direction) while the parameter the blend really has comes closer to the target.
// Each trial measures a blended motion, so a query costs up to a few thousand measurements.
class AVATERA_API InverseInterpolation : public KNNBaseInterpolator {
 public:
  explicit InverseInterpolation(int numKNN = 8) : KNNBaseInterpolator(numKNN) {}
  // Deletes the scratch blend.
  ~InverseInterpolation() override;

  // The tree over the examples' parameters; false, with a log line, without examples.
  bool train() override;
  bool predictInterpWeights(const std::vector<double>& point, VecOfInterpWeight& out) override;

  // Distance from the target of the parameter that the weights' blend really has.
  float parameterError(const VecOfInterpWeight& weights, const std::vector<double>& target);
  void inverseBlendOptimize(VecOfInterpWeight& weights, const std::vector<double>& target);

 private:
  // The candidate with entry k moved by delta and normalised; its error.
  float trialError(const VecOfInterpWeight& weights, std::size_t k, float delta,
                   const std::vector<double>& target);

  InterpolationExample* _scratch = nullptr;  // owned; made on first use
  VecOfInterpWeight _candidate;
  std::vector<double> _measured;
};
