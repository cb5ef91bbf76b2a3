#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_mat.h"

class SkJoint;

// The binding of one mesh model (by name) to joints: per vertex, influenceCounts[v] entries of
// weightIndices and jointIndices, back to back in vertex order. Vertices past influenceCounts
// have no binding. jointNames, joints and bindPoseMats run parallel; joints may hold nulls.
class AVATERA_API SkinWeight {
 public:
  SkinWeight() { bindShapeMat.identity(); }

  // Scales each vertex's weights to sum to 1. A vertex whose weights sum to 0 is left alone, and
  // so is one whose indices leave the weight list.
  void normalizeWeights();
  // Whether every influence count and index stays within its list; when not, why in reason.
  bool indicesValid(std::string& reason) const;

  std::vector<std::string> jointNames;
  std::vector<SkJoint*> joints;
  std::vector<float> weights;
  std::vector<GmMat> bindPoseMats;
  GmMat bindShapeMat;
  std::string sourceMesh;
  std::vector<int> influenceCounts;
  std::vector<int> weightIndices;
  std::vector<int> jointIndices;
};
