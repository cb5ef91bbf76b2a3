/*
 * Keeps joint maps in a name-keyed std::map that owns them: creation allocates, while removal by
 * name, bulk removal or destruction deletes. Pointers handed out by creation and lookup stay owned
 * here and dangle once their entry is removed. Names come back sorted because the container is
 * ordered.
 */
#include "skeleton/av_joint_map_manager.h"

#include "gm/kcom_log.h"
#include "skeleton/av_joint_map.h"
#include "skeleton/av_scene_services.h"

AvJointMapManager::AvJointMapManager() = default;

AvJointMapManager::~AvJointMapManager() { removeAllJointMaps(); }

AvJointMap* AvJointMapManager::createJointMap(const std::string& name) {
  if (_maps.count(name)) return nullptr;
  AvJointMap* map = new AvJointMap;
  _maps[name] = map;
  return map;
}

AvJointMap* AvJointMapManager::getJointMap(const std::string& name) const {
  auto it = _maps.find(name);
  return it == _maps.end() ? nullptr : it->second;
}

std::vector<std::string> AvJointMapManager::getJointMapNames() const {
  std::vector<std::string> names;
  names.reserve(_maps.size());
  for (const auto& entry : _maps) names.push_back(entry.first);
  return names;
}

void AvJointMapManager::removeJointMap(const std::string& name) {
  auto it = _maps.find(name);
  if (it == _maps.end()) {
    LOG("Cannot find joint map %s, will not be erased.", name.c_str());
    return;
  }
  // Deleted before the erase, since the iterator that leads to the pointer is invalid afterwards.
  delete it->second;
  _maps.erase(it);
}

void AvJointMapManager::removeAllJointMaps() {
  for (auto& entry : _maps) delete entry.second;
  _maps.clear();
}

AvJointMapManager* AvJointMapManager::install(AvSceneServices& services) {
  return services.AvSceneServices::getJointMapManager();
}

void AvJointMapManager::uninstall(AvSceneServices& services) {
  AvJointMapManager* manager = services.AvSceneServices::getJointMapManager();
  manager->removeAllJointMaps();
  // The slot is cleared while the manager still exists, before the delete below.
  services.setJointMapManager(nullptr);
  delete manager;
}
