/*
 * Hands the scene layer the functions that set up and tear down physics, terrain, collision and
 * steering, together with the steering commands, the script writers and two controller makers, so
 * that scene code reaches this layer through registered functions.
 */
#include "world/av_world_layer.h"

#include "commands/av_command_manager.h"
#include "scene/av_placeholder_controllers.h"
#include "scene/av_scene.h"
#include "scene/av_scene_writer.h"
#include "scene/avm_character.h"
#include "world/av_collision_manager.h"
#include "world/av_physics_manager.h"
#include "world/av_steer_commands.h"
#include "world/av_steer_manager.h"
#include "world/heightfield.h"
#include "world/me_ct_basic_locomotion.h"
#include "world/me_ct_physics_controller.h"
#include "world/navigation_mesh.h"

namespace {

// No terrain is created here: the scene receives two factories, and a heightfield or mesh comes
// into being when one of them is called.
void installTerrain(AvScene& scene) {
  scene.setHeightfieldFactory(&Heightfield::create);
  scene.setNavigationMeshFactory(&NavigationMesh::create);
}

void uninstallTerrain(AvScene& scene) {
  // The terrain's code goes with the layer: no heightfield or mesh of it may outlive the factory.
  scene.removeHeightfield();
  scene.setHeightfieldFactory(nullptr);
  scene.removeNavigationMesh();
  scene.setNavigationMeshFactory(nullptr);
}

}  // namespace

void avWorldInstallLayer() {
  AvScene::registerExtension("physics", AvSceneSlot::PhysicsManager,
                             &AvPhysicsManager::installInScene,
                             &AvPhysicsManager::uninstallFromScene);
  // Terrain has no manager object here, so two plain functions set and clear its factories. It is
  // registered under the same slot value as physics, but with a name of its own.
  AvScene::registerExtension("terrain", AvSceneSlot::PhysicsManager, &installTerrain,
                             &uninstallTerrain);
  AvScene::registerExtension("collision", AvSceneSlot::CollisionManager,
                             &AvCollisionManager::installInScene,
                             &AvCollisionManager::uninstallFromScene);
  AvScene::registerExtension("steering", AvSceneSlot::SteerManager,
                             &AvSteerManager::installInScene,
                             &AvSteerManager::uninstallFromScene);
  AvCommandManager::registerCommandProvider("steering", &avAddSteeringCommands);
  AvSceneWriter::setCharacterBlockWriter(AvSceneWriter::CharacterBlock::Steering,
                                         &AvSteerManager::writeScript);
  AvSceneWriter::setSectionWriter(AvSceneWriter::Section::Characters,
                                  &AvSteerManager::writeEnableLine);
  // Both makers return a new controller that keeps the character pointer it was given, so the
  // character has to outlive the controller.
  setBasicLocomotionControllerMaker(
      [](AvmCharacter& character) -> MeController* { return new MeCtBasicLocomotion(&character); });
  setPhysicsControllerMaker(
      [](AvmCharacter& character) -> MeController* { return new MeCtPhysicsController(&character); });
}
