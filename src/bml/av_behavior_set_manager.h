#pragma once

#include <map>
#include <string>

#include "avatera_export.h"
#include "gm/av_referable.h"

class AvBehaviorSet;
class AvScene;

// The scene's behaviour sets by name (byte order, case-sensitive). The manager owns every set in
// its map and deletes it when it is removed or replaced, and all of them when the scene cleans
// up or the manager goes; a script's reference to a deleted set goes stale.
class AVATERA_API AvBehaviorSetManager : public AvReferable {
 public:
  AvBehaviorSetManager() = default;
  AvBehaviorSetManager(const AvBehaviorSetManager&) = delete;
  AvBehaviorSetManager& operator=(const AvBehaviorSetManager&) = delete;
  ~AvBehaviorSetManager();

  // A new set of that name with no script, replacing (deleting) one registered under it.
  AvBehaviorSet* createBehaviorSet(const std::string& name);
  AvBehaviorSet* getBehaviorSet(const std::string& name) const;
  // The manager owns the set from now on; another set under that name is deleted first. The
  // set's own name is left as it is; a set registered under another name moves to this one. A
  // null set is refused.
  void addBehaviorSet(const std::string& name, AvBehaviorSet* set);
  void removeBehaviorSet(const std::string& name);
  void removeAllBehaviorSets();
  const std::map<std::string, AvBehaviorSet*>& getBehaviorSets() const { return _sets; }
  int getNumBehaviorSets() const { return int(_sets.size()); }

  // The scene's manager in its slot, made at each initialisation and deleted at each clean-up.
  static void installInScene(AvScene& scene);
  static void uninstallFromScene(AvScene& scene);

 private:
  std::map<std::string, AvBehaviorSet*> _sets;
};
