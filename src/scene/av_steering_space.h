#pragma once

#include "avatera_export.h"

class AvSteeringObstacle;

// What pawns need of the steering engine, which lives in a layer above the scene: box
// obstacles in its spatial grid. Installed on the scene by the steering service.
class AVATERA_API AvSteeringSpace {
 public:
  virtual ~AvSteeringSpace() = default;

  // The engine has been started and exists; obstacles are kept only then.
  virtual bool isRunning() = 0;
  // A new obstacle with the bounds, registered with the engine but not yet in its grid.
  virtual AvSteeringObstacle* createObstacle(const float bounds[6]) = 0;
  virtual void addToGrid(AvSteeringObstacle* obstacle) = 0;
  // Takes the obstacle out of the grid under its current bounds.
  virtual void removeFromGrid(AvSteeringObstacle* obstacle) = 0;
  // Takes the obstacle out of the engine and its grid; the pawn deletes it afterwards.
  virtual void removeObstacle(AvSteeringObstacle* obstacle) = 0;
};
