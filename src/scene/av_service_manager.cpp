/*
 * Keeps a map from names to service pointers it does not own; a taken or missing name is logged
 * and leaves the map unchanged.
 */
#include "scene/av_service_manager.h"

#include "gm/gm_map_keys.h"
#include "gm/kcom_log.h"
#include "scene/av_service.h"

void AvServiceManager::addService(AvService* service) {
  if (!service) return;
  const std::string& name = service->getName();
  if (_services.count(name)) {
    LOG("Service named %s already exists. Service not added.", name.c_str());
    return;
  }
  // The map copies the name as its key, so renaming the service later does not move its entry.
  _services[name] = service;
}

void AvServiceManager::removeService(const std::string& name) {
  if (_services.erase(name) == 0)
    LOG("Service named %s does not exist. Service not removed.", name.c_str());
}

AvService* AvServiceManager::getService(const std::string& name) {
  auto it = _services.find(name);
  if (it == _services.end()) {
    LOG("Service named %s does not exist.", name.c_str());
    return nullptr;
  }
  return it->second;
}

std::vector<std::string> AvServiceManager::getServiceNames() const {
  return gm_map_keys(_services);
}
