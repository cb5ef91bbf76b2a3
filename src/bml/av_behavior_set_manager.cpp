/*
 * Keeps a scene's behaviour sets in a map that owns them through raw pointers. Each path that
 * drops a set from the map deletes it, except the move to another name in addBehaviorSet. The
 * install and uninstall hooks tie the manager's life to the scene's.
 */
#include "bml/av_behavior_set_manager.h"

#include "bml/av_behavior_set.h"
#include "gm/kcom_log.h"
#include "scene/av_scene.h"

AvBehaviorSetManager::~AvBehaviorSetManager() { removeAllBehaviorSets(); }

AvBehaviorSet* AvBehaviorSetManager::createBehaviorSet(const std::string& name) {
  removeBehaviorSet(name);
  auto* set = new AvBehaviorSet;
  set->setName(name);
  _sets[name] = set;
  return set;
}

AvBehaviorSet* AvBehaviorSetManager::getBehaviorSet(const std::string& name) const {
  auto found = _sets.find(name);
  return found == _sets.end() ? nullptr : found->second;
}

void AvBehaviorSetManager::addBehaviorSet(const std::string& name, AvBehaviorSet* set) {
  if (!set) {
    LOG("AvBehaviorSetManager::addBehaviorSet(): no behavior set to add as '%s'.", name.c_str());
    return;
  }
  // One set under two names would be deleted twice: it moves to the new name.
  for (auto it = _sets.begin(); it != _sets.end();) {
    // Erases the entry without deleting the set: one held as "a" and added as "b" ends up under
    // "b" alone.
    if (it->second == set && it->first != name)
      it = _sets.erase(it);
    else
      ++it;
  }
  // A new name gets a null slot here, and deleting null does nothing.
  AvBehaviorSet*& slot = _sets[name];
  // The set already registered under its name stays: deleting it would free what was added.
  if (slot != set) delete slot;
  slot = set;
}

void AvBehaviorSetManager::removeBehaviorSet(const std::string& name) {
  auto found = _sets.find(name);
  if (found == _sets.end()) return;
  AvBehaviorSet* set = found->second;
  _sets.erase(found);
  delete set;
}

void AvBehaviorSetManager::removeAllBehaviorSets() {
  std::map<std::string, AvBehaviorSet*> sets;
  // Emptying the member first means that no lookup can find a set while the sets are being
  // deleted.
  sets.swap(_sets);
  for (auto& entry : sets) delete entry.second;
}

void AvBehaviorSetManager::installInScene(AvScene& scene) {
  scene.setBehaviorSetManager(new AvBehaviorSetManager);
}

void AvBehaviorSetManager::uninstallFromScene(AvScene& scene) {
  delete scene.getBehaviorSetManager();
}
