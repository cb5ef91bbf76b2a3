#pragma once

#include "avatera_export.h"
#include "gm/av_object.h"
#include "gm/av_transform.h"
#include "gm/gm_vec.h"
#include "skeleton/av_transform_obj_interface.h"

class AvGeomObject;
class AvPhysicsSim;

// What bodies and physics characters share: a pose that travels between the animation and the
// rigid-body back-end, and whether they are simulated and collide.
class AVATERA_API AvPhysicsObjInterface : public AvTransformObjInterface {
 public:
  const AvTransform& getGlobalTransform() override { return _globalTransform; }
  void setGlobalTransform(const AvTransform& transform) override { _globalTransform = transform; }
  // Rotation from the matrix, translation from its elements 12 to 14.
  void setGlobalTransform(const GmMat& m);
  const AvTransform& getRefTransform() const { return _refTransform; }
  void setRefTransform(const AvTransform& transform) { _refTransform = transform; }
  void setRefTransform(const GmMat& m);

  virtual void enablePhysicsSim(bool enable) = 0;
  virtual void enableCollisionSim(bool enable) = 0;

  bool hasPhysicsSim() const { return _physics; }
  void hasPhysicsSim(bool physics) { _physics = physics; }
  bool hasCollisionSim() const { return _collision; }
  void hasCollisionSim(bool collision) { _collision = collision; }

 protected:
  bool _physics = false;
  bool _collision = true;
  AvTransform _globalTransform;
  // The pose before the last kinematic placement, or the animated pose of a joint.
  AvTransform _refTransform;
};

// A rigid body as the engine sees it: the pose, velocities, applied force and torque and the
// collision shape the back-end builds its body from. The body owns its shape. Pawn bodies are
// owned by the physics service; a body deleted while registered unregisters itself.
class AVATERA_API AvPhysicsObj : public AvPhysicsObjInterface, public AvObject {
 public:
  AvPhysicsObj();
  ~AvPhysicsObj() override;

  void notify(AvSubject* subject) override;

  void enablePhysicsSim(bool enable) override;
  void enableCollisionSim(bool enable) override;
  // Pose and velocities from the back-end's body, and to it.
  virtual void updateAvmObj();
  virtual void updatePhySim();
  virtual void handleCollision(const GmVec& /*point*/, AvPhysicsObj* /*other*/) {}

  AvGeomObject* getColObj() const { return _geometry; }
  // Takes the shape and attaches it to this body; deletes the one it replaces.
  void setGeometry(AvGeomObject* geometry);
  // A new shape of the type and size in place of the current one, keeping its local placement,
  // and the back-end's shape and mass rebuilt. False, nothing changed, for a size or mass the
  // back-end cannot take.
  bool changeGeometry(const std::string& type, const GmVec& size);

  float getDensity() const { return _density; }
  void setDensity(float density) { _density = density; }
  const GmVec& getExternalForce() const { return _externalForce; }
  void setExternalForce(const GmVec& force) { _externalForce = force; }
  const GmVec& getExternalTorque() const { return _externalTorque; }
  void setExternalTorque(const GmVec& torque) { _externalTorque = torque; }
  const GmVec& getLinearVel() const { return _linearVelocity; }
  void setLinearVel(const GmVec& velocity) { _linearVelocity = velocity; }
  const GmVec& getAngularVel() const { return _angularVelocity; }
  void setAngularVel(const GmVec& velocity) { _angularVelocity = velocity; }
  float getMass() const;
  void setMass(float mass);

  // Whether a shape of this type and size, and this mass, can reach the back-end: ODE ends the
  // process on a mass that is not positive and on a zero or negative shape size.
  static bool isValidMass(double mass);
  static bool isValidShapeSize(const std::string& type, const GmVec& size);

  // The simulation the body is registered with, which sets it on registration and clears it on
  // removal; the forwarders above reach it, and do nothing while it is null.
  AvPhysicsSim* getSimulation() const { return _simulation; }
  void setSimulation(AvPhysicsSim* simulation) { _simulation = simulation; }

 private:
  void writeGeometryAttributes();

  AvPhysicsSim* _simulation = nullptr;
  AvGeomObject* _geometry = nullptr;
  float _density = 0.01f;
  GmVec _externalForce;
  GmVec _externalTorque;
  GmVec _linearVelocity;
  GmVec _angularVelocity;
  // Set while the shape and the geom attributes agree; clear while either is being written, so
  // the writes do not rebuild the shape again.
  bool _geometryReady = false;
  // The last values the back-end accepted, restored when a refused value is written.
  double _acceptedMass = 1.0;
  GmVec _acceptedSize = GmVec(1.0f, 1.0f, 1.0f);
};
