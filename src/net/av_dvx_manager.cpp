/*
 * Ties the lifetime of a protocol manager to a scene service's enabled state. setEnable creates or
 * drops the manager, and the forwarding calls pass through to it while it exists.
 */
#include "net/av_dvx_manager.h"

#include "net/dvx_manager.h"
#include "scene/av_scene.h"

AvDVXManager::AvDVXManager() { setName("Data View Exchange"); }

AvDVXManager::~AvDVXManager() { dropManager(); }

void AvDVXManager::installInScene(AvScene& scene) {
  auto* manager = new AvDVXManager;
  scene.setDVXManager(manager, manager);
}

void AvDVXManager::uninstallFromScene(AvScene& scene) { delete scene.getDVXManager(); }

void AvDVXManager::readCommand(const std::string& text) {
  AvScene* scene = AvScene::peekScene();
  if (AvDVXManager* service = scene ? scene->getDVXManager() : nullptr) {
    service->processCommand(text);
  }
}

// Shuts the manager down before deleting it. Clearing the pointer makes a repeated call harmless.
void AvDVXManager::dropManager() {
  if (!_manager) return;
  _manager->shutdown();
  delete _manager;
  _manager = nullptr;
}

void AvDVXManager::setEnable(bool enable) {
  AvService::setEnable(enable);
  // Runs for enabling too, so enabling twice replaces the manager and leaves pointers from
  // getManager dangling.
  dropManager();
  if (!enable) return;
  _manager = DVX::createManager();
  _manager->init(kProcessName);
}

int AvDVXManager::init(const std::string& processName) {
  return _manager ? _manager->init(processName) : 0;
}

int AvDVXManager::shutdown() { return _manager ? _manager->shutdown() : 0; }

void AvDVXManager::broadcastUpdate() {
  if (_manager) _manager->broadcastUpdate();
}

void AvDVXManager::processCommand(const std::string& /*text*/) {}
