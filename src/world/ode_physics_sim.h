#pragma once

#include <map>
#include <memory>
#include <unordered_map>

#include "avatera_export.h"
#include "world/av_physics_sim.h"

class AvGeomObject;
class AvmJointObj;

// The simulation on ODE: one body per registered object, one geometry per object with a shape,
// a ball joint with an angular motor (or a fixed joint) per linked physics joint, a static
// ground plane at y = 0, and contacts generated anew at every step. ODE's types stay in
// the source file.
class AVATERA_API ODEPhysicsSim : public AvPhysicsSim {
 public:
  ODEPhysicsSim();
  ~ODEPhysicsSim() override;

  void addPhysicsObj(AvPhysicsObj* object) override;
  void removePhysicsObj(AvPhysicsObj* object) override;
  void enablePhysicsSim(AvPhysicsObj* object, bool enable) override;
  void enableCollisionSim(AvPhysicsObj* object, bool enable) override;
  void updateAvmObj(AvPhysicsObj* object) override;
  void updatePhySim(AvPhysicsObj* object) override;
  void updatePhyObjGeometry(AvPhysicsObj* object, AvGeomObject* geometry) override;
  void addPhysicsCharacter(AvPhysicsCharacter* character) override;
  void removePhysicsCharacter(AvPhysicsCharacter* character) override;
  void updatePhysicsJoint(AvPhysicsJoint* joint) override;
  GmVec getJointAnchor(AvPhysicsJoint* joint) override;
  GmVec getJointAxis(AvPhysicsJoint* joint, int axis) override;
  void initSimulation() override;
  void stepSimulation(float step) override;

  // The ODE body's total mass and, for a box, its sides (0 without one): what the back-end made
  // of an object.
  double getBodyMass(AvPhysicsObj* object) const;
  GmVec getBoxSides(AvPhysicsObj* object) const;
  double getCapsuleLength(AvPhysicsObj* object) const;
  // Contacts made in the last step.
  int getContactCount() const;
  // The stop CFM and ERP of a ball joint's motor (0 without one).
  double getJointStopCFM(AvPhysicsJoint* joint) const;
  double getJointStopERP(AvPhysicsJoint* joint) const;
  bool isJointLinked(AvPhysicsJoint* joint) const { return _jointRecords.count(joint) != 0; }

  struct World;
  struct ObjectRecord;
  struct JointRecord;

 private:
  ObjectRecord* findRecord(AvPhysicsObj* object) const;
  JointRecord* findJointRecord(AvPhysicsJoint* joint) const;
  // A ball joint with its motor, or a fixed joint, between the body and its parent body.
  void linkJointObj(AvmJointObj* body);
  void unlinkJoint(AvPhysicsJoint* joint);

  std::unique_ptr<World> _world;
  std::unordered_map<AvPhysicsObj*, std::unique_ptr<ObjectRecord>> _records;
  std::map<AvPhysicsJoint*, std::unique_ptr<JointRecord>> _jointRecords;
};
