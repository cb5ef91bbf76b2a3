#include "world/ode_collision_space.h"

#include <ode/ode.h>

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
    placeODEGeometry(member.second, twin->second);
  }
  _pairCount = 0;
  dSpaceCollide(_space, this, &ODECollisionSpace::collectPairCallback);
  while (_pairs.size() > _pairCount) {
    _sparePairs.push_back(std::move(_pairs.back()));
    _pairs.pop_back();
  }
  return _pairs;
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
