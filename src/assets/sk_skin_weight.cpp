/*
 * Scales a mesh's skin weights and checks its index lists before use. Both methods read the
 * influences as consecutive runs, one per vertex, so a vertex's place depends on the counts before
 * it. normalizeWeights changes the weights in place and passes over a vertex it cannot use, while
 * indicesValid only reads and stops at the first problem.
 */
#include "assets/sk_skin_weight.h"

#include <string>

void SkinWeight::normalizeWeights() {
  size_t k = 0;
  for (int count : influenceCounts) {
    // A bad count ends the whole pass, since no later vertex could be located; vertices already
    // scaled stay scaled.
    if (count < 0 || k + size_t(count) > weightIndices.size()) return;
    float sum = 0.0f;
    bool inside = true;
    for (size_t i = k; i < k + size_t(count); i++) {
      const int w = weightIndices[i];
      if (w < 0 || size_t(w) >= weights.size()) inside = false;
      else sum += weights[size_t(w)];
    }
    if (inside && sum != 0.0f) {
      // Weights 1 and 3 sum to 4 and become 0.25 and 0.75.
      for (size_t i = k; i < k + size_t(count); i++) weights[size_t(weightIndices[i])] /= sum;
    }
    k += size_t(count);
  }
}

bool SkinWeight::indicesValid(std::string& reason) const {
  size_t total = 0;
  for (size_t v = 0; v < influenceCounts.size(); v++) {
    if (influenceCounts[v] < 0) {
      reason = "vertex " + std::to_string(v) + " has a negative influence count";
      return false;
    }
    total += size_t(influenceCounts[v]);
  }
  // Tested before the loop below, which reads both index lists up to total without a bounds test.
  // Longer lists pass.
  if (total > weightIndices.size() || total > jointIndices.size()) {
    reason = "the influence counts need " + std::to_string(total) + " influences, the lists hold " +
             std::to_string(weightIndices.size()) + " weight and " + std::to_string(jointIndices.size()) +
             " joint indices";
    return false;
  }
  const size_t jointCount = jointNames.size() > joints.size() ? jointNames.size() : joints.size();
  for (size_t k = 0; k < total; k++) {
    if (weightIndices[k] < 0 || size_t(weightIndices[k]) >= weights.size()) {
      reason = "weight index " + std::to_string(weightIndices[k]) + " is outside the " +
               std::to_string(weights.size()) + " weights";
      return false;
    }
    if (jointIndices[k] < 0 || size_t(jointIndices[k]) >= jointCount ||
        size_t(jointIndices[k]) >= bindPoseMats.size()) {
      reason = "joint index " + std::to_string(jointIndices[k]) + " is outside the " + std::to_string(jointCount) +
               " joints or " + std::to_string(bindPoseMats.size()) + " bind poses";
      return false;
    }
  }
  return true;
}
