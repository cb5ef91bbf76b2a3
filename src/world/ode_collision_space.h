#pragma once

#include <map>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "world/av_collision_space.h"

struct dxGeom;
struct dxSpace;

// The collision space on an ODE simple space: each member with an ODE shape gets an ODE twin,
// moved to the member's place and size before every broad phase. The broad phase tests
// bounding boxes only; `collideMembers` asks whether two members touch, with their twins, so
// that testing a pair makes nothing. ODE's types stay in the source file.
class AVATERA_API ODECollisionSpace : public AvCollisionSpace {
 public:
  ODECollisionSpace();
  ~ODECollisionSpace() override;

  void addObject(const std::string& name) override;
  void removeObject(const std::string& name) override;
  const std::vector<NamePair>& getPotentialCollisionPairs() override;
  // At most one contact of the two members where their shapes are now (placed again: a push
  // since the broad phase may have moved one). False, contact untouched, when they do not
  // touch or either has no twin.
  bool collideMembers(const std::string& first, const std::string& second, ContactPoint& contact);

  // The name entered for an ODE twin, or empty text.
  const std::string& getGeomName(dxGeom* geometry) const;
  bool hasTwin(const std::string& name) const { return _twins.count(name) != 0; }

 private:
  static void collectPairCallback(void* data, dxGeom* first, dxGeom* second);
  void keepPair(const std::string& first, const std::string& second);

  dxSpace* _space = nullptr;
  std::map<std::string, dxGeom*> _twins;
  std::map<dxGeom*, std::string> _names;
  std::vector<NamePair> _pairs;
  // Entries of earlier, longer lists, kept with their names' storage so that a steady scene's
  // pair list reuses it.
  std::vector<NamePair> _sparePairs;
  size_t _pairCount = 0;
};
