#pragma once

#include <vector>

#include "avatera_export.h"
#include "synthesis/interpolation_example.h"

class ExampleSet;

// A scattered-data interpolator: trained on an example set, it answers which example weights
// produce a wanted parameter point. Use: construct, init(set), train(), then any number of
// predictInterpWeights. Weights name examples by their index in the set's example list.
class AVATERA_API DataInterpolator {
 public:
  DataInterpolator() = default;
  DataInterpolator(const DataInterpolator&) = delete;
  DataInterpolator& operator=(const DataInterpolator&) = delete;
  virtual ~DataInterpolator() = default;

  // Copies the set's example list and keeps the set (not owned), which must outlive the
  // interpolator.
  virtual void init(ExampleSet* exampleSet);
  // False, with a log line, when the examples cannot be trained on.
  virtual bool train() = 0;
  // The example weights of a point of the examples' parameter dimension. False, with a log
  // line, for a point of another dimension or with a coordinate that is not finite, or before
  // training; false without a log line where the interpolator has no answer for the point.
  virtual bool predictInterpWeights(const std::vector<double>& point, VecOfInterpWeight& out) = 0;

  const std::vector<InterpolationExample*>& getInterpExamples() const { return _examples; }
  ExampleSet* getExampleSet() const { return _exampleSet; }
  // The length of the first example's parameter; 0 without examples.
  int parameterDimension() const;

 protected:
  // True when the point fits the examples; otherwise logs for the named interpolator.
  bool acceptsPoint(const std::vector<double>& point, const char* interpolatorName) const;

  std::vector<InterpolationExample*> _examples;  // the set's, not owned
  ExampleSet* _exampleSet = nullptr;
};
