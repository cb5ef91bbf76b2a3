/*
 * Keeps the registry of simulated bodies, pawns and physics characters, and turns changed settings
 * into action, while a derived class does the actual stepping. Attribute changes arrive in notify,
 * which refreshes the joints' motors, accepts or refuses a new step length, or restarts the bodies
 * from their reference velocities. Each updateSimulation on an enabled simulation first has the
 * characters compute PD torques from the current gains, then calls stepSimulation, so the torques
 * are ready for that step.
 */
#include "world/av_physics_sim.h"

#include <cmath>

#include "gm/bool_attribute.h"
#include "gm/double_attribute.h"
#include "gm/kcom_log.h"
#include "scene/av_scene.h"
#include "world/av_physics_manager.h"
#include "world/av_physics_character.h"
#include "world/av_physics_obj.h"

namespace {

constexpr double kDefaultStep = 0.0003;

}  // namespace

// The cached step and dT start from the same constant, so getStepLength is valid before any
// notification arrives.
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
  if (name == "Ks" || name == "Kd") {
    updateAllPhysicsJoints();
    return;
  }
  if (name == "dT") {
    // The test is made on the float that will be stored: 1e-50 is positive as a double but becomes
    // 0.0f, and so is refused.
    const double step = getDoubleAttribute("dT");
    // ODE ends the process on a step that is not positive.
    if (std::isfinite(step) && float(step) > 0.0f) {
      // Stored before the refresh, because the joints' motors depend on the step as well as on Ks
      // and Kd.
      _stepLength = float(step);
      updateAllPhysicsJoints();
      return;
    }
    LOG("ERROR: The physics step dT must be positive, not %g; keeping %g.", step,
        double(_stepLength));
    // Puts the last accepted step back into the attribute, so that dT and _stepLength agree again.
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

// A null or already registered object changes nothing. Joint bodies stay out of the pawn map, so
// getPhysicsPawn cannot return one; a second pawn with the same name takes over the map entry,
// though both remain in _objects.
void AvPhysicsSim::addPhysicsObj(AvPhysicsObj* object) {
  if (!object || !_objects.insert(object).second) return;
  object->setSimulation(this);
  if (!dynamic_cast<AvmJointObj*>(object)) _pawnObjects[object->getName()] = object;
}

void AvPhysicsSim::removePhysicsObj(AvPhysicsObj* object) {
  if (!object || !_objects.erase(object)) return;
  auto it = _pawnObjects.find(object->getName());
  // A later pawn may have taken this name, so the entry goes only if it still points to this
  // object.
  if (it != _pawnObjects.end() && it->second == object) _pawnObjects.erase(it);
  if (object->getSimulation() == this) object->setSimulation(nullptr);
}

// Compares names, not pointers: a different character with a registered name also gives true.
bool AvPhysicsSim::hasPhysicsCharacter(AvPhysicsCharacter* character) const {
  return character && _characters.count(character->getPhysicsCharacterName()) != 0;
}

void AvPhysicsSim::addPhysicsCharacter(AvPhysicsCharacter* character) {
  if (!character || hasPhysicsCharacter(character)) return;
  _characters[character->getPhysicsCharacterName()] = character;
  character->setSimulation(this);
}

void AvPhysicsSim::removePhysicsCharacter(AvPhysicsCharacter* character) {
  if (!character) return;
  auto it = _characters.find(character->getPhysicsCharacterName());
  if (it != _characters.end() && it->second == character) _characters.erase(it);
  // Joints and bodies are dropped even when the name belongs to another character. Bodies go
  // through the virtual removePhysicsObj, so a back-end's override runs for them too.
  for (AvPhysicsJoint* joint : character->getPhyJointList()) _joints.erase(joint);
  for (AvmJointObj* body : character->getJointObjList()) removePhysicsObj(body);
  if (character->getSimulation() == this) character->setSimulation(nullptr);
}

AvPhysicsCharacter* AvPhysicsSim::getPhysicsCharacter(const std::string& name) const {
  auto it = _characters.find(name);
  return it == _characters.end() ? nullptr : it->second;
}

void AvPhysicsSim::updateAllPhysicsJoints() {
  for (auto& entry : _characters) {
    for (AvPhysicsJoint* joint : entry.second->getPhyJointList()) updatePhysicsJoint(joint);
  }
}

AvPhysicsObj* AvPhysicsSim::createPhysicsObj() { return new AvPhysicsObj; }

AvPhysicsObj* AvPhysicsSim::getPhysicsPawn(const std::string& name) const {
  auto it = _pawnObjects.find(name);
  return it == _pawnObjects.end() ? nullptr : it->second;
}

void AvPhysicsSim::updateSimulation(float step) {
  if (!isEnable()) return;
  // Read at every step, so changed gains count from the next one.
  const double ks = getDoubleAttribute("Ks");
  const double kd = getDoubleAttribute("Kd");
  for (auto& entry : _characters) entry.second->updatePDTorque(ks, kd);
  stepSimulation(step);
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
