#pragma once

#include <string>

#include "avatera_export.h"

class AvPhysicsObj;
class AvTransform;
class GmVec;

// What pawns need of the physics service, which lives in a layer above the scene. Physics
// objects are registered under the pawn's name.
class AVATERA_API AvPawnPhysics {
 public:
  virtual ~AvPawnPhysics() = default;

  virtual AvPhysicsObj* getPhysicsObject(const std::string& pawnName) = 0;
  // Replaces an older object of the pawn.
  virtual void createPhysicsPawn(const std::string& pawnName, const std::string& shape,
                                 const GmVec& shapeScale) = 0;
  // Joint bodies and joints for the named character, added to the simulation.
  virtual void createPhysicsCharacter(const std::string& characterName) = 0;
  virtual void enablePhysicsSim(AvPhysicsObj* object, bool enable) = 0;
  // Places the object at the transform and refreshes its simulation state.
  virtual void updatePhysicsObject(AvPhysicsObj* object, const AvTransform& transform) = 0;
  // Whether the object takes part in collision handling, apart from its simulation.
  virtual void enableCollisionSim(AvPhysicsObj* object, bool enable) = 0;
  // Where the simulation holds the object now.
  virtual AvTransform getGlobalTransform(AvPhysicsObj* object) = 0;
  // Magnitude of the downward gravity, in scene units per second squared.
  virtual void setGravity(float gravity) = 0;
};
