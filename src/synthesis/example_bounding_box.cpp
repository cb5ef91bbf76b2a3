#include "synthesis/example_bounding_box.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "gm/gm_rand15.h"

namespace {

// A cell coordinate as an integer: truncated, non-finite values as 0 and the rest kept inside
// the range where the conversion is defined. Only the low 32 bits enter a hash.
int64_t cellCoordinate(double v) {
  if (!std::isfinite(v)) return 0;
  constexpr double kLimit = 4.0e18;
  return int64_t(std::clamp(std::trunc(v), -kLimit, kLimit));
}

}  // namespace

float exampleRandomUnit() {
  gm_srand15_once(unsigned(std::time(nullptr)));
  return float(gm_rand15()) / float(kGmRand15Max);
}

void ExampleBoundingBox::init(int dimension) {
  dim = std::max(dimension, 0);
  minVec.assign(size_t(dim), 1e30);
  maxVec.assign(size_t(dim), -1e30);
  initialised = true;
}

void ExampleBoundingBox::extend(const std::vector<double>& point) {
  if (!initialised) init(int(point.size()));
  if (dim <= 0 || int(point.size()) != dim) return;
  for (int i = 0; i < dim; ++i) {
    minVec[size_t(i)] = std::min(minVec[size_t(i)], point[size_t(i)]);
    maxVec[size_t(i)] = std::max(maxVec[size_t(i)], point[size_t(i)]);
  }
}

void ExampleBoundingBox::scaleBox(float factor) {
  for (size_t i = 0; i < minVec.size() && i < maxVec.size(); ++i) {
    const double half = (double(factor) - 1.0) * (maxVec[i] - minVec[i]) * 0.5;
    minVec[i] -= half;
    maxVec[i] += half;
  }
}

void ExampleBoundingBox::randomPoint(std::vector<double>& out) const {
  out.resize(size_t(dim));
  for (size_t i = 0; i < out.size(); ++i) {
    const double r = double(exampleRandomUnit());
    out[i] = minVec[i] + r * (maxVec[i] - minVec[i]);
  }
}

int ExampleBoundingBox::gridNeighbours(const std::vector<double>& point, double cellSize,
                                       std::vector<int>& out) const {
  out.clear();
  // The neighbourhood has 3^dim cells; beyond a dozen axes it is no neighbourhood to search.
  constexpr int kMaxGridDimension = 12;
  if (!initialised || dim <= 0 || dim > kMaxGridDimension || int(point.size()) != dim ||
      !(cellSize > 0.0))
    return -1;
  for (int i = 0; i < dim; ++i)
    if (!(maxVec[size_t(i)] >= minVec[size_t(i)])) return -1;

  const size_t n = size_t(dim);
  std::vector<int64_t> cells(n), idx(n), offsets(n, 0);
  for (size_t i = 0; i < size_t(dim); ++i) {
    cells[i] = cellCoordinate(std::floor((maxVec[i] - minVec[i]) / cellSize)) + 1;
    idx[i] = cellCoordinate((point[i] - minVec[i]) / cellSize);
  }
  // Hashes are 32-bit and wrap: unsigned arithmetic, so that the wrap is defined.
  auto hashOf = [&]() {
    uint32_t hash = 0;
    for (size_t i = 0; i < size_t(dim); ++i)
      hash = hash * uint32_t(cells[i]) + uint32_t(idx[i] + offsets[i]);
    return int32_t(hash);
  };
  const int own = hashOf();

  int count = 1;
  for (int i = 0; i < dim; ++i) count *= 3;
  out.reserve(size_t(count));
  for (int k = 0; k < count; ++k) {
    // Base-3 digits of k, the most significant first, are the offsets -1, 0, +1 per axis.
    int rest = k;
    for (int j = dim - 1; j >= 0; --j) {
      offsets[size_t(j)] = rest % 3 - 1;
      rest /= 3;
    }
    out.push_back(hashOf());
  }
  return own;
}
