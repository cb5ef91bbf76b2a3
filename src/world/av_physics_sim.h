#pragma once

#include <map>
#include <set>
#include <string>

#include "avatera_export.h"
#include "gm/av_object.h"
#include "gm/gm_vec.h"

class AvGeomObject;
class AvPhysicsObj;

// The engine's side of the rigid-body simulation: the registered bodies (not owned; their
// owners unregister them before deleting them), the global settings as attributes, and the
// operations a back-end provides.
class AVATERA_API AvPhysicsSim : public AvObject {
 public:
  using PawnObjectMap = std::map<std::string, AvPhysicsObj*>;

  AvPhysicsSim();
  ~AvPhysicsSim() override = default;

  void notify(AvSubject* subject) override;

  bool hasPhysicsObj(AvPhysicsObj* object) const { return _objects.count(object) != 0; }
  virtual void addPhysicsObj(AvPhysicsObj* object);
  virtual void removePhysicsObj(AvPhysicsObj* object);
  virtual void enablePhysicsSim(AvPhysicsObj* object, bool enable) = 0;
  virtual void enableCollisionSim(AvPhysicsObj* object, bool enable) = 0;
  // Pose and velocities from the back-end's body to the object, and from the object to it.
  virtual void updateAvmObj(AvPhysicsObj* object) = 0;
  virtual void updatePhySim(AvPhysicsObj* object) = 0;
  // Rebuilds the object's back-end shape and mass from its shape (given, or its own when null).
  virtual void updatePhyObjGeometry(AvPhysicsObj* object, AvGeomObject* geometry) = 0;
  virtual void initSimulation() = 0;
  virtual void stepSimulation(float step) = 0;
  virtual AvPhysicsObj* createPhysicsObj();

  AvPhysicsObj* getPhysicsPawn(const std::string& name) const;
  const PawnObjectMap& getPawnObjMap() const { return _pawnObjects; }
  const std::set<AvPhysicsObj*>& getPhysicsObjs() const { return _objects; }

  // One step of the given length when enabled.
  void updateSimulation(float step);

  bool isEnable() const;
  void setEnable(bool enable);
  void setGravity(float gravity);
  // The step length, always positive: a refused dT leaves the last one accepted.
  float getStepLength() const { return _stepLength; }

  // The scene's simulation, or null when it has none.
  static AvPhysicsSim* getPhysicsEngine();

 protected:
  std::set<AvPhysicsObj*> _objects;
  PawnObjectMap _pawnObjects;

 private:
  float _stepLength;
};
