#include "world/av_world_layer.h"

#include "scene/av_scene.h"
#include "world/av_physics_manager.h"

void avWorldInstallLayer() {
  AvScene::registerExtension("physics", AvSceneSlot::PhysicsManager,
                             &AvPhysicsManager::installInScene,
                             &AvPhysicsManager::uninstallFromScene);
}
