#include "world/av_world_layer.h"

#include "scene/av_scene.h"
#include "world/av_physics_manager.h"
#include "world/heightfield.h"

namespace {

void installTerrain(AvScene& scene) { scene.setHeightfieldFactory(&Heightfield::create); }

void uninstallTerrain(AvScene& scene) {
  // The terrain's code goes with the layer: no heightfield of it may outlive the factory.
  scene.removeHeightfield();
  scene.setHeightfieldFactory(nullptr);
}

}  // namespace

void avWorldInstallLayer() {
  AvScene::registerExtension("physics", AvSceneSlot::PhysicsManager,
                             &AvPhysicsManager::installInScene,
                             &AvPhysicsManager::uninstallFromScene);
  AvScene::registerExtension("terrain", AvSceneSlot::PhysicsManager, &installTerrain,
                             &uninstallTerrain);
}
