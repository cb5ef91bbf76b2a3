/*
 * Finds which named shapes may touch, and whether two of them do, by keeping an ODE twin for the
 * shapes ODE can represent. Names are resolved through the current scene's pawn collision
 * registry, and two maps link name and twin in both directions, so they have to change together.
 * The broad phase refreshes the twins, lets ODE call back for overlapping boxes and turns the
 * geoms back into names. The ODE runtime is held from before the space is made until after it is
 * destroyed.
 */
#include "world/ode_collision_space.h"

#include <ode/ode.h>

#include <cmath>

#include "scene/av_pawn_collision.h"
#include "scene/av_scene.h"
#include "world/av_geom_object.h"
#include "world/ode_geometry.h"
#include "world/ode_runtime.h"

namespace {

AvGeomObject* registeredShape(const std::string& name) {
  AvScene* scene = AvScene::peekScene();
  AvPawnCollision* registry = scene ? scene->getPawnCollision() : nullptr;
  return registry ? registry->getGeometry(name) : nullptr;
}

// Placed again only when the shape moved since: placing marks the twin moved, which reorders
// the space's list, and with it which of two characters standing still is the pair's second.
// ODE keeps the rotation as a matrix, so the rotation read back is compared within rounding.
void placeWhenMoved(AvGeomObject* shape, dGeomID twin) {
  const AvTransform& placed = shape->getCombinedTransform();
  const dReal* p = dGeomGetPosition(twin);
  dQuaternion q;
  dGeomGetQuaternion(twin, q);
  double wanted[4];
  toODEQuaternion(placed.rotation, wanted);
  // Position is compared exactly because ODE stores the numbers it is given; the casts bring the
  // shape's floats to ODE's precision first.
  const GmVec& t = placed.translation;
  bool same = p[0] == dReal(t.x) && p[1] == dReal(t.y) && p[2] == dReal(t.z);
  for (int i = 0; same && i < 4; i++) same = std::fabs(q[i] - wanted[i]) < 1e-6;
  if (!same) placeODEGeometry(shape, twin);
}

}  // namespace

ODECollisionSpace::ODECollisionSpace() {
  odeRuntimeAcquire();
  _space = dSimpleSpaceCreate(nullptr);
}

ODECollisionSpace::~ODECollisionSpace() {
  // Destroying the space destroys the twins in it.
  dSpaceSetCleanup(_space, 1);
  dSpaceDestroy(_space);
  odeRuntimeRelease();
}

void ODECollisionSpace::addObject(const std::string& name) {
  AvGeomObject* shape = registeredShape(name);
  if (!shape) return;
  AvCollisionSpace::addObject(name);
  dGeomID twin = createODEGeometry(shape);
  // A shape ODE has no shape for is a member without a twin: it is never in a pair.
  if (!twin) return;
  placeODEGeometry(shape, twin);
  _twins[name] = twin;
  _names[twin] = name;
  dSpaceAdd(_space, twin);
}

void ODECollisionSpace::removeObject(const std::string& name) {
  // A name that has left the registry is still accepted while it is a member, so its twin can be
  // removed after the shape was unregistered.
  if (!registeredShape(name) && !_members.count(name)) return;
  auto it = _twins.find(name);
  if (it != _twins.end()) {
    _names.erase(it->second);
    dSpaceRemove(_space, it->second);
    dGeomDestroy(it->second);
    _twins.erase(it);
  }
  AvCollisionSpace::removeObject(name);
}

const std::vector<AvCollisionSpace::NamePair>& ODECollisionSpace::getPotentialCollisionPairs() {
  for (auto& member : _members) {
    auto twin = _twins.find(member.first);
    if (twin == _twins.end() || !member.second) continue;
    sizeODEGeometry(member.second, twin->second);
    placeODEGeometry(member.second, twin->second);
  }
  // The list is overwritten from the start, not cleared, so its strings keep their storage. If the
  // last call found 5 pairs and this one finds 3, the loop below moves 2 to the spares; a later
  // call with 4 takes one back in keepPair. The returned reference therefore shows new contents
  // after the next call.
  _pairCount = 0;
  dSpaceCollide(_space, this, &ODECollisionSpace::collectPairCallback);
  while (_pairs.size() > _pairCount) {
    _sparePairs.push_back(std::move(_pairs.back()));
    _pairs.pop_back();
  }
  return _pairs;
}

bool ODECollisionSpace::collideMembers(const std::string& first, const std::string& second,
                                       ContactPoint& contact) {
  auto a = _twins.find(first);
  auto b = _twins.find(second);
  if (a == _twins.end() || b == _twins.end() || a == b) return false;
  auto shapeA = _members.find(first);
  auto shapeB = _members.find(second);
  if (shapeA == _members.end() || shapeB == _members.end() || !shapeA->second || !shapeB->second)
    return false;
  placeWhenMoved(shapeA->second, a->second);
  placeWhenMoved(shapeB->second, b->second);
  dContactGeom found;
  // One contact is asked for, and a result of 0 means no touch. By ODE's convention the normal
  // points into the first geom, so moving the first member along it by the depth parts the two;
  // swapping the names reverses it.
  if (dCollide(a->second, b->second, 1, &found, sizeof(dContactGeom)) <= 0) return false;
  contact.position = GmVec(float(found.pos[0]), float(found.pos[1]), float(found.pos[2]));
  contact.normal = GmVec(float(found.normal[0]), float(found.normal[1]), float(found.normal[2]));
  contact.depth = float(found.depth);
  return true;
}

void ODECollisionSpace::collectPairCallback(void* data, dxGeom* first, dxGeom* second) {
  auto* space = static_cast<ODECollisionSpace*>(data);
  space->keepPair(space->getGeomName(first), space->getGeomName(second));
}

void ODECollisionSpace::keepPair(const std::string& first, const std::string& second) {
  if (_pairCount == _pairs.size()) {
    if (_sparePairs.empty()) {
      _pairs.emplace_back();
    } else {
      _pairs.push_back(std::move(_sparePairs.back()));
      _sparePairs.pop_back();
    }
  }
  _pairs[_pairCount].first.assign(first);
  _pairs[_pairCount].second.assign(second);
  _pairCount++;
}

const std::string& ODECollisionSpace::getGeomName(dxGeom* geometry) const {
  static const std::string kNone;
  auto it = _names.find(geometry);
  return it == _names.end() ? kNone : it->second;
}
