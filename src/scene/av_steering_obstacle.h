#pragma once

#include "avatera_export.h"

// A pawn's box obstacle in the steering grid, made by the steering space and owned by the pawn.
// Bounds are in the steering library's units (pawn units times the scene scale).
class AVATERA_API AvSteeringObstacle {
 public:
  AvSteeringObstacle(float xmin, float xmax, float ymin, float ymax, float zmin, float zmax)
      : bounds{xmin, xmax, ymin, ymax, zmin, zmax} {}
  virtual ~AvSteeringObstacle() = default;

  // xmin, xmax, ymin, ymax, zmin, zmax.
  float bounds[6];
};
