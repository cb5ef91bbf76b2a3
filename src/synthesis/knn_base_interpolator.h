#pragma once

#include <vector>

#include "avatera_export.h"
#include "synthesis/data_interpolator.h"

class ANNkd_tree;

// The shared part of the nearest-neighbour interpolators: an exact kd-tree (ANN) over the
// parameters of a list of data points, and K, the number of neighbours a query takes.
class AVATERA_API KNNBaseInterpolator : public DataInterpolator {
 public:
  explicit KNNBaseInterpolator(int numKNN) : numKNN(numKNN) {}
  ~KNNBaseInterpolator() override;

  // The min(k, tree size) tree points nearest to the point as (point index, squared Euclidean
  // distance), ascending. 0 found without a tree or for a point of another dimension.
  // Allocates nothing of its own once out has held k entries (ANN allocates a small heap per
  // search).
  int annNearest(VecOfInterpWeight& out, int k, const std::vector<double>& point);

  int numKNN;

 protected:
  // Replaces the tree by one over the parameters of the data points, each of the given
  // dimension. False, with no tree, for an empty list, a dimension below 1 or a parameter of
  // another length.
  bool buildTree(const std::vector<InterpolationExample*>& data, int dimension);
  void releaseTree();

  // KNN steps 1-3: the neighbours' inverse-distance weights, blended through the data points'
  // own weight lists into example weights.
  bool predictFromNeighbours(const std::vector<InterpolationExample*>& data,
                             const std::vector<double>& point, VecOfInterpWeight& out);

 private:
  double** _points = nullptr;  // ANN point array, one row per data point
  ANNkd_tree* _tree = nullptr;
  int _treeSize = 0;
  int _treeDimension = 0;
  // Scratch of the queries.
  std::vector<int> _indices;
  std::vector<double> _distances;
  std::vector<double> _query;
  VecOfInterpWeight _neighbours;
  std::vector<float> _neighbourDistances;
  std::vector<float> _neighbourWeights;
  std::vector<int> _neighbourIndices;
  std::vector<float> _accumulator;
};
