/*
 * Keeps the named members, resolving shapes through the scene as names are added.
 */
#include "world/av_collision_space.h"

#include "scene/av_pawn_collision.h"
#include "scene/av_scene.h"

void AvCollisionSpace::addObject(const std::string& name) {
  AvScene* scene = AvScene::peekScene();
  AvPawnCollision* registry = scene ? scene->getPawnCollision() : nullptr;
  AvGeomObject* shape = registry ? registry->getGeometry(name) : nullptr;
  // A virtual call, so overrides see the old member leave first.
  if (_members.count(name)) removeObject(name);
  _members[name] = shape;
}

void AvCollisionSpace::removeObject(const std::string& name) { _members.erase(name); }
