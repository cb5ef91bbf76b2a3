#pragma once

#include <utility>
#include <vector>

#include "assets/sk_skin_weight.h"

// Appends each vertex's influences, given as (joint index, weight) pairs, to the binding.
inline void addInfluences(SkinWeight& b, const std::vector<std::vector<std::pair<int, float>>>& influences) {
  for (const auto& vertex : influences) {
    b.influenceCounts.push_back(int(vertex.size()));
    for (const auto& [joint, weight] : vertex) {
      b.jointIndices.push_back(joint);
      b.weightIndices.push_back(int(b.weights.size()));
      b.weights.push_back(weight);
    }
  }
}
