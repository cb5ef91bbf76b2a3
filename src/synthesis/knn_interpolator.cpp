/*
 * Training fills the parameter space with measured random blends, then builds one tree over those
 * blends and the examples. Each blend carries weights that index the examples, so a query can mix
 * its nearest data points and still come out as example weights. The grid serves only to thin out
 * blends during training; queries use the tree alone.
 */
#include "synthesis/knn_interpolator.h"

#include <algorithm>
#include <cmath>

#include "gm/kcom_log.h"
#include "synthesis/example_set.h"
#include "synthesis/interpolation_weights.h"

KNNInterpolator::KNNInterpolator(float sampleDist, int numSample)
    : KNNBaseInterpolator(4), sampleDist(sampleDist), numSample(numSample) {}

KNNInterpolator::~KNNInterpolator() {
  for (InterpolationExample* sample : _resampleData) delete sample;
}

bool KNNInterpolator::train() {
  if (!_exampleSet || _examples.empty()) {
    LOG("ERROR: KNNInterpolator: no examples to train on");
    return false;
  }
  const int dimension = parameterDimension();
  _gridBox = _exampleSet->parameterBox;
  // Random weights may fall slightly below 0 or above 1, and a blend is measured rather than
  // interpolated, so its parameter can land outside the examples' box. The grid therefore works on
  // a scaled copy.
  _gridBox.scaleBox(1.5f);

  VecOfInterpWeight nearest;
  std::vector<float> weights;
  for (int attempt = 0; attempt < numSample; ++attempt) {
    InterpolationExample* sample = _exampleSet->createEmptyExample();
    if (!sample) {
      LOG("ERROR: KNNInterpolator: the example set makes no blends to resample");
      return false;
    }
    // The parameter vector first holds the random target that picks the neighbours and is later
    // overwritten with the measured value.
    _exampleSet->parameterBox.randomPoint(sample->parameter);
    const int found = bruteForceNearest(nearest, numKNN, _examples, sample->parameter);
    randomWeights(found, weights);
    sample->weight.clear();
    for (int i = 0; i < found; ++i)
      sample->weight.emplace_back(nearest[size_t(i)].first, weights[size_t(i)]);
    // The parameter the blend really has, not the point it was drawn for.
    sample->getExampleParameter(sample->parameter);
    // One sample of another length would make buildTree refuse the whole set, so such samples are
    // dropped here.
    const bool measured = int(sample->parameter.size()) == dimension &&
                          std::all_of(sample->parameter.begin(), sample->parameter.end(),
                                      [](double v) { return std::isfinite(v); });
    // A sample refused by addResample still belongs to this loop and is deleted.
    if (!measured || !addResample(sample)) delete sample;
  }

  _allData = _resampleData;
  _allData.insert(_allData.end(), _examples.begin(), _examples.end());
  if (!buildTree(_allData, dimension)) {
    LOG("ERROR: KNNInterpolator: the examples' parameters do not share one length");
    return false;
  }
  return true;
}

int KNNInterpolator::gridNearest(const std::vector<double>& point, VecOfInterpWeight& out) {
  out.clear();
  const int hash = _gridBox.gridNeighbours(point, double(sampleDist), _cells);
  if (_cells.empty() || std::find(_cells.begin(), _cells.end(), hash) == _cells.end())
    LOG("Incorrect hash number !");
  _candidates.clear();
  _candidateIndices.clear();
  for (int cell : _cells) {
    auto it = _resampleGrid.find(cell);
    if (it == _resampleGrid.end()) continue;
    for (int index : it->second) {
      _candidates.push_back(_resampleData[size_t(index)]);
      _candidateIndices.push_back(index);
    }
  }
  // The search numbers the gathered candidates, so its index is translated: if candidate 2 came
  // from _resampleData[57], out reports 57.
  if (!_candidates.empty() && bruteForceNearest(out, 1, _candidates, point) == 1)
    out.front().first = _candidateIndices[size_t(out.front().first)];
  return hash;
}

bool KNNInterpolator::addResample(InterpolationExample* sample) {
  // Without a spacing the blend skips the grid, so gridNearest will not find it.
  if (!(sampleDist > 0.0f)) {
    _resampleData.push_back(sample);
    return true;
  }
  VecOfInterpWeight nearest;
  const int hash = gridNearest(sample->parameter, nearest);
  if (!nearest.empty() && nearest.front().second <= sampleDist) return false;
  // The size before the push is the index the sample is about to get, so this line must precede
  // the next.
  _resampleGrid[hash].push_back(int(_resampleData.size()));
  _resampleData.push_back(sample);
  return true;
}

bool KNNInterpolator::predictInterpWeights(const std::vector<double>& point,
                                           VecOfInterpWeight& out) {
  if (!acceptsPoint(point, "KNNInterpolator")) return false;
  if (_allData.empty()) {
    LOG("ERROR: KNNInterpolator: not trained");
    return false;
  }
  return predictFromNeighbours(_allData, point, out);
}
