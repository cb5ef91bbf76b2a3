#pragma once

#include <map>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/av_referable.h"

class AvGestureMap;
class AvScene;

// The scene's gesture maps by name. The manager owns them: a map pointer is valid until its
// map is removed, replaced by a map of the same name, or the manager is deleted (scripts holding
// it then get an error instead of the freed map).
class AVATERA_API AvGestureMapManager : public AvReferable {
 public:
  AvGestureMapManager() = default;
  AvGestureMapManager(const AvGestureMapManager&) = delete;
  AvGestureMapManager& operator=(const AvGestureMapManager&) = delete;
  ~AvGestureMapManager();

  // Replaces a map of the same name.
  AvGestureMap* createGestureMap(const std::string& name);
  void removeGestureMap(const std::string& name);
  AvGestureMap* getGestureMap(const std::string& name) const;
  int getNumGestureMaps() const { return int(_maps.size()); }
  // In name order.
  std::vector<std::string> getGestureMapNames() const;

  static void installInScene(AvScene& scene);
  static void uninstallFromScene(AvScene& scene);

 private:
  std::map<std::string, AvGestureMap*> _maps;
};

// The gesture-map section of a saved scene: statements that rebuild every map.
AVATERA_API void avWriteGestureMaps(AvScene& scene, std::string& script);
