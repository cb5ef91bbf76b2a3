#pragma once

#include <map>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/av_referable.h"

class AvJointMap;
class AvSceneServices;

// The scene's registry of joint maps by name; every joint map is created through it.
class AVATERA_API AvJointMapManager : public AvReferable {
 public:
  AvJointMapManager();
  AvJointMapManager(const AvJointMapManager&) = delete;
  AvJointMapManager& operator=(const AvJointMapManager&) = delete;
  // Deletes the maps still registered.
  ~AvJointMapManager();

  // Null (and nothing changed) when the name is taken.
  AvJointMap* createJointMap(const std::string& name);
  AvJointMap* getJointMap(const std::string& name) const;
  std::vector<std::string> getJointMapNames() const;
  void removeJointMap(const std::string& name);
  void removeAllJointMaps();

  // Creates a manager and hands it to the services unless they hold one; returns the one they
  // hold. The scene calls it at start-up.
  static AvJointMapManager* install(AvSceneServices& services);
  // Removes every map, deletes the services' manager and clears their slot. The scene
  // calls it at clean-up.
  static void uninstall(AvSceneServices& services);

 private:
  std::map<std::string, AvJointMap*> _maps;
};
