/*
 * Translates the engine's shapes into ODE geoms and masses: creation picks the geom from the type
 * name, and sizing and placing later bring an existing geom up to date. Box sizes are half extents
 * and are doubled for ODE. The size mapping appears in the creation, sizing and mass functions, so
 * a change to one has to be made in all three, or a body's inertia no longer fits its shape.
 */
#include "world/ode_geometry.h"

#include <ode/ode.h>

#include <cmath>
#include <string>

#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "gm/kcom_log.h"
#include "world/av_geom_object.h"
#include "world/av_physics_obj.h"

namespace {

// A capsule of half length 0 would be a sphere ODE cannot shape a mass for; it gets a short one,
// which the engine's capsule then reports too.
void lengthenFlatCapsule(AvGeomObject* geometry) {
  if (!geometry || geometry->geomType() != "capsule") return;
  GmVec size = geometry->getGeomSize();
  if (size.x != 0.0f) return;
  size.x = 0.01f;
  geometry->setGeomSize(size);
}

}  // namespace

void toODEQuaternion(const GmQuat& q, double out[4]) {
  // The squared length covers all four components at once: a NaN or infinity in one makes the sum
  // non-finite, and squared floats cannot overflow a double. A lone component of 1e-7 gives 1e-14,
  // below the limit, and so becomes the identity.
  const double n = double(q.w) * q.w + double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z;
  if (!std::isfinite(n) || n < 1e-12) {
    out[0] = 1.0;
    out[1] = out[2] = out[3] = 0.0;
    return;
  }
  out[0] = q.w;
  out[1] = q.x;
  out[2] = q.y;
  out[3] = q.z;
}


void setODEMass(AvGeomObject* geometry, dMass& mass, double total) {
  if (!AvPhysicsObj::isValidMass(total)) {
    LOG("ERROR: A physics body cannot take mass %g; it gets mass 1.", total);
    total = 1.0;
  }
  const std::string type = geometry ? geometry->geomType() : std::string();
  const GmVec size = geometry ? geometry->getGeomSize() : GmVec();
  if (geometry && AvPhysicsObj::isValidShapeSize(type, size)) {
    if (type == "sphere") {
      dMassSetSphereTotal(&mass, total, size.x);
      return;
    }
    if (type == "box") {
      dMassSetBoxTotal(&mass, total, 2.0 * size.x, 2.0 * size.y, 2.0 * size.z);
      return;
    }
    if (type == "capsule") {
      // Direction 3 is the z axis, along which ODE's capsule geoms also lie.
      dMassSetCapsuleTotal(&mass, total, 3, size.y, size.x);
      return;
    }
  }
  // No shaped mass: a zeroed record has no inertia to rescale, so a unit sphere's stands in.
  if (mass.mass > 0.0)
    dMassAdjust(&mass, total);
  else
    dMassSetSphereTotal(&mass, total, 1.0);
}

dxGeom* createODEGeometry(AvGeomObject* geometry) {
  if (!geometry) return nullptr;
  const std::string type = geometry->geomType();
  // This may change the engine's shape, so the size is read after it.
  lengthenFlatCapsule(geometry);
  const GmVec size = geometry->getGeomSize();
  if ((type == "sphere" || type == "box" || type == "capsule") &&
      !AvPhysicsObj::isValidShapeSize(type, size)) {
    LOG("ERROR: A %s of size (%g, %g, %g) cannot collide: sizes must be positive.", type.c_str(),
        size.x, size.y, size.z);
    return nullptr;
  }
  dGeomID id = nullptr;
  if (type == "sphere")
    id = dCreateSphere(nullptr, size.x);
  else if (type == "box")
    id = dCreateBox(nullptr, 2.0 * size.x, 2.0 * size.y, 2.0 * size.z);
  else if (type == "capsule")
    id = dCreateCapsule(nullptr, size.y, size.x);
  // The geom borrows this pointer and does not keep the shape alive.
  if (id) dGeomSetData(id, geometry);
  return id;
}

void sizeODEGeometry(AvGeomObject* geometry, dxGeom* odeGeometry) {
  if (!geometry || !odeGeometry) return;
  const GmVec size = geometry->getGeomSize();
  // The geom's own class decides, not the engine's type name. A size that fails its check leaves
  // the geom with the last one it took.
  switch (dGeomGetClass(odeGeometry)) {
    case dSphereClass:
      if (AvPhysicsObj::isValidShapeSize("sphere", size)) dGeomSphereSetRadius(odeGeometry, size.x);
      break;
    case dBoxClass:
      if (AvPhysicsObj::isValidShapeSize("box", size))
        dGeomBoxSetLengths(odeGeometry, 2.0 * size.x, 2.0 * size.y, 2.0 * size.z);
      break;
    case dCapsuleClass:
      if (size.x > 0.0f && AvPhysicsObj::isValidShapeSize("capsule", size))
        dGeomCapsuleSetParams(odeGeometry, size.y, size.x);
      break;
    default:
      break;
  }
}

void placeODEGeometry(AvGeomObject* geometry, dxGeom* odeGeometry) {
  if (!geometry || !odeGeometry) return;
  const AvTransform& placed = geometry->getCombinedTransform();
  dQuaternion q;
  toODEQuaternion(placed.rotation, q);
  dGeomSetQuaternion(odeGeometry, q);
  const GmVec& p = placed.translation;
  // A non-finite position is skipped and the geom stays where it was, though its rotation has
  // already been updated.
  if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
    dGeomSetPosition(odeGeometry, p.x, p.y, p.z);
}
