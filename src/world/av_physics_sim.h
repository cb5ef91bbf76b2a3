#pragma once

#include <map>
#include <set>
#include <string>

#include "avatera_export.h"
#include "gm/av_object.h"
#include "gm/gm_vec.h"

class AvGeomObject;
class AvPhysicsCharacter;
class AvPhysicsJoint;
class AvPhysicsObj;

// The engine's side of the rigid-body simulation: the registered bodies and physics characters
// (not owned; their owners unregister them before deleting them), the global settings as
// attributes, and the operations a back-end provides.
class AVATERA_API AvPhysicsSim : public AvObject {
 public:
  using PawnObjectMap = std::map<std::string, AvPhysicsObj*>;
  using CharacterMap = std::map<std::string, AvPhysicsCharacter*>;

  AvPhysicsSim();
  ~AvPhysicsSim() override = default;

  void notify(AvSubject* subject) override;

  bool hasPhysicsObj(AvPhysicsObj* object) const { return _objects.count(object) != 0; }
  virtual void addPhysicsObj(AvPhysicsObj* object);
  virtual void removePhysicsObj(AvPhysicsObj* object);
  bool hasPhysicsCharacter(AvPhysicsCharacter* character) const;
  // Registers the character under its name unless that name is taken; the back-end adds its
  // bodies and links its joints.
  virtual void addPhysicsCharacter(AvPhysicsCharacter* character);
  // Forgets the character, its joints and its bodies.
  virtual void removePhysicsCharacter(AvPhysicsCharacter* character);
  virtual void enablePhysicsSim(AvPhysicsObj* object, bool enable) = 0;
  virtual void enableCollisionSim(AvPhysicsObj* object, bool enable) = 0;
  // Pose and velocities from the back-end's body to the object, and from the object to it.
  virtual void updateAvmObj(AvPhysicsObj* object) = 0;
  virtual void updatePhySim(AvPhysicsObj* object) = 0;
  // Rebuilds the object's back-end shape and mass from its shape (given, or its own when null).
  virtual void updatePhyObjGeometry(AvPhysicsObj* object, AvGeomObject* geometry) = 0;
  // Refreshes the joint's motor from the gains and the step.
  virtual void updatePhysicsJoint(AvPhysicsJoint* /*joint*/) {}
  virtual GmVec getJointAnchor(AvPhysicsJoint* /*joint*/) { return GmVec(); }
  virtual GmVec getJointAxis(AvPhysicsJoint* /*joint*/, int /*axis*/) { return GmVec(); }
  virtual void initSimulation() = 0;
  virtual void stepSimulation(float step) = 0;
  virtual AvPhysicsObj* createPhysicsObj();

  AvPhysicsObj* getPhysicsPawn(const std::string& name) const;
  const PawnObjectMap& getPawnObjMap() const { return _pawnObjects; }
  const std::set<AvPhysicsObj*>& getPhysicsObjs() const { return _objects; }
  AvPhysicsCharacter* getPhysicsCharacter(const std::string& name) const;
  const CharacterMap& getCharacterMap() const { return _characters; }
  const std::set<AvPhysicsJoint*>& getPhysicsJoints() const { return _joints; }
  void updateAllPhysicsJoints();

  // One step of the given length when enabled, the characters' PD torques first.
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
  CharacterMap _characters;
  // Joints linked in the back-end.
  std::set<AvPhysicsJoint*> _joints;

 private:
  float _stepLength;
};
