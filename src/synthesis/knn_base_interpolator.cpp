/*
 * Wraps an ANN kd-tree and turns its nearest points into example weights. A derived class calls
 * buildTree while training and predictFromNeighbours per query, and the data list passed to both
 * must have the same order, since tree indices are used to look up its entries. Queries write to
 * member scratch.
 */
#include "synthesis/knn_base_interpolator.h"

#include <ANN/ANN.h>

#include <algorithm>

#include "synthesis/interpolation_weights.h"

KNNBaseInterpolator::~KNNBaseInterpolator() { releaseTree(); }

void KNNBaseInterpolator::releaseTree() {
  // The tree refers to the point array without copying it, so it goes first.
  delete _tree;
  _tree = nullptr;
  if (_points) annDeallocPts(_points);
  _points = nullptr;
  _treeSize = 0;
  _treeDimension = 0;
}

bool KNNBaseInterpolator::buildTree(const std::vector<InterpolationExample*>& data, int dimension) {
  releaseTree();
  if (data.empty() || dimension < 1) return false;
  // Lengths are checked before allocating, so the copies below fit their rows exactly.
  for (InterpolationExample* entry : data)
    if (int(entry->parameter.size()) != dimension) return false;
  _points = annAllocPts(int(data.size()), dimension);
  for (size_t i = 0; i < data.size(); ++i)
    std::copy(data[i]->parameter.begin(), data[i]->parameter.end(), _points[i]);
  _treeSize = int(data.size());
  _treeDimension = dimension;
  _tree = new ANNkd_tree(_points, _treeSize, _treeDimension);
  return true;
}

int KNNBaseInterpolator::annNearest(VecOfInterpWeight& out, int k,
                                    const std::vector<double>& point) {
  out.clear();
  // ANN ends the process when asked for more neighbours than it has points.
  k = std::min(k, _treeSize);
  if (!_tree || k <= 0 || int(point.size()) != _treeDimension) return 0;
  _indices.resize(size_t(k));
  _distances.resize(size_t(k));
  _query.assign(point.begin(), point.end());
  _tree->annkSearch(_query.data(), k, _indices.data(), _distances.data(), 0.0);
  for (int i = 0; i < k; ++i) out.emplace_back(_indices[size_t(i)], float(_distances[size_t(i)]));
  return k;
}

bool KNNBaseInterpolator::predictFromNeighbours(const std::vector<InterpolationExample*>& data,
                                                const std::vector<double>& point,
                                                VecOfInterpWeight& out) {
  if (annNearest(_neighbours, numKNN, point) == 0) return false;
  splitInterpWeights(_neighbours, _neighbourDistances, _neighbourIndices);
  // The distances are squared here: 1, 4 and 16 give 0.9375, 0.1875 and 0, normalised to about
  // 0.83, 0.17 and 0.
  inverseDistanceWeights(_neighbourDistances, _neighbourWeights);
  joinInterpWeights(_neighbours, _neighbourIndices, _neighbourWeights);
  blendExampleWeights(data, _neighbours, out, _accumulator);
  return !out.empty();
}
