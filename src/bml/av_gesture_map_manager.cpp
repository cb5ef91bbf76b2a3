/*
 * Keeps a scene's gesture maps as owned pointers in a name-ordered table, and writes them out as
 * script statements that build the same maps again when run. Creating over a name, removing and
 * destroying the manager delete maps, so a looked-up pointer lasts only as long as its entry. The
 * writer fetches each map by name, then emits its creation line and one line per mapping.
 */
#include "bml/av_gesture_map_manager.h"

#include "bml/av_gesture_map.h"
#include "gm/av_attribute_script.h"
#include "gm/kcom_log.h"
#include "scene/av_scene.h"

AvGestureMapManager::~AvGestureMapManager() {
  for (auto& entry : _maps) delete entry.second;
}

AvGestureMap* AvGestureMapManager::createGestureMap(const std::string& name) {
  auto existing = _maps.find(name);
  if (existing != _maps.end()) {
    // Pointers to the old map end here; the new one starts without its mappings.
    delete existing->second;
    _maps.erase(existing);
  }
  auto* map = new AvGestureMap(name);
  _maps[name] = map;
  return map;
}

void AvGestureMapManager::removeGestureMap(const std::string& name) {
  auto found = _maps.find(name);
  if (found == _maps.end()) {
    LOG("Gesture map %s doesn't exist!", name.c_str());
    return;
  }
  delete found->second;
  _maps.erase(found);
}

AvGestureMap* AvGestureMapManager::getGestureMap(const std::string& name) const {
  auto found = _maps.find(name);
  return found == _maps.end() ? nullptr : found->second;
}

std::vector<std::string> AvGestureMapManager::getGestureMapNames() const {
  std::vector<std::string> names;
  names.reserve(_maps.size());
  for (const auto& entry : _maps) names.push_back(entry.first);
  return names;
}

void AvGestureMapManager::installInScene(AvScene& scene) {
  scene.setGestureMapManager(new AvGestureMapManager, nullptr);
}

void AvGestureMapManager::uninstallFromScene(AvScene& scene) {
  delete scene.getGestureMapManager();
}

void avWriteGestureMaps(AvScene& scene, std::string& script) {
  AvGestureMapManager* manager = scene.getGestureMapManager();
  if (!manager) return;
  // Names go out as escaped literals: a quote in a map or motion name must not end the string
  // and run the rest as script when the scene is loaded.
  for (const std::string& name : manager->getGestureMapNames()) {
    AvGestureMap* map = manager->getGestureMap(name);
    if (!map) continue;
    // The same script variable serves each map in turn, so the mapping lines must follow their own
    // map's creation line.
    script += "gestureMap = scene.getGestureMapManager().createGestureMap(" +
              avScriptString(name) + ")\n";
    // Index order is insertion order, so a rebuilt map lists its matches in the same order and a
    // first-match choice stays the same.
    for (int k = 0; k < map->getNumMappings(); ++k) {
      const AvGestureMap::GestureInfo& info = map->getGestureByIndex(k);
      script += "gestureMap.addGestureMapping(" + avScriptString(info.animation) + ", " +
                avScriptString(info.lexeme) + ", " + avScriptString(info.type) + ", " +
                avScriptString(info.hand) + ", " + avScriptString(info.style) + ", " +
                avScriptString(info.posture) + ")\n";
    }
  }
}
