#include "world/av_physics_sim.h"

#include <cmath>

#include "gm/bool_attribute.h"
#include "gm/double_attribute.h"
#include "gm/kcom_log.h"
#include "scene/av_scene.h"
#include "world/av_physics_manager.h"
#include "world/av_physics_obj.h"

namespace {

constexpr double kDefaultStep = 0.0003;

}  // namespace

AvPhysicsSim::AvPhysicsSim() : _stepLength(float(kDefaultStep)) {
  createDoubleAttribute("dT", kDefaultStep, true, "Basic", 20, false, false, false, "?");
  createDoubleAttribute("gravity", 980.0, true, "Basic", 20, false, false, false, "?");
  createDoubleAttribute("Ks", 230000.0, true, "Basic", 20, false, false, false, "?");
  createDoubleAttribute("Kd", 2000.0, true, "Basic", 20, false, false, false, "?");
  createDoubleAttribute("MaxSimTime", 0.01, true, "Basic", 20, false, false, false, "?");
  createBoolAttribute("enable", false, true, "Basic", 20, false, false, false, "?");
}

void AvPhysicsSim::notify(AvSubject* subject) {
  auto* attribute = dynamic_cast<AvAttribute*>(subject);
  if (!attribute) return;
  const std::string& name = attribute->getName();
  if (name == "dT") {
    const double step = getDoubleAttribute("dT");
    // ODE ends the process on a step that is not positive.
    if (std::isfinite(step) && float(step) > 0.0f) {
      _stepLength = float(step);
      return;
    }
    LOG("ERROR: The physics step dT must be positive, not %g; keeping %g.", step,
        double(_stepLength));
    if (auto* value = dynamic_cast<DoubleAttribute*>(attribute)) value->setValueFast(_stepLength);
    return;
  }
  if (name == "enable") {
    // Bodies start, or stop, with their reference velocities.
    for (AvPhysicsObj* object : _objects) {
      object->setLinearVel(object->getVec3Attribute("refLinearVelocity"));
      object->setAngularVel(object->getVec3Attribute("refAngularVelocity"));
      updatePhySim(object);
    }
  }
}

void AvPhysicsSim::addPhysicsObj(AvPhysicsObj* object) {
  if (!object || !_objects.insert(object).second) return;
  object->setSimulation(this);
  _pawnObjects[object->getName()] = object;
}

void AvPhysicsSim::removePhysicsObj(AvPhysicsObj* object) {
  if (!object || !_objects.erase(object)) return;
  auto it = _pawnObjects.find(object->getName());
  if (it != _pawnObjects.end() && it->second == object) _pawnObjects.erase(it);
  if (object->getSimulation() == this) object->setSimulation(nullptr);
}

AvPhysicsObj* AvPhysicsSim::createPhysicsObj() { return new AvPhysicsObj; }

AvPhysicsObj* AvPhysicsSim::getPhysicsPawn(const std::string& name) const {
  auto it = _pawnObjects.find(name);
  return it == _pawnObjects.end() ? nullptr : it->second;
}

void AvPhysicsSim::updateSimulation(float step) {
  if (isEnable()) stepSimulation(step);
}

bool AvPhysicsSim::isEnable() const {
  auto* attribute = dynamic_cast<BoolAttribute*>(getAttribute("enable"));
  return attribute && attribute->getValue();
}

void AvPhysicsSim::setEnable(bool enable) { setBoolAttribute("enable", enable); }

void AvPhysicsSim::setGravity(float gravity) { setDoubleAttribute("gravity", gravity); }

AvPhysicsSim* AvPhysicsSim::getPhysicsEngine() {
  AvScene* scene = AvScene::peekScene();
  AvPhysicsManager* manager = scene ? scene->getPhysicsManager() : nullptr;
  return manager ? manager->getPhysicsEngine() : nullptr;
}
