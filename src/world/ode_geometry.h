#pragma once

#include "avatera_export.h"

class AvGeomObject;
class GmQuat;
struct dxGeom;
struct dMass;

// The engine's shapes as ODE shapes, shared by the simulation and the collision space. Only
// ODE's type names appear here; its headers stay in the source files.

// A new ODE shape for the engine's shape, in no space, its user data the engine's shape; null
// for a null shape, a type ODE has no shape for, or a size ODE cannot take. A capsule of half
// length 0 is lengthened to 0.01 first, and keeps that length.
AVATERA_API dxGeom* createODEGeometry(AvGeomObject* geometry);
// The ODE shape given the engine's shape's present size, when ODE can take it (a capsule of
// half length 0 keeps the length it has).
AVATERA_API void sizeODEGeometry(AvGeomObject* geometry, dxGeom* odeGeometry);
// The ODE shape placed where the engine's shape is now (its combined transform).
AVATERA_API void placeODEGeometry(AvGeomObject* geometry, dxGeom* odeGeometry);
// The mass record shaped like the engine's shape with the total mass; without a shape ODE can
// take, the record rescaled, or a unit sphere's inertia when it is still empty.
AVATERA_API void setODEMass(AvGeomObject* geometry, dMass& mass, double total);
// A unit quaternion (w, x, y, z) for ODE, which ends the process on a zero one: a zero or
// non-finite rotation becomes the identity.
AVATERA_API void toODEQuaternion(const GmQuat& q, double out[4]);
