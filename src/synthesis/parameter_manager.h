#pragma once

#include "avatera_export.h"

class GmVec;

// Turns a point of a state's parameter space into motion weights.
class AVATERA_API ParameterManager {
 public:
  // Barycentric weights of p in the triangle a, b, c, from the areas of the three
  // sub-triangles p makes with the edges (each weight that of the corner opposite its
  // sub-triangle), normalised to sum to 1. Meaningful for a point in the triangle's plane and
  // inside it. A triangle and point of no area at all give (1, 0, 0) with a warning.
  static void getWeight(const GmVec& p, const GmVec& a, const GmVec& b, const GmVec& c,
                        float& wa, float& wb, float& wc);
};
