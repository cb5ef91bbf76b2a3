#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "scene/av_pawn_physics.h"
#include "scene/av_service.h"

class AvPhysicsCharacter;
class AvPhysicsJoint;
class AvPhysicsObj;
class AvPhysicsSim;
class AvScene;
class AvSkeleton;
class AvmJointObj;
class GmVec;

// The scene service "physics": owns the simulation, the pawns' bodies and the physics
// characters, advances the simulation in fixed steps towards the scene time within a wall-clock
// budget per frame, and keeps each pawn and its body, and each character's joints and their
// bodies, in step one way or the other. A pawn's body goes with the pawn (onPawnDelete), a
// physics character with its character (onCharacterDelete), and both with the service.
class AVATERA_API AvPhysicsManager : public AvService, public AvPawnPhysics {
 public:
  AvPhysicsManager();
  ~AvPhysicsManager() override;

  static void installInScene(AvScene& scene);
  static void uninstallFromScene(AvScene& scene);

  AvPhysicsSim* getPhysicsEngine() const { return _simulation.get(); }
  double getPhysicsTime() const { return _physicsTime; }

  bool isEnable() override;
  // Switching on starts from the scene's time: a pause leaves no backlog of steps.
  void setEnable(bool enable) override;
  void update(double time) override;
  void onPawnDelete(AvPawn* pawn) override;
  void onCharacterDelete(AvCharacter* character) override;

  AvObject* getPhysicsPawn(const std::string& name);
  // The force stays applied at every step until it is set again.
  void applyForceToPawn(const std::string& pawnName, const GmVec& force);
  AvObject* createPhysicsPawnObject(const std::string& pawnName, const std::string& type,
                                    const GmVec& size);
  // The character's physics character, made on first call from its skeleton's joints that have
  // children; null without such a character.
  AvObject* createPhysicsCharacterObject(const std::string& characterName);
  AvObject* getPhysicsCharacter(const std::string& characterName);
  AvPhysicsJoint* getPhysicsJoint(const std::string& characterName, const std::string& jointName);
  AvObject* getJointObj(const std::string& characterName, const std::string& jointName);
  void applyForceToCharacter(const std::string& characterName, const std::string& jointName,
                             const GmVec& force);

  // The joints given bodies: breadth first below the root, joints with children only, and
  // nothing below the wrists, ankles, forefeet and spine5.
  static std::vector<std::string> selectPhysicsJoints(AvSkeleton* skeleton);

  // AvPawnPhysics
  AvPhysicsObj* getPhysicsObject(const std::string& pawnName) override;
  void createPhysicsPawn(const std::string& pawnName, const std::string& shape,
                         const GmVec& shapeScale) override;
  void createPhysicsCharacter(const std::string& characterName) override;
  void enablePhysicsSim(AvPhysicsObj* object, bool enable) override;
  void updatePhysicsObject(AvPhysicsObj* object, const AvTransform& transform) override;
  void enableCollisionSim(AvPhysicsObj* object, bool enable) override;
  AvTransform getGlobalTransform(AvPhysicsObj* object) override;
  // Gravity always pulls down: the sign given is dropped.
  void setGravity(float gravity) override;

 private:
  void updatePhysicsPawn(const std::string& name);
  void updatePhysicsCharacter(const std::string& name);
  void removePawnBody(const std::string& name);

  std::unique_ptr<AvPhysicsSim> _simulation;
  std::map<std::string, std::unique_ptr<AvPhysicsObj>> _pawnBodies;
  std::map<std::string, std::unique_ptr<AvPhysicsCharacter>> _characters;
  // The joint bodies of the character being updated, kept so a frame allocates nothing.
  std::vector<AvmJointObj*> _bodyScratch;
  double _physicsTime = 0.0;
};
