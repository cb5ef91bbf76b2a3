/*
 * Makes, normalises and mixes the example weights that interpolators exchange. A nearest-neighbour
 * query finds the closest examples, turns their distances into weights, and then spreads those
 * over the example motions each neighbour is itself a blend of.
 */
#include "synthesis/interpolation_weights.h"

#include <algorithm>
#include <cmath>

#include "synthesis/example_bounding_box.h"

void randomWeights(int count, std::vector<float>& out) {
  count = std::max(count, 1);
  out.resize(size_t(count));
  float sum = 0.0f;
  for (int i = 0; i < count - 1; ++i) {
    // The bounds keep each weight and each running sum within -0.02 and 1.02, so the last weight,
    // which fills up to 1, stays there too. At a sum of 0.5 the next draw lies between -0.02 and
    // 0.52.
    const float high = std::min(1.02f - sum, 1.02f);
    const float low = std::max(-0.02f - sum, -0.02f);
    const float w = low + (high - low) * exampleRandomUnit();
    out[size_t(i)] = w;
    sum += w;
  }
  out[size_t(count - 1)] = 1.0f - sum;
}

void inverseDistanceWeights(const std::vector<float>& distances, std::vector<float>& out) {
  const size_t n = distances.size();
  out.assign(n, 0.0f);
  if (n == 0) return;
  // A neighbour at the query point is the answer; 1/0 has no weight to give it.
  size_t atPoint = 0;
  for (float d : distances)
    if (!(d > 0.0f)) ++atPoint;
  if (atPoint > 0) {
    for (size_t i = 0; i < n; ++i)
      if (!(distances[i] > 0.0f)) out[i] = 1.0f / float(atPoint);
    return;
  }
  // The distances must be ascending, as the last is taken for the farthest. That one ends with
  // weight 0: distances 1, 2 and 4 give 0.75, 0.25 and 0.
  const float farthest = 1.0f / distances.back();
  float sum = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    out[i] = 1.0f / distances[i] - farthest;
    sum += out[i];
  }
  if (!(sum > 0.0f) || !std::isfinite(sum)) {
    // Every neighbour is the farthest: none is nearer than another.
    std::fill(out.begin(), out.end(), 1.0f / float(n));
    return;
  }
  for (float& w : out) w /= sum;
}

void normalizeWeights(VecOfInterpWeight& weights) {
  float sum = 0.0f;
  for (const InterpWeight& w : weights) sum += w.second;
  // Weights that cancel out or overflow are left as they are.
  if (sum == 0.0f || !std::isfinite(sum)) return;
  for (InterpWeight& w : weights) w.second /= sum;
}

void blendExampleWeights(const std::vector<InterpolationExample*>& data,
                         const VecOfInterpWeight& neighbours, VecOfInterpWeight& out,
                         std::vector<float>& accumulator) {
  // The accumulator is the caller's scratch, indexed by example and grown on demand; old sums must
  // be cleared first.
  std::fill(accumulator.begin(), accumulator.end(), 0.0f);
  for (const InterpWeight& neighbour : neighbours) {
    if (neighbour.first < 0 || neighbour.first >= int(data.size())) continue;
    for (const InterpWeight& entry : data[size_t(neighbour.first)]->weight) {
      if (entry.first < 0) continue;
      if (entry.first >= int(accumulator.size())) accumulator.resize(size_t(entry.first) + 1, 0.0f);
      // Neighbours at 0.5 each, one purely example 0 and one half 0 and half 1, add up to 0.75 and
      // 0.25.
      accumulator[size_t(entry.first)] += entry.second * neighbour.second;
    }
  }
  // Cleared only after the neighbours are read; the result is in ascending example order.
  out.clear();
  for (size_t j = 0; j < accumulator.size(); ++j)
    if (accumulator[j] != 0.0f) out.emplace_back(int(j), accumulator[j]);
  normalizeWeights(out);
}

int bruteForceNearest(VecOfInterpWeight& out, int k,
                      const std::vector<InterpolationExample*>& candidates,
                      const std::vector<double>& point) {
  out.clear();
  k = std::min(k, int(candidates.size()));
  if (k <= 0) return 0;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const std::vector<double>& p = candidates[i]->parameter;
    // Candidates of another dimension are skipped, so fewer than k entries may come back.
    if (p.size() != point.size()) continue;
    double squared = 0.0;
    for (size_t c = 0; c < p.size(); ++c) squared += (p[c] - point[c]) * (p[c] - point[c]);
    // The second root makes this the square root of the distance: 4 is stored as 2. The ranking is
    // unchanged.
    const float s = float(std::sqrt(std::sqrt(squared)));
    // Ascending; an equal distance goes after the entries already there.
    const auto at =
        std::upper_bound(out.begin(), out.end(), s,
                         [](float value, const InterpWeight& e) { return value < e.second; });
    // Kept as an offset because pop_back may invalidate the iterator.
    const std::ptrdiff_t position = at - out.begin();
    if (position >= k) continue;
    if (int(out.size()) == k) out.pop_back();
    out.insert(out.begin() + position, InterpWeight(int(i), s));
  }
  return int(out.size());
}

void splitInterpWeights(const VecOfInterpWeight& weights, std::vector<float>& values,
                        std::vector<int>& indices) {
  values.resize(weights.size());
  indices.resize(weights.size());
  for (size_t i = 0; i < weights.size(); ++i) {
    indices[i] = weights[i].first;
    values[i] = weights[i].second;
  }
}

void joinInterpWeights(VecOfInterpWeight& out, const std::vector<int>& indices,
                       const std::vector<float>& values) {
  // Unpaired entries at the end of the longer list are dropped.
  const size_t n = std::min(indices.size(), values.size());
  out.resize(n);
  for (size_t i = 0; i < n; ++i) out[i] = InterpWeight(indices[i], values[i]);
}
