/*
 * Keeps one retarget per ordered name pair and owns them: the pointers that createRetarget and
 * getRetarget return die with the manager. install and uninstall tie the manager's life to the
 * services object.
 */
#include "skeleton/av_retarget_manager.h"

#include "gm/kcom_log.h"
#include "skeleton/av_retarget.h"
#include "skeleton/av_scene_services.h"

AvRetargetManager::AvRetargetManager() = default;

AvRetargetManager::~AvRetargetManager() {
  for (auto& entry : _retargets) delete entry.second;
}

AvRetarget* AvRetargetManager::createRetarget(const std::string& sourceName,
                                              const std::string& targetName) {
  const auto key = std::make_pair(sourceName, targetName);
  if (_retargets.count(key)) {
    LOG("Retarget for skeleton pair (%s,%s) already exist.", sourceName.c_str(),
        targetName.c_str());
    return nullptr;
  }
  AvRetarget* retarget = new AvRetarget(sourceName, targetName);
  _retargets[key] = retarget;
  return retarget;
}

AvRetarget* AvRetargetManager::getRetarget(const std::string& sourceName,
                                           const std::string& targetName) const {
  auto it = _retargets.find(NamePairRef(sourceName, targetName));
  return it == _retargets.end() ? nullptr : it->second;
}

// The qualified call skips a derived override and reaches the base getter, which makes the manager
// when the slot is empty.
AvRetargetManager* AvRetargetManager::install(AvSceneServices& services) {
  return services.AvSceneServices::getRetargetManager();
}

void AvRetargetManager::uninstall(AvSceneServices& services) {
  AvRetargetManager* manager = services.AvSceneServices::getRetargetManager();
  // The slot must not keep the pointer, or the services' destructor would delete the manager a
  // second time.
  services.setRetargetManager(nullptr);
  delete manager;
}
