#pragma once

#include <vector>

#include "avatera_export.h"
#include "synthesis/example_bounding_box.h"
#include "synthesis/interpolation_example.h"

// The training set of an interpolator: examples in order (an example's index in this list is
// the index weight lists use) and the box around their parameters.
class AVATERA_API ExampleSet {
 public:
  ExampleSet() = default;
  ExampleSet(const ExampleSet&) = delete;
  ExampleSet& operator=(const ExampleSet&) = delete;
  virtual ~ExampleSet() = default;

  // A new synthesised example over this set's examples, weighted [(0, 1)] and measured like
  // them. The caller owns it.
  virtual InterpolationExample* createEmptyExample() = 0;

  std::vector<InterpolationExample*> examples;  // not owned by this base
  ExampleBoundingBox parameterBox;
};
