#include "world/av_physics_manager.h"

#include "gm/av_transform.h"
#include "gm/kcom_log.h"
#include "gm/kcom_timer.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "world/av_geom_object.h"
#include "world/av_physics_obj.h"
#include "world/ode_physics_sim.h"

AvPhysicsManager::AvPhysicsManager() : _simulation(std::make_unique<ODEPhysicsSim>()) {
  setName("physics");
}

AvPhysicsManager::~AvPhysicsManager() {
  // The bodies leave the simulation before they are freed, so it keeps no pointer to them.
  for (auto& entry : _pawnBodies) _simulation->removePhysicsObj(entry.second.get());
  _pawnBodies.clear();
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
    if (clock) _physicsTime = clock->getTime();
  }
  AvService::setEnable(enable);
  _simulation->setEnable(enable);
}

void AvPhysicsManager::update(double time) {
  if (isEnable()) {
    const float step = _simulation->getStepLength();
    const float budget = float(_simulation->getDoubleAttribute("MaxSimTime"));
    float elapsed = 0.0f;
    kcom::Timer stopwatch;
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
  AvScene* scene = AvScene::peekScene();
  if (!scene) return;
  for (const std::string& name : scene->getPawnNames()) updatePhysicsPawn(name);
}

void AvPhysicsManager::updatePhysicsPawn(const std::string& name) {
  AvPhysicsObj* body = _simulation->getPhysicsPawn(name);
  AvPawn* pawn = body ? AvScene::getScene()->getPawn(name) : nullptr;
  if (!pawn) return;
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
  LOG("WARNING: Character '%s' gets no physics body: jointed physics characters are not "
      "simulated yet.",
      characterName.c_str());
}

void AvPhysicsManager::enablePhysicsSim(AvPhysicsObj* object, bool enable) {
  _simulation->enablePhysicsSim(object, enable);
}

void AvPhysicsManager::updatePhysicsObject(AvPhysicsObj* object, const AvTransform& transform) {
  if (!object) return;
  object->setGlobalTransform(transform);
  _simulation->updatePhySim(object);
}

void AvPhysicsManager::enableCollisionSim(AvPhysicsObj* object, bool enable) {
  _simulation->enableCollisionSim(object, enable);
}

AvTransform AvPhysicsManager::getGlobalTransform(AvPhysicsObj* object) {
  return object ? object->getGlobalTransform() : AvTransform();
}

void AvPhysicsManager::setGravity(float gravity) { _simulation->setGravity(gravity); }
