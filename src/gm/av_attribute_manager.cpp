/*
 * Owns attribute groups in a map keyed by name and keeps a sorted vector pointing at the same
 * groups. Creating a group rebuilds that vector and rewrites the priorities. The notify methods
 * send one plain notification that does not say which attribute was involved.
 */
#include "gm/av_attribute_manager.h"

#include <algorithm>

#include "gm/av_attribute_group.h"

AvAttributeManager::~AvAttributeManager() {
  // Deleting through the map alone is enough, since the vector only repeats its pointers.
  for (auto& entry : _groups) delete entry.second;
  _groups.clear();
  _sortedGroups.clear();
}

void AvAttributeManager::addGroup(const std::string& name) {
  // Overwriting an existing entry would leak its group and leave callers with a stale pointer.
  if (_groups.count(name) != 0) return;
  _groups[name] = new AvAttributeGroup(name);
  renumberGroups();
}

AvAttributeGroup* AvAttributeManager::getGroup(const std::string& name, bool create) {
  auto found = _groups.find(name);
  if (found != _groups.end()) return found->second;
  if (!create) return nullptr;
  addGroup(name);
  return _groups[name];
}

// With groups a and c ranked 0 and 1, adding b gives b rank 1 and moves c to 2.
void AvAttributeManager::renumberGroups() {
  _sortedGroups.clear();
  for (auto& entry : _groups) _sortedGroups.push_back(entry.second);
  std::sort(_sortedGroups.begin(), _sortedGroups.end(),
            [](const AvAttributeGroup* a, const AvAttributeGroup* b) {
              return a->getName() < b->getName();
            });
  // Any priority set on a group by hand is lost here on purpose: a group's rank is its order.
  for (size_t i = 0; i < _sortedGroups.size(); ++i) {
    _sortedGroups[i]->setPriority(static_cast<int>(i));
  }
}

void AvAttributeManager::notifyCreateAttribute(AvAttribute*) { notifyObservers(); }

void AvAttributeManager::notifyRemoveAttribute(AvAttribute*) { notifyObservers(); }

void AvAttributeManager::notifyHideAttribute(AvAttribute*) { notifyObservers(); }

void AvAttributeManager::notifyPrioritizeAttribute(AvAttribute*) { notifyObservers(); }
