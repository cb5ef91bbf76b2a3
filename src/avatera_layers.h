#pragma once

// What each layer installs into the layers below it, in one place. The scene is the one hub:
// layers above it fill its manager slots through extensions, add their commands to every
// command manager through command providers, and plug their readers and hooks into the
// lower layers' small interfaces. Nothing registers itself from a static initialiser (the
// linker drops unreferenced members of the layer archives, and their registrations with them).
//
// Who calls it, once, before anything else:
// - the shared library, when it is loaded (avatera_library.cpp), with AvLayer::Api: a host
//   linking libavatera.so calls nothing;
// - every test program (tests/support/layer_test_main.cpp) with its own layer, so a layer's
//   tests see that layer and the ones below installed, and no fake is shadowed by a real one;
// - any other program that links the layer archives itself (fuzzers, probes).
// Calling it again, or with a lower layer after a higher one, adds nothing.
//
// To add a manager to a slot of the scene:
// 1. Slot exists (av_scene_slot.h), manager of a layer above the scene: in that layer's block
//    below, register an extension whose install creates the manager and fills the slot and
//    whose uninstall deletes it (the scene then empties the slot):
//      AvScene::registerExtension("gesture maps", AvSceneSlot::GestureMapManager,
//          [](AvScene& s) { s.setGestureMapManager(new AvGestureMapManager); },
//          [](AvScene& s) { delete s.getGestureMapManager(); });
//    When the manager is also a service, pass its AvService face too, setX(manager, manager),
//    and the scene registers it by name. Put the two hooks in the manager's class as
//    static installInScene/uninstallFromScene when they do more than this.
//    The scene runs installs in the slots' order at each initialisation and uninstalls in its
//    release order at each cleanup; the Parser and debugger slots live across resets.
// 2. Manager of a layer below the scene (controllers, synthesis): the scene creates and deletes
//    it itself: add a case for its slot in AvScene::initialize and AvScene::cleanup
//    (av_scene.cpp), as the simulation manager has.
// 3. New slot: add it to AvSceneSlot at its place in the creation order and to
//    AV_SCENE_MANAGER_SLOTS (av_scene_slot.h), which gives the scene getX()/setX(); add it to
//    kReleaseOrder in av_scene.cpp, and to kServiceOrder when its manager is a service.
//
// To add commands: in the layer's block below, register a provider that inserts them into a
// new command manager; every manager made afterwards runs the providers in registration order:
//      AvCommandManager::registerCommandProvider("bml", &addBmlCommands);
//    with void addBmlCommands(AvCommandManager& m) { m.insert("bml", bmlCommand); ... }.
//
// "char <name> <sub-command>" dispatches through one table in av_character_commands.cpp, in
// dispatch order, one row per sub-command: a file of sub-commands declares its handler
// (CharacterSubCommandFunc) in its header and names it in its row. The behaviour layer gives
// "char <name> minibrain on" its mini brains with setMiniBrainFactory, in its block below.
//
// To add a layer: add its block below, in link order, guarded by its AvLayer value.
//
// To add a class, function or global variable to a header: mark it AVATERA_API
// (avatera_export.h). The library exports nothing else, so an unmarked declaration is invisible
// to hosts, the Python module and the benchmarks, and the first of them to use it fails to link.

#include "assets/av_assets_layer.h"
#include "bml/av_behavior_set_manager.h"
#include "bml/av_bml_processor.h"
#include "bml/av_gesture_map_manager.h"
#include "bml/av_parser.h"
#include "bml/mini_brain.h"
#include "commands/av_character_commands.h"
#include "commands/av_command_manager.h"
#include "commands/av_scripting_commands.h"
#include "controllers/me_controller.h"
#include "python/av_python.h"
#include "gm/gm_sn.h"
#include "net/av_debugger_requests.h"
#include "net/av_dvx_manager.h"
#include "net/av_net_remote_debugger.h"
#include "net/av_parlo_commands.h"
#include "net/av_parlo_manager.h"
#include "render/avm_mesh_loader.h"
#include "render/avm_pawn_visual.h"
#include "render/avm_shader_manager.h"
#include "net/av_rigcast_manager.h"
#include "render/avm_texture_manager.h"
#include "scene/av_param_animation_hooks.h"
#include "scene/av_reach_scene.h"
#include "scene/av_scene.h"
#include "scene/av_scene_writer.h"
#include "scene/avm_pawn.h"
#include "speech/av_speech_layer.h"
#include "world/av_world_layer.h"

// The layers in link order; each links only those before it.
enum class AvLayer : int {
  Gm,
  Skeleton,
  Controllers,
  Synthesis,
  Scene,
  Commands,
  Speech,
  Bml,
  Assets,
  World,
  Net,
  Render,
  Python,
  Api
};

// Installs every layer up to and including Top. The blocks of higher layers are discarded at
// compile time, so a program needs to link only the layers up to Top.
template <AvLayer Top>
void avateraInstallLayers() {
  static bool installed = false;
  if (installed) return;
  installed = true;

  if constexpr (Top >= AvLayer::Scene) {
    AvScene::installAsSceneServices();
    MeController::set_pawn_object_resolver(&AvmPawn::asObject);
    MeController::set_pawn_skeleton_resolver(&AvmPawn::skeletonOf);
    MeController::set_pawn_character_test(&AvmPawn::isCharacter);
    MeController::set_pawn_lifeline_resolver(&AvmPawn::lifelineOf);
    avInstallParamAnimationHooks();
    ReachSceneInterface::install(&AvReachScene::instance());
  }
  if constexpr (Top >= AvLayer::Commands) {
    AvScene::registerExtension("commands", AvSceneSlot::CommandManager,
                               &AvCommandManager::installInScene,
                               &AvCommandManager::uninstallFromScene);
  }
  if constexpr (Top >= AvLayer::Speech) {
    // The speech manager (the scene's speech back-ends), the diphone sets and their statements
    // in saved scenes.
    avSpeechInstallLayer();
  }
  if constexpr (Top >= AvLayer::Bml) {
    // The BML realizer: the scene's BML front with its processor, and the BML commands.
    AvScene::registerExtension("bml", AvSceneSlot::BmlProcessor, &AvBmlProcessor::installInScene,
                               &AvBmlProcessor::uninstallFromScene);
    AvCommandManager::registerCommandProvider("bml", &AvBmlProcessor::addCommands);
    // Gesture maps, and their statements in saved scenes.
    AvScene::registerExtension("gesture maps", AvSceneSlot::GestureMapManager,
                               &AvGestureMapManager::installInScene,
                               &AvGestureMapManager::uninstallFromScene);
    AvSceneWriter::setSectionWriter(AvSceneWriter::Section::GestureMaps, &avWriteGestureMaps);
    // The named behaviour sets scripts keep, and the sentence parser (over the built-in stub).
    AvScene::registerExtension("behavior sets", AvSceneSlot::BehaviorSetManager,
                               &AvBehaviorSetManager::installInScene,
                               &AvBehaviorSetManager::uninstallFromScene);
    AvScene::registerExtension("parser", AvSceneSlot::Parser, &AvParser::installInScene,
                               &AvParser::uninstallFromScene);
    // "char <name> minibrain on" makes this layer's mini brain.
    setMiniBrainFactory(&MiniBrain::create);
  }
  if constexpr (Top >= AvLayer::Assets) {
    // The COLLADA and Ogre XML readers behind the asset manager's ".dae" and ".xml" files and
    // the "adjustmotion" command.
    avInstallAssetsLayer();
  }
  if constexpr (Top >= AvLayer::World) {
    // The physics and steering services in their slots, the "steer" command and the basic
    // locomotion controller.
    avWorldInstallLayer();
  }
  if constexpr (Top >= AvLayer::Net) {
    // The message-bus service "Parlo" and its connection commands.
    AvScene::registerExtension("message bus", AvSceneSlot::ParloManager,
                               &AvParloManager::installInScene,
                               &AvParloManager::uninstallFromScene);
    AvCommandManager::registerCommandProvider("parlo", &avAddParloCommands);
    // The world-state service "Data View Exchange", which reads the "dvx" texts.
    AvScene::registerExtension("world state", AvSceneSlot::DVXManager,
                               &AvDVXManager::installInScene, &AvDVXManager::uninstallFromScene);
    setDvxCommandReader(&AvDVXManager::readCommand);
    // The remote debugger's server, listening on loopback from each scene's start.
    AvScene::registerExtension("debugger", AvSceneSlot::DebuggerServer,
                               &AvNetRemoteDebugger::installInScene,
                               &AvNetRemoteDebugger::uninstallFromScene);
    AvCommandManager::registerCommandProvider("debugger", &avAddDebuggerCommands);
    // The skeleton-streaming service "Rigcast", as the scene's skeleton streamer too.
    AvScene::registerExtension("skeleton streaming", AvSceneSlot::RigcastManager,
                               &AvRigcastManager::installInScene,
                               &AvRigcastManager::uninstallFromScene);
  }
  if constexpr (Top >= AvLayer::Render) {
    // Model readers register the texture images they name.
    AvmTextureManager::installAsModelTextureLoader();
    // The scene graph's root: skeleton drawings and meshes hang under it; viewers draw it.
    AvScene::registerExtension(
        "root group", AvSceneSlot::RootGroup,
        [](AvScene& s) {
          auto* root = new GmSnGroup;
          root->ref();
          s.setRootGroup(root);
          // Every pawn given a skeleton gets its drawing under it.
          s.setPawnVisualFactory(&AvmPawnVisual::make);
          // Mesh files onto characters and pawns.
          static AvmMeshLoader meshLoader;
          s.setPawnMeshLoader(&meshLoader);
          // Shader support is checked anew in the next viewer's context.
          AvmShaderManager::singleton().setViewer(nullptr);
        },
        [](AvScene& s) {
          if (s.getRootGroup()) s.getRootGroup()->unref();
          AvmShaderManager::singleton().setViewer(nullptr);
        });
  }
  if constexpr (Top >= AvLayer::Python) {
    // The module "Avatera" joins the table of modules built into the interpreter (before it
    // starts), and the extension "python" gives each new scene the interpreter as its script
    // runner once initPython (or an import of the extension module) has started one.
    avPythonInstallLayer();
  }
}
