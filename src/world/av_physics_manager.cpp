/*
 * Steps a rigid-body simulation up to the scene's clock and then copies poses between scene and
 * bodies. The maps here own the bodies while the simulation holds plain pointers, so a body is
 * unregistered before it is freed. After stepping, a simulated body's pose is read back; otherwise
 * the scene's pose is written to the body. Names link the two sides: a body or physics character
 * carries the name of its pawn or character and is looked up by it in the simulation.
 */
#include "world/av_physics_manager.h"

#include <algorithm>

#include "gm/av_transform.h"
#include "gm/kcom_log.h"
#include "gm/kcom_timer.h"
#include "scene/av_character.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "skeleton/av_joint.h"
#include "skeleton/av_skeleton.h"
#include "world/av_geom_object.h"
#include "world/av_physics_character.h"
#include "world/av_physics_obj.h"
#include "world/ode_physics_sim.h"

AvPhysicsManager::AvPhysicsManager() : _simulation(std::make_unique<ODEPhysicsSim>()) {
  setName("physics");
}

AvPhysicsManager::~AvPhysicsManager() {
  // The bodies leave the simulation before they are freed, so it keeps no pointer to them.
  for (auto& entry : _pawnBodies) _simulation->removePhysicsObj(entry.second.get());
  _pawnBodies.clear();
  _characters.clear();
}

void AvPhysicsManager::installInScene(AvScene& scene) {
  auto* manager = new AvPhysicsManager;
  scene.setPhysicsManager(manager, manager);
  scene.setPawnPhysics(manager);
}

void AvPhysicsManager::uninstallFromScene(AvScene& scene) {
  AvPhysicsManager* manager = scene.getPhysicsManager();
  // Something else may have been installed as the pawns' physics since (a test's fake).
  if (scene.getPawnPhysics() == manager) scene.setPawnPhysics(nullptr);
  delete manager;
}

bool AvPhysicsManager::isEnable() { return _simulation->isEnable(); }

void AvPhysicsManager::setEnable(bool enable) {
  if (enable) {
    AvScene* scene = AvScene::peekScene();
    AvSimulationManager* clock = scene ? scene->getSimulationManager() : nullptr;
    // Set before the flags go on. Without a scene or a clock the old value stands, and the next
    // update steps on from there until its budget is spent or it reaches the scene time.
    if (clock) _physicsTime = clock->getTime();
  }
  AvService::setEnable(enable);
  // isEnable answers from the simulation, so the service's own flag and this one are set together.
  _simulation->setEnable(enable);
}

void AvPhysicsManager::update(double time) {
  if (isEnable()) {
    const float step = _simulation->getStepLength();
    const float budget = float(_simulation->getDoubleAttribute("MaxSimTime"));
    float elapsed = 0.0f;
    kcom::Timer stopwatch;
    // The budget is tested before a step, not during it, so one slow step can exceed it, and a
    // positive budget lets at least one due step run. With a step of 0.005 and a scene 0.016
    // ahead, four steps run if the budget lasts: the fourth begins at 0.015, still short of the
    // target.
    while (time > _physicsTime && elapsed < budget) {
      const double before = stopwatch.GetTime();
      _simulation->updateSimulation(step);
      _physicsTime += step;
      elapsed += float(stopwatch.GetTime() - before);
    }
  }
  // Time that did not fit in the budget is dropped: the simulation runs slower than real time
  // rather than falling further behind at every frame.
  _physicsTime = time;
  // The copying below also runs while the simulation is off, which keeps the bodies on their pawns
  // and joints.
  AvScene* scene = AvScene::peekScene();
  if (!scene) return;
  for (const std::string& name : scene->getCharacterNames()) updatePhysicsCharacter(name);
  for (const std::string& name : scene->getPawnNames()) updatePhysicsPawn(name);
}

// Picks the source of a body's pose: target pawn, stored reference, skeleton or simulation. The
// first three yield a matrix and share the placement at the end of the loop; the last reads the
// simulated pose and skips it.
void AvPhysicsManager::updatePhysicsCharacter(const std::string& name) {
  AvPhysicsCharacter* character = _simulation->getPhysicsCharacter(name);
  if (!character) return;
  AvScene* scene = AvScene::getScene();
  const bool enabled = _simulation->isEnable() && character->getBoolAttribute("enable");
  const bool kinematicRoot = character->getBoolAttribute("kinematicRoot");
  AvCharacter* sceneCharacter = scene->getCharacter(character->getPhysicsCharacterName());
  // The joint matrices read in the loop depend on this pass, so it comes first.
  if (SkSkeleton* skeleton = sceneCharacter ? sceneCharacter->getSkeleton() : nullptr)
    skeleton->update_global_matrices();
  // A copy: placing a body may reach scripts that change the character.
  _bodyScratch.clear();
  for (auto& entry : character->getJointObjMap()) _bodyScratch.push_back(entry.second);
  for (AvmJointObj* body : _bodyScratch) {
    AvPhysicsJoint* joint = body->getPhyJoint();
    AvJoint* j = body->getAvJoint();
    if (!joint || !j) continue;
    const bool rootKinematic = kinematicRoot && (j->getName() == "base" || j->getName() == "JtPelvis");
    const bool constrained = body->getBoolAttribute("constraint");
    // Named once: the name is too long for the short-string buffer, and a frame allocates nothing.
    static const std::string kConstraintTarget = "constraintTarget";
    // The attribute starts as "none", which finds no pawn unless one has that name, so a
    // constrained body without a target falls to the second branch and is held at its reference.
    AvPawn* target = scene->getPawn(body->getStringAttribute(kConstraintTarget));
    GmMat placed;
    if (enabled && constrained && target) {
      // Follows the target pawn.
      placed = target->get_world_offset();
    } else if (enabled && constrained) {
      // Held at the animated pose the physics controller left as the reference.
      GmMat center;
      center.translation(j->getLocalCenter());
      // The body sits at the joint's local centre, not at the joint: for an unrotated joint at (0,
      // 1, 0) with centre (0, 0.2, 0) it lands at (0, 1.2, 0).
      placed = center * body->getRefTransform().gmat();
    } else if (!enabled || rootKinematic) {
      // Follows the skeleton kinematically.
      GmMat center;
      center.translation(j->getLocalCenter());
      placed = center * j->gmat();
    } else {
      // Switched on at each frame because an earlier one may have placed this body kinematically
      // and left it off.
      body->enablePhysicsSim(true);
      body->updateAvmObj();
      continue;
    }
    body->enablePhysicsSim(false);
    // Order matters: the old pose is saved as the reference before the new one replaces it, and
    // placed has been worked out by now because the constrained branch reads that same reference.
    body->setRefTransform(body->getGlobalTransform());
    body->AvPhysicsObjInterface::setGlobalTransform(placed);
    body->setAngularVel(joint->getRefAngularVel());
    body->updatePhySim();
  }
}

void AvPhysicsManager::updatePhysicsPawn(const std::string& name) {
  AvPhysicsObj* body = _simulation->getPhysicsPawn(name);
  AvPawn* pawn = body ? AvScene::getScene()->getPawn(name) : nullptr;
  if (!pawn) return;
  // Both switches must be on for the simulation to move the pawn. The return keeps the pose just
  // read from being written straight back to the body.
  if (_simulation->isEnable() && pawn->getBoolAttribute("enablePhysics")) {
    body->updateAvmObj();
    pawn->setWorldOffset(body->getGlobalTransform().gmat());
    return;
  }
  // The body follows the pawn kinematically.
  body->setRefTransform(body->getGlobalTransform());
  AvTransform placed;
  placed.gmat(pawn->get_world_offset());
  body->setGlobalTransform(placed);
  body->updatePhySim();
}

void AvPhysicsManager::onPawnDelete(AvPawn* pawn) {
  if (pawn) removePawnBody(pawn->getName());
}

void AvPhysicsManager::onCharacterDelete(AvCharacter* character) {
  if (!character) return;
  // The physics character points into the skeleton about to be freed.
  auto it = _characters.find(character->getName());
  if (it == _characters.end()) return;
  _simulation->removePhysicsCharacter(it->second.get());
  _characters.erase(it);
}

void AvPhysicsManager::removePawnBody(const std::string& name) {
  auto it = _pawnBodies.find(name);
  if (it == _pawnBodies.end()) return;
  _simulation->removePhysicsObj(it->second.get());
  _pawnBodies.erase(it);
}

AvObject* AvPhysicsManager::getPhysicsPawn(const std::string& name) {
  return _simulation->getPhysicsPawn(name);
}

void AvPhysicsManager::applyForceToPawn(const std::string& pawnName, const GmVec& force) {
  AvPhysicsObj* body = _simulation->getPhysicsPawn(pawnName);
  if (!body) return;
  LOG("Find phyobj, name = %s", pawnName.c_str());
  body->setExternalForce(force);
}

AvObject* AvPhysicsManager::createPhysicsPawnObject(const std::string& pawnName,
                                                    const std::string& type,
                                                    const GmVec& size) {
  AvScene* scene = AvScene::peekScene();
  AvPawn* pawn = scene ? scene->getPawn(pawnName) : nullptr;
  if (!pawn) return nullptr;
  // The body replaced is freed with its shape: nothing else holds it.
  removePawnBody(pawnName);
  std::string shapeType = type;
  GmVec shapeSize = size;
  // A box of (1, 0, 1) fails here and becomes a sphere of size 1, while a capsule of (0, 0.5, 0)
  // passes. Types the check does not know pass too.
  if (!AvPhysicsObj::isValidShapeSize(type, size)) {
    LOG("ERROR: Pawn '%s' cannot have a %s of size (%g, %g, %g): sizes must be positive; it "
        "gets a unit sphere.",
        pawnName.c_str(), type.c_str(), size.x, size.y, size.z);
    shapeType = "sphere";
    shapeSize = GmVec(1.0f, 1.0f, 1.0f);
  }
  auto body = std::make_unique<AvPhysicsObj>();
  body->setName(pawnName);
  body->setGeometry(createGeomObject(shapeType, shapeSize, GmVec(), GmVec()));
  // The body starts where the pawn stands, not at the origin.
  AvTransform placed;
  placed.gmat(pawn->get_world_offset());
  body->setGlobalTransform(placed);
  AvPhysicsObj* raw = body.get();
  // The map takes ownership; raw stays valid because moving a unique_ptr does not move the object
  // it points to.
  _pawnBodies[pawnName] = std::move(body);
  _simulation->addPhysicsObj(raw);
  _simulation->updatePhyObjGeometry(raw, nullptr);
  return raw;
}

AvPhysicsObj* AvPhysicsManager::getPhysicsObject(const std::string& pawnName) {
  return _simulation->getPhysicsPawn(pawnName);
}

void AvPhysicsManager::createPhysicsPawn(const std::string& pawnName, const std::string& shape,
                                         const GmVec& shapeScale) {
  createPhysicsPawnObject(pawnName, shape, shapeScale);
}

void AvPhysicsManager::createPhysicsCharacter(const std::string& characterName) {
  createPhysicsCharacterObject(characterName);
}

std::vector<std::string> AvPhysicsManager::selectPhysicsJoints(AvSkeleton* skeleton) {
  std::vector<std::string> selection;
  SkJoint* root = skeleton ? skeleton->root() : nullptr;
  if (!root || root->num_children() == 0) return selection;
  static const char* const kStops[] = {"r_wrist", "l_wrist", "spine5", "l_forefoot",
                                       "r_forefoot", "l_ankle", "r_ankle"};
  const std::vector<SkJoint*>& known = skeleton->joints();
  // The walk starts at the root's first child, so the root itself and its other children get no
  // body.
  std::vector<SkJoint*> queue{root->child(0)};
  // Indexed because push_back may reallocate the queue during the walk. A joint is queued while
  // its parent is being handled, so parents precede their children in the result.
  for (size_t next = 0; next < queue.size(); ++next) {
    SkJoint* joint = queue[next];
    if (joint->num_children() == 0) continue;
    selection.push_back(joint->name());
    bool stop = false;
    for (const char* name : kStops) stop = stop || joint->name() == name;
    // A stop joint is selected itself but its children are not queued: l_wrist with fingers below
    // it gets a body, the fingers get none.
    if (stop) continue;
    for (SkJoint* child : joint->children()) {
      if (std::find(known.begin(), known.end(), child) != known.end()) queue.push_back(child);
    }
  }
  return selection;
}

AvObject* AvPhysicsManager::createPhysicsCharacterObject(const std::string& characterName) {
  AvScene* scene = AvScene::peekScene();
  AvCharacter* character = scene ? scene->getCharacter(characterName) : nullptr;
  if (!character) return nullptr;
  // A second call hands back the first result; building again would free the registered character
  // through the map assignment below.
  if (AvPhysicsCharacter* existing = _simulation->getPhysicsCharacter(characterName))
    return existing;
  auto physics = std::make_unique<AvPhysicsCharacter>();
  physics->setName(characterName);
  physics->initPhysicsCharacter(characterName, selectPhysicsJoints(character->getSkeleton()), true);
  AvPhysicsCharacter* raw = physics.get();
  _characters[characterName] = std::move(physics);
  _simulation->addPhysicsCharacter(raw);
  return raw;
}

AvObject* AvPhysicsManager::getPhysicsCharacter(const std::string& characterName) {
  return _simulation->getPhysicsCharacter(characterName);
}

AvPhysicsJoint* AvPhysicsManager::getPhysicsJoint(const std::string& characterName,
                                                  const std::string& jointName) {
  AvPhysicsCharacter* character = _simulation->getPhysicsCharacter(characterName);
  return character ? character->getPhyJoint(jointName) : nullptr;
}

AvObject* AvPhysicsManager::getJointObj(const std::string& characterName,
                                        const std::string& jointName) {
  AvPhysicsCharacter* character = _simulation->getPhysicsCharacter(characterName);
  return character ? character->getJointObj(jointName) : nullptr;
}

void AvPhysicsManager::applyForceToCharacter(const std::string& characterName,
                                             const std::string& jointName, const GmVec& force) {
  AvPhysicsCharacter* character = _simulation->getPhysicsCharacter(characterName);
  AvmJointObj* body = character ? character->getJointObj(jointName) : nullptr;
  if (body) body->setExternalForce(force);
}

void AvPhysicsManager::enablePhysicsSim(AvPhysicsObj* object, bool enable) {
  _simulation->enablePhysicsSim(object, enable);
}

void AvPhysicsManager::updatePhysicsObject(AvPhysicsObj* object, const AvTransform& transform) {
  if (!object) return;
  object->setGlobalTransform(transform);
  // The new pose is stored first, because this call sends the back-end what the object holds.
  _simulation->updatePhySim(object);
}

void AvPhysicsManager::enableCollisionSim(AvPhysicsObj* object, bool enable) {
  _simulation->enableCollisionSim(object, enable);
}

AvTransform AvPhysicsManager::getGlobalTransform(AvPhysicsObj* object) {
  return object ? object->getGlobalTransform() : AvTransform();
}

void AvPhysicsManager::setGravity(float gravity) { _simulation->setGravity(gravity); }
