// The scene, the last class of the module.
#include "gm/kcom_log.h"
#include "python/av_binding.h"
#include "python/av_python_module.h"
#include "scene/av_character.h"
#include "scene/av_character_listener.h"
#include "scene/av_event_manager.h"
#include "scene/av_pawn.h"
#include "scene/av_profiler.h"
#include "scene/av_scene.h"
#include "scene/av_script.h"
#include "scene/av_service_manager.h"
#include "scene/av_simulation_manager.h"
#include "skeleton/av_asset_manager.h"

namespace py = pybind11;
using avpy::method;
using avpy::Self;

namespace {

// The asset operations the scene offers beside its asset manager's; logged and empty when the
// scene has none.
AvAssetManager* assetsOf(AvScene* scene) {
  AvAssetManager* assets = scene->getAssetManager();
  if (!assets) LOG("ERROR: The scene has no asset manager.");
  return assets;
}

template <class R, class... Args>
auto forwardToAssets(R (AvAssetManager::*operation)(Args...)) {
  return [operation](Self<AvScene> self, Args... args) -> R {
    AvAssetManager* assets = assetsOf(self.ptr);
    if (!assets) return R();
    return (assets->*operation)(args...);
  };
}
template <class R, class... Args>
auto forwardToAssets(R (AvAssetManager::*operation)(Args...) const) {
  return [operation](Self<AvScene> self, Args... args) -> R {
    AvAssetManager* assets = assetsOf(self.ptr);
    if (!assets) return R();
    return (assets->*operation)(args...);
  };
}

// An asset whose class has no script class yet.
template <class Asset>
auto unboundAsset(Asset* (AvAssetManager::*lookup)(const std::string&), const char* className) {
  return [lookup, className](Self<AvScene> self, const std::string& name) {
    AvAssetManager* assets = assetsOf(self.ptr);
    return avpy::unboundResult(assets ? (assets->*lookup)(name) : nullptr, className);
  };
}

// A manager whose class has no script class yet.
template <class Manager>
auto unboundManager(Manager* (AvScene::*getter)() const, const char* className) {
  return [getter, className](Self<AvScene> self) {
    return avpy::unboundResult((self.ptr->*getter)(), className);
  };
}

}  // namespace

void bindScene(py::module_& module) {
  py::class_<AvScene, AvObject> scene(module, "AvScene");
  // No constructor: the process has one scene, which getScene gives.
  scene.def("update", method<AvScene>(static_cast<void (AvScene::*)()>(&AvScene::update)))
      .def("setProcessId", method<AvScene>(&AvScene::setProcessId))
      .def("getProcessId", method<AvScene>(&AvScene::getProcessId))
      .def("createCharacter", method<AvScene>(&AvScene::createCharacter),
           "Creates a new character given character name. \n Input: character name \nOutput: "
           "character object")
      .def("createPawn", method<AvScene>(&AvScene::createPawn))
      .def(
          "createFaceDefinition",
          [](Self<AvScene> self, const std::string& name) {
            return avpy::unboundResult(self->createFaceDefinition(name), "AvFaceDefinition");
          })
      .def(
          "getFaceDefinition",
          [](Self<AvScene> self, const std::string& name) {
            return avpy::unboundResult(self->getFaceDefinition(name), "AvFaceDefinition");
          })
      .def("getNumFaceDefinitions", method<AvScene>(&AvScene::getNumFaceDefinitions))
      .def("getFaceDefinitionNames", method<AvScene>(&AvScene::getFaceDefinitionNames),
           "Return a list of all face definition names. \n Input: NULL \nOutput: list of face "
           "definition names.")
      .def("removeCharacter", method<AvScene>(&AvScene::removeCharacter),
           "Remove the character given its name. \n Input: character name \n Output: NULL")
      .def("removeAllCharacters", method<AvScene>(&AvScene::removeAllCharacters))
      .def("removePawn", method<AvScene>(&AvScene::removePawn),
           "Remove the pawn given its name. \n Input: pawn name \n Output: NULL")
      .def("removeAllPawns", method<AvScene>(&AvScene::removeAllPawns))
      .def("getNumPawns", method<AvScene>(&AvScene::getNumPawns),
           "Returns the number of pawns.\n Input: NULL \nOutput: number of pawns.")
      .def("getNumCharacters", method<AvScene>(&AvScene::getNumCharacters),
           "Returns the number of characters.\n Input: NULL \nOutput: number of characters.")
      .def("getPawn", method<AvScene>(&AvScene::getPawn),
           "Returns the pawn object given its name. \n Input: pawn name \nOutput: pawn object")
      .def("getCharacter", method<AvScene>(&AvScene::getCharacter),
           "Returns the character object given its name. \n Input: character name \nOutput: "
           "character object")
      .def("getPawnNames", method<AvScene>(&AvScene::getPawnNames))
      // A copy: a list that changed the scene's own bookkeeping would leave it out of step
      // with the characters.
      .def("getCharacterNames", method<AvScene>(&AvScene::getCharacterNames),
           "Returns a list of all character names.\n Input: NULL \nOutput: list of character "
           "names")
      .def("getEventHandlerNames", method<AvScene>(&AvScene::getEventHandlerNames),
           "Returns a list of names of all event handlers.\n Input: NULL \nOutput: list of event "
           "handler names")
      .def("setMediaPath", method<AvScene>(&AvScene::setMediaPath))
      .def("getMediaPath", method<AvScene>(&AvScene::getMediaPath))
      .def("setDefaultCharacter", method<AvScene>(&AvScene::setDefaultCharacter))
      .def("setDefaultRecipient", method<AvScene>(&AvScene::setDefaultRecipient))
      .def("addScript",
           [](Self<AvScene> self, const std::string& name, avpy::Arg<AvScript> script) {
             self->addScript(name, script.ptr);
             // The scene holds the script without owning it; one made in Python stays alive
             // while it is registered.
             const auto& scripts = self->getScripts();
             auto registered = scripts.find(name);
             if (script.ptr && registered != scripts.end() && registered->second == script.ptr)
               avpy::pin(self.ptr, "script:" + name, script.source);
           })
      .def("removeScript",
           [](Self<AvScene> self, const std::string& name) {
             self->removeScript(name);
             avpy::unpin(self.ptr, "script:" + name);
           })
      .def("getNumScripts", method<AvScene>(&AvScene::getNumScripts))
      .def("getScriptNames", method<AvScene>(&AvScene::getScriptNames))
      .def("getScript", method<AvScene>(&AvScene::getScript))
      .def("getScale", method<AvScene>(&AvScene::getScale),
           "Returns the scene scale in meters (default is centimeters .01)")
      .def("setScale", method<AvScene>(&AvScene::setScale))
      .def("isRemoteMode", method<AvScene>(&AvScene::isRemoteMode),
           "Returns the boolean indicating whether scene is in remote mode.")
      .def("setRemoteMode", method<AvScene>(&AvScene::setRemoteMode))
      .def("removePendingCommands", method<AvScene>(&AvScene::removePendingCommands))
      .def("setCharacterListener",
           [](Self<AvScene> self, avpy::Arg<AvCharacterListener> listener) {
             self->setCharacterListener(listener.ptr);
             avpy::pin(self.ptr, "listener", listener.source);
           })
      .def("getCharacterListener", method<AvScene>(&AvScene::getCharacterListener))
      .def("command", method<AvScene>(&AvScene::command))
      .def("commandAt", method<AvScene>(&AvScene::commandAt),
           "Runs an old-style Avatera command at a set time in the future.")
      .def("parlo", method<AvScene>(&AvScene::sendParlo))
      .def("parlo2", method<AvScene>(&AvScene::sendParlo2))
      .def("run", method<AvScene>(&AvScene::runScript))
      .def("getEventManager", method<AvScene>(&AvScene::getEventManager))
      .def("getSimulationManager", method<AvScene>(&AvScene::getSimulationManager))
      .def("getProfiler", method<AvScene>(&AvScene::getProfiler))
      .def("getBmlProcessor", unboundManager(&AvScene::getBmlProcessor, "BmlProcessor"))
      .def("getStateManager",
           unboundManager(&AvScene::getBlendManager, "AvAnimationBlendManager"))
      .def("getBlendManager",
           unboundManager(&AvScene::getBlendManager, "AvAnimationBlendManager"))
      .def("getReachManager", unboundManager(&AvScene::getReachManager, "AvReachManager"))
      .def("getSteerManager", unboundManager(&AvScene::getSteerManager, "AvSteerManager"))
      .def("getServiceManager", method<AvScene>(&AvScene::getServiceManager))
      .def("getPhysicsManager", unboundManager(&AvScene::getPhysicsManager, "AvPhysicsManager"))
      .def("getRigcastManager", unboundManager(&AvScene::getRigcastManager, "AvRigcastManager"))
      .def("getGestureMapManager",
           unboundManager(&AvScene::getGestureMapManager, "AvGestureMapManager"))
      .def(
          "getJointMapManager",
          [](Self<AvScene> self) {
            return avpy::unboundResult(self->getJointMapManager(), "AvJointMapManager");
          })
      .def("getCollisionManager",
           unboundManager(&AvScene::getCollisionManager, "AvCollisionManager"))
      .def("getDiphoneManager", unboundManager(&AvScene::getDiphoneManager, "AvDiphoneManager"))
      .def("getBehaviorSetManager",
           unboundManager(&AvScene::getBehaviorSetManager, "AvBehaviorSetManager"))
      .def(
          "getRetargetManager",
          [](Self<AvScene> self) {
            return avpy::unboundResult(self->getRetargetManager(), "AvRetargetManager");
          })
      .def("getAssetManager", method<AvScene>(&AvScene::getAssetManager))
      .def("getParser", unboundManager(&AvScene::getParser, "AvParser"))
      .def("createSkeleton", unboundAsset(&AvAssetManager::createSkeleton, "AvSkeleton"))
      .def("getSkeleton", unboundAsset(&AvAssetManager::getSkeleton, "AvSkeleton"),
           "Returns the skeleton object given its name. \n Input: skeleton name \nOutput: "
           "skeleton object")
      .def("addAssetPath", forwardToAssets(&AvAssetManager::addAssetPath),
           "Add path resource given path type and actual path string. \n Input: "
           "type(can be seq|me|ME), path \n Output: NULL")
      .def("removeAssetPath", forwardToAssets(&AvAssetManager::removeAssetPath),
           "Removes a  path resource given path type and actual path string. \n Input: "
           "type(can be cript|motion|audio), path \n Output: NULL")
      .def("removeAllAssetPaths", forwardToAssets(&AvAssetManager::removeAllAssetPaths),
           "Removes all paths resource given path type and actual path string. \n Input: "
           "type(can be script|motion|audio), path \n Output: NULL")
      .def("getAssetPaths", forwardToAssets(&AvAssetManager::getAssetPaths),
           "Returns a list of all path names for a given type: seq, me, audio, mesh.")
      .def("getLocalAssetPaths", forwardToAssets(&AvAssetManager::getLocalAssetPaths),
           "Returns a list of all path names for a given type excluding the media path: seq, "
           "me, audio, mesh.")
      .def("loadAssets", forwardToAssets(&AvAssetManager::loadAssets))
      .def("loadAssetsFromPath", forwardToAssets(&AvAssetManager::loadAssetsFromPath),
           "Loads the skeletons and motions from a given path. The path will not be stored for "
           "later use.")
      .def("addMotions", forwardToAssets(&AvAssetManager::addMotions),
           "Add motion resource given filepath and recursive flag. \n Input: path, recursive "
           "flag(boolean variable indicating whether to tranverse all the children "
           "directories) \n Output: NULL")
      .def("getMotion", unboundAsset(&AvAssetManager::getMotion, "AvMotion"))
      .def("getNumMotions", forwardToAssets(&AvAssetManager::getNumMotions))
      .def("getMotionNames", forwardToAssets(&AvAssetManager::getMotionNames))
      .def("getNumSkeletons", forwardToAssets(&AvAssetManager::getNumSkeletons))
      .def("getSkeletonNames", forwardToAssets(&AvAssetManager::getSkeletonNames),
           "Returns a list of all skeleton names.\n Input: NULL \nOutput: list of skeleton names");
}
