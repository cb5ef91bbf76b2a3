#pragma once

#include <utility>
#include <vector>

#include "avatera_export.h"

// (example index, weight): the weight format of every interpolator. An index names an entry
// of the example set's example list.
using InterpWeight = std::pair<int, float>;
using VecOfInterpWeight = std::vector<InterpWeight>;

// One point of an interpolator's training set: a parameter vector and the blend of example
// motions it stands for. A real example motion holds its own index with weight 1; a
// synthesised blend holds the weights of the examples it mixes.
class AVATERA_API InterpolationExample {
 public:
  InterpolationExample() = default;
  InterpolationExample(const InterpolationExample&) = delete;
  InterpolationExample& operator=(const InterpolationExample&) = delete;
  virtual ~InterpolationExample() = default;

  // Measures the parameter that this example (as it is weighted now) really has. Leaves the
  // output alone when the example has no measure.
  virtual void getExampleParameter(std::vector<double>& parameter) = 0;

  VecOfInterpWeight weight;
  std::vector<double> parameter;
};
