/*
 * Keeps a rigid body's editable attributes, its collision shape and the back-end's copy in
 * agreement. Writing an attribute reaches notify, which either passes on velocities and the
 * enabled state or has changeGeometry rebuild the shape; refused values are rolled back to the
 * last accepted ones. _geometryReady breaks the loop this could form, since storing a shape writes
 * the same attributes that trigger a rebuild. Calls towards the simulation do nothing until the
 * body is registered with one.
 */
#include "world/av_physics_obj.h"

#include <cmath>

#include "gm/bool_attribute.h"
#include "gm/double_attribute.h"
#include "gm/kcom_log.h"
#include "gm/string_attribute.h"
#include "gm/vec3_attribute.h"
#include "world/av_geom_object.h"
#include "world/av_physics_sim.h"

void AvPhysicsObjInterface::setGlobalTransform(const GmMat& m) {
  AvTransform transform;
  transform.gmat(m);
  setGlobalTransform(transform);
}

void AvPhysicsObjInterface::setRefTransform(const GmMat& m) { _refTransform.gmat(m); }

AvPhysicsObj::AvPhysicsObj() {
  createBoolAttribute("enable", false, true, "Basic", 20, false, false, false, "?");
  createBoolAttribute("constraint", false, true, "Basic", 20, false, false, false, "?");
  createDoubleAttribute("mass", 1.0, true, "Basic", 20, false, false, false, "?");
  createVec3Attribute("refLinearVelocity", 0, 0, 0, true, "Physics", 20, false, false, false,
                      "?");
  createVec3Attribute("refAngularVelocity", 0, 0, 0, true, "Physics", 20, false, false, false,
                      "?");
  createStringAttribute("constraintTarget", "none", true, "Basic", 80, false, false, false, "?");
  StringAttribute* type = createStringAttribute("geomType", "box", true, "Geom", 80, false, false,
                                                false, "the geometry type");
  if (type) type->setValidValues({"null", "sphere", "box", "capsule"});
  createVec3Attribute("geomSize", 1, 1, 1, true, "Geom", 20, false, false, false, "?");
}

AvPhysicsObj::~AvPhysicsObj() {
  // A body freed while registered leaves its simulation first, which would otherwise step it.
  if (_simulation) _simulation->removePhysicsObj(this);
  // The shape is freed after the removal, so the simulation does not meet a deleted shape while it
  // lets go of the body.
  delete _geometry;
}

bool AvPhysicsObj::isValidMass(double mass) { return std::isfinite(mass) && mass > 0.0; }

bool AvPhysicsObj::isValidShapeSize(const std::string& type, const GmVec& size) {
  auto positive = [](float v) { return std::isfinite(v) && v > 0.0f; };
  // Checks just the components the type uses: (0.5, 0, 0) is fine for a sphere and refused for a
  // box. Types not named here, "null" among them, pass whatever their size.
  if (type == "sphere") return positive(size.x);
  if (type == "box") return positive(size.x) && positive(size.y) && positive(size.z);
  // A capsule of half length 0 is lengthened by the back-end; a negative one is refused.
  if (type == "capsule") return std::isfinite(size.x) && size.x >= 0.0f && positive(size.y);
  return true;
}

float AvPhysicsObj::getMass() const {
  auto* attribute = dynamic_cast<DoubleAttribute*>(getAttribute("mass"));
  return attribute ? float(attribute->getValue()) : 0.0f;
}

// Written through the attribute, so notify sees it and rebuilds or refuses it like an edit from
// outside.
void AvPhysicsObj::setMass(float mass) { setDoubleAttribute("mass", mass); }

void AvPhysicsObj::enablePhysicsSim(bool enable) {
  if (_simulation) _simulation->enablePhysicsSim(this, enable);
}

void AvPhysicsObj::enableCollisionSim(bool enable) {
  if (_simulation) _simulation->enableCollisionSim(this, enable);
}

void AvPhysicsObj::updateAvmObj() {
  if (_simulation) _simulation->updateAvmObj(this);
}

void AvPhysicsObj::updatePhySim() {
  if (_simulation) _simulation->updatePhySim(this);
}

void AvPhysicsObj::writeGeometryAttributes() {
  if (!_geometry) return;
  setStringAttribute("geomType", _geometry->geomType());
  // Callers clear _geometryReady first, or these writes would come back through notify as a
  // rebuild. The size and mass recorded here are what a later refusal restores.
  const GmVec size = _geometry->getGeomSize();
  setVec3Attribute("geomSize", size.x, size.y, size.z);
  _acceptedSize = size;
  _acceptedMass = getDoubleAttribute("mass");
}

void AvPhysicsObj::setGeometry(AvGeomObject* geometry) {
  _geometryReady = false;
  // Handing in the current shape again must not free it. With null the geom attributes keep their
  // last values.
  if (geometry != _geometry) delete _geometry;
  _geometry = geometry;
  if (_geometry) _geometry->attachToObj(this);
  writeGeometryAttributes();
  _geometryReady = true;
}

bool AvPhysicsObj::changeGeometry(const std::string& type, const GmVec& size) {
  const double mass = getDoubleAttribute("mass");
  // Both are tested before anything is touched, since the back-end's mass is rebuilt along with
  // the shape.
  if (!isValidShapeSize(type, size) || !isValidMass(mass)) return false;
  _geometryReady = false;
  AvTransform local;
  if (_geometry) {
    local = _geometry->getLocalTransform();
    delete _geometry;
  }
  _geometry = createGeomObject(type, size, GmVec(), GmVec());
  _geometry->setLocalTransform(local);
  _geometry->attachToObj(this);
  if (_simulation) _simulation->updatePhyObjGeometry(this, nullptr);
  writeGeometryAttributes();
  _geometryReady = true;
  return true;
}

void AvPhysicsObj::notify(AvSubject* subject) {
  auto* attribute = dynamic_cast<AvAttribute*>(subject);
  if (!attribute) return;
  const std::string& name = attribute->getName();
  if (name == "enable") {
    // The velocities are pushed before the body is switched on, so it enters the simulation at its
    // reference velocities and not at those left from an earlier run.
    _linearVelocity = getVec3Attribute("refLinearVelocity");
    _angularVelocity = getVec3Attribute("refAngularVelocity");
    updatePhySim();
    enablePhysicsSim(getBoolAttribute("enable"));
    return;
  }
  if (name != "geomType" && name != "geomSize" && name != "mass") return;
  if (!_geometryReady) return;
  const std::string& type = getStringAttribute("geomType");
  const GmVec& size = getVec3Attribute("geomSize");
  if (changeGeometry(type, size)) return;
  // The refused value goes back to the last one accepted, which the back-end still holds.
  LOG("ERROR: Physics object '%s' refuses mass %g with %s size (%g, %g, %g): masses and sizes "
      "must be positive; keeping mass %g and size (%g, %g, %g).",
      getName().c_str(), getDoubleAttribute("mass"), type.c_str(), size.x, size.y, size.z,
      _acceptedMass, _acceptedSize.x, _acceptedSize.y, _acceptedSize.z);
  // Held clear so that restoring one attribute does not start a rebuild from a half-restored set.
  // With mass 2 accepted and -1 written, changeGeometry fails and the mass returns to 2.
  _geometryReady = false;
  setDoubleAttribute("mass", _acceptedMass);
  if (_geometry) setStringAttribute("geomType", _geometry->geomType());
  setVec3Attribute("geomSize", _acceptedSize.x, _acceptedSize.y, _acceptedSize.z);
  _geometryReady = true;
}
