#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_vec.h"

class AvGeomObject;

// One contact of two shapes.
struct AVATERA_API ContactPoint {
  GmVec position;
  GmVec normal;
  float depth = 0.0f;
};

// A set of the scene's named collision shapes that proposes the pairs of names whose shapes may
// touch. Shapes are not owned: they belong to the scene's collision registry
// (AvPawnCollision), whose owner removes a name here before deleting its shape.
class AVATERA_API AvCollisionSpace {
 public:
  using NamePair = std::pair<std::string, std::string>;

  AvCollisionSpace() = default;
  AvCollisionSpace(const AvCollisionSpace&) = delete;
  AvCollisionSpace& operator=(const AvCollisionSpace&) = delete;
  virtual ~AvCollisionSpace() = default;

  // Takes the name's shape from the registry (it may have none), in place of a member of that
  // name.
  virtual void addObject(const std::string& name);
  virtual void removeObject(const std::string& name);
  // The pairs found by the last broad phase, valid until the next call.
  virtual const std::vector<NamePair>& getPotentialCollisionPairs() = 0;

  const std::map<std::string, AvGeomObject*>& getMembers() const { return _members; }

 protected:
  std::map<std::string, AvGeomObject*> _members;
};
