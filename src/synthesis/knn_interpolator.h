#pragma once

#include <unordered_map>
#include <vector>

#include "avatera_export.h"
#include "synthesis/example_bounding_box.h"
#include "synthesis/knn_base_interpolator.h"

// Nearest neighbours among a dense random resampling of blends: training draws random points
// of the examples' box, blends their nearest examples with random weights, measures the
// parameter each blend really has and keeps those not within sampleDist of one kept before.
// A query blends the weight lists of its K nearest data points (the kept blends and the
// examples themselves) by inverse distance.
class AVATERA_API KNNInterpolator : public KNNBaseInterpolator {
 public:
  // sampleDist is both the least spacing of kept blends and the cell size of their grid; 0 or
  // less keeps every blend. K is 4.
  explicit KNNInterpolator(float sampleDist, int numSample = 5000);
  // Deletes the kept blends.
  ~KNNInterpolator() override;

  // numSample attempts, then the tree over every data point. Training again adds blends to
  // those kept. False, with a log line, without examples or when the set makes no blends.
  bool train() override;
  bool predictInterpWeights(const std::vector<double>& point, VecOfInterpWeight& out) override;

  // Keeps the blend (taking ownership) unless a kept one lies within sampleDist; false, the
  // blend still the caller's, when refused.
  bool addResample(InterpolationExample* sample);
  // The point's grid cell hash; out gets the nearest kept blend in the cells around it (empty
  // when there is none), as (index in resampleData, distance).
  int gridNearest(const std::vector<double>& point, VecOfInterpWeight& out);

  const std::vector<InterpolationExample*>& resampleData() const { return _resampleData; }
  // The kept blends followed by the examples: the tree's points, in this order.
  const std::vector<InterpolationExample*>& allData() const { return _allData; }
  const ExampleBoundingBox& gridBox() const { return _gridBox; }

  float sampleDist;
  int numSample;

 private:
  std::vector<InterpolationExample*> _resampleData;  // owned
  std::vector<InterpolationExample*> _allData;
  ExampleBoundingBox _gridBox;
  // Kept blends by grid cell, as indices into _resampleData.
  std::unordered_map<int, std::vector<int>> _resampleGrid;
  std::vector<int> _cells;
  std::vector<InterpolationExample*> _candidates;
  std::vector<int> _candidateIndices;
};
