#pragma once

#include <map>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/av_object.h"
#include "gm/gm_mat.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "world/av_physics_obj.h"

class AvGeomObject;
class AvJoint;
class AvPhysicsCharacter;
class AvmJointObj;

// One collision of a physics character: where, what it hit and what hit it. `collidee` is null
// when the other shape has no enabled body.
struct AVATERA_API CollisionRecord {
  GmVec collisionPoint;
  GmVec momentum;
  AvPhysicsObj* collider = nullptr;
  AvPhysicsObj* collidee = nullptr;
};

// Links the body of a skeleton joint to the body of its skeleton parent and holds what the PD
// control drives it towards. Owned by its physics character; the skeleton joint belongs to the
// scene character, which deletes the physics character before its skeleton goes.
class AVATERA_API AvPhysicsJoint : public AvObject {
 public:
  explicit AvPhysicsJoint(AvJoint* joint);

  // Any change (KScale, type, an axis) refreshes the back-end's motor.
  void notify(AvSubject* subject) override;

  AvJoint* getAvJoint() const { return _joint; }
  AvmJointObj* getParentObj() const { return _parent; }
  void setParentObj(AvmJointObj* body) { _parent = body; }
  AvmJointObj* getChildObj() const { return _child; }
  void setChildObj(AvmJointObj* body) { _child = body; }

  const GmQuat& getRefQuat() const { return _refQuat; }
  void setRefQuat(const GmQuat& q) { _refQuat = q; }
  const GmVec& getRefAngularVel() const { return _refAngularVelocity; }
  void setRefAngularVel(const GmVec& w) { _refAngularVelocity = w; }
  // The PD torque in world axes: the back-end adds it to the parent body and subtracts it from
  // the child body.
  const GmVec& getJointTorque() const { return _torque; }
  void setJointTorque(const GmVec& torque) { _torque = torque; }

  // The mass the joint carries: its body's and, recursively, that of the physics joints below.
  float getTotalSupportMass() const { return _supportMass; }
  void updateTotalSupportMass();

 private:
  AvJoint* _joint;
  AvmJointObj* _parent = nullptr;
  AvmJointObj* _child = nullptr;
  GmQuat _refQuat;
  GmVec _refAngularVelocity;
  GmVec _torque;
  float _supportMass = 0.0f;
};

// The body of one joint of a physics character, owned by the character.
class AVATERA_API AvmJointObj : public AvPhysicsObj {
 public:
  explicit AvmJointObj(AvPhysicsCharacter* character) : _character(character) {}

  // Records the first contact with anything but the character itself until it is consumed.
  void handleCollision(const GmVec& point, AvPhysicsObj* other) override;
  // Places the body at its joint's local centre and gives the joint its axes and default limits.
  virtual void initJoint(AvPhysicsJoint* joint);

  AvPhysicsCharacter* getPhysicsCharacter() const { return _character; }
  AvPhysicsJoint* getPhyJoint() const { return _joint; }
  AvJoint* getAvJoint() const;
  AvmJointObj* getParentObj() const;
  int getNumChildJoints() const;
  // The character's physics joint named like the i-th skeleton child, or null.
  AvPhysicsJoint* getChildJoint(int index) const;
  // The body's rotation and position relative to its parent body (or parent joint), brought up
  // to date from the back-end first.
  GmMat getRelativeOrientation();

 private:
  AvPhysicsCharacter* _character;
  AvPhysicsJoint* _joint = nullptr;
};

// The rigid-body model of a scene character: a body and a physics joint per selected skeleton
// joint, owned here; the simulation only registers them. A character deleted while registered
// leaves its simulation first.
class AVATERA_API AvPhysicsCharacter : public AvPhysicsObjInterface, public AvObject {
 public:
  using JointObjMap = std::map<std::string, AvmJointObj*>;
  using PhysicsJointMap = std::map<std::string, AvPhysicsJoint*>;

  AvPhysicsCharacter();
  ~AvPhysicsCharacter() override;

  void notify(AvSubject* subject) override;
  void enablePhysicsSim(bool enable) override;
  void enableCollisionSim(bool enable) override;

  // Bodies and physics joints for the named joints of the scene character; bodies are shaped
  // from the character's height when buildGeometry is set.
  virtual void initPhysicsCharacter(const std::string& characterName,
                                    const std::vector<std::string>& jointNames, bool buildGeometry);

  std::string getPhysicsCharacterName() const { return _characterName; }
  float getHeight() const { return _height; }
  AvmJointObj* getJointObj(const std::string& name) const;
  AvPhysicsJoint* getPhyJoint(const std::string& name) const;
  std::vector<AvmJointObj*> getJointObjList() const;
  std::vector<AvPhysicsJoint*> getPhyJointList() const;
  const JointObjMap& getJointObjMap() const { return _bodies; }
  AvPhysicsJoint* getRootJoint() const { return _root; }
  std::vector<CollisionRecord>& getCollisionRecords() { return _collisions; }

  // The PD torque of every physics joint towards its reference rotation, before a step.
  void updatePDTorque(double Ks, double Kd);

  // The simulation the character is registered with; set and cleared by the simulation.
  AvPhysicsSim* getSimulation() const { return _simulation; }
  void setSimulation(AvPhysicsSim* simulation) { _simulation = simulation; }

 private:
  void removeAllJointObjs();

  JointObjMap _bodies;
  PhysicsJointMap _joints;
  AvPhysicsJoint* _root = nullptr;
  std::string _characterName;
  float _height = 0.0f;
  std::vector<CollisionRecord> _collisions;
  AvPhysicsSim* _simulation = nullptr;
};

// The collision shape of a joint's body, sized from the character's height: a box round a joint
// with several children, a capsule along the bone of one child, none for a leaf. A negative
// radius asks for the default one.
AVATERA_API AvGeomObject* createJointGeometry(AvJoint* joint, float height, float radius);

// The torque that turns rotation q towards qRef, damped by the velocity w against the target
// velocity, in the frame of q's parent.
AVATERA_API GmVec computePDTorque(const GmQuat& qRef, const GmVec& targetVelocity, const GmQuat& q,
                                  const GmVec& w, float ks, float kd);

// The default limits (upper, lower) of a joint by its name, in radians per axis.
AVATERA_API void defaultJointLimits(const std::string& jointName, GmVec& upper, GmVec& lower);
