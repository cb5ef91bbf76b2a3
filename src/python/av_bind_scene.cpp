// The scene, the last class of the module.
#include "bml/av_behavior_set_manager.h"
#include "bml/av_bml_processor.h"
#include "bml/av_gesture_map_manager.h"
#include "bml/av_parser.h"
#include "controllers/av_face_definition.h"
#include "net/av_rigcast_manager.h"
#include "python/av_bind_asset_operations.h"
#include "python/av_binding.h"
#include "python/av_python_module.h"
#include "scene/av_character.h"
#include "scene/av_character_listener.h"
#include "scene/av_event_manager.h"
#include "scene/av_pawn.h"
#include "scene/av_profiler.h"
#include "scene/av_reach_manager.h"
#include "scene/av_scene.h"
#include "scene/av_script.h"
#include "scene/av_service_manager.h"
#include "scene/av_simulation_manager.h"
#include "scene/gm_camera.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_joint_map_manager.h"
#include "skeleton/av_retarget_manager.h"
#include "speech/av_diphone_manager.h"
#include "synthesis/av_animation_blend_manager.h"
#include "world/av_collision_manager.h"
#include "world/av_physics_manager.h"
#include "world/av_steer_manager.h"

namespace py = pybind11;
using avpy::method;
using avpy::Self;

// Gives Python the scene, the object from which scripts create and look up characters, pawns and
// cameras and reach the engine's managers. Entries made with method forward to the C++ member. The
// lambdas for scripts and the listener do more, because the scene receives plain pointers to
// objects that Python may own: they pin the Python object under a string key tied to the scene, so
// it outlives the script's own variables. The shared asset operations are added to the same class
// at the end.
void bindScene(py::module_& module) {
  // The class object is kept in a variable because bindAssetOperations adds to it after this
  // chain. The cast on update picks the overload without arguments. Some Python names differ from
  // the C++ ones: parlo, parlo2 and run call sendParlo, sendParlo2 and runScript, while
  // getStateManager and getBlendManager both call getBlendManager, so a change to that member
  // shows under both names. The system parameter functions are static and bound without method, so
  // AvScene.getSystemParameter(name) can be called on the class with no scene object in hand.
  py::class_<AvScene, AvObject> scene(module, "AvScene");
  // No constructor: the process has one scene, which getScene gives.
  scene.def("update", method<AvScene>(static_cast<void (AvScene::*)()>(&AvScene::update)))
      .def("setProcessId", method<AvScene>(&AvScene::setProcessId), py::arg("id"))
      .def("getProcessId", method<AvScene>(&AvScene::getProcessId))
      .def("createCharacter", method<AvScene>(&AvScene::createCharacter), py::arg("name"),
           py::arg("objectClass"),
           "Creates a new character given character name. \n Input: character name \nOutput: "
           "character object \n The object class is the host's own label for the kind of "
           "character (\"human\"), handed on with its creation; the engine does not interpret "
           "it. A name that is empty or taken gives None, with a log line.")
      .def("createPawn", method<AvScene>(&AvScene::createPawn), py::arg("name"))
      .def("createFaceDefinition", method<AvScene>(&AvScene::createFaceDefinition), py::arg("name"))
      .def("getFaceDefinition", method<AvScene>(&AvScene::getFaceDefinition), py::arg("name"))
      .def("getNumFaceDefinitions", method<AvScene>(&AvScene::getNumFaceDefinitions))
      .def("getFaceDefinitionNames", method<AvScene>(&AvScene::getFaceDefinitionNames),
           "Return a list of all face definition names. \n Input: NULL \nOutput: list of face "
           "definition names.")
      .def("removeCharacter", method<AvScene>(&AvScene::removeCharacter), py::arg("name"),
           "Remove the character given its name. \n Input: character name \n Output: NULL")
      .def("removeAllCharacters", method<AvScene>(&AvScene::removeAllCharacters))
      .def("removePawn", method<AvScene>(&AvScene::removePawn), py::arg("name"),
           "Remove the pawn given its name. \n Input: pawn name \n Output: NULL")
      .def("removeAllPawns", method<AvScene>(&AvScene::removeAllPawns))
      .def("getNumPawns", method<AvScene>(&AvScene::getNumPawns),
           "Returns the number of pawns.\n Input: NULL \nOutput: number of pawns.")
      .def("getNumCharacters", method<AvScene>(&AvScene::getNumCharacters),
           "Returns the number of characters.\n Input: NULL \nOutput: number of characters.")
      .def("getPawn", method<AvScene>(&AvScene::getPawn), py::arg("name"),
           "Returns the pawn object given its name. \n Input: pawn name \nOutput: pawn object")
      .def("getCharacter", method<AvScene>(&AvScene::getCharacter), py::arg("name"),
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
      .def("setMediaPath", method<AvScene>(&AvScene::setMediaPath), py::arg("path"))
      .def("getMediaPath", method<AvScene>(&AvScene::getMediaPath))
      .def("setDefaultCharacter", method<AvScene>(&AvScene::setDefaultCharacter), py::arg("name"))
      .def("setDefaultRecipient", method<AvScene>(&AvScene::setDefaultRecipient), py::arg("name"))
      .def("addSkeletonDefinition", method<AvScene>(&AvScene::addSkeletonDefinition),
           py::arg("name"),
           "Add an new empty skeleton into system. \n Input: skeleton name \nOutput: skeleton "
           "object")
      .def("addMotionDefinition", method<AvScene>(&AvScene::addMotionDefinition), py::arg("name"),
           py::arg("duration"),
           "Add an new empty motion into system. \n Input: motion name, motion duration "
           "\nOutput: motion object")
      .def(
          "addScript",
          [](Self<AvScene> self, const std::string& name, avpy::Arg<AvScript> script) {
            // The scene decides first whether it takes the script, and nothing is read from this
            // call. The outcome is found by looking in the scene's own table afterwards, so the
            // pin follows what the scene really holds and not what the caller asked for.
            self->addScript(name, script.ptr);
            // The scene holds the script without owning it; one made in Python stays alive
            // while it is registered.
            const auto& scripts = self->getScripts();
            // The lookup has to come after addScript, or a script added just now would not be
            // found. It uses the same name that goes into the pin's key, so table entry and pin
            // stay matched.
            auto registered = scripts.find(name);
            // Three tests guard the pin: a script was given, the name is in the table, and the
            // entry is this very pointer. The end test must precede registered->second, since an
            // end iterator may not be dereferenced. Suppose "walk" holds script A and a call
            // offers B. If the scene keeps A, the entry differs from B and the pin is left alone,
            // so A is not released while still in use. If the scene takes B, the pointers match
            // and B is pinned under "script:walk".
            if (script.ptr && registered != scripts.end() && registered->second == script.ptr)
              avpy::pin(self.ptr, "script:" + name, script.source);
          },
          py::arg("name"), py::arg("script"))
      .def(
          "removeScript",
          [](Self<AvScene> self, const std::string& name) {
            // The scene lets go of the script before the pin is dropped. The pin may be the last
            // reference to an object made in Python, so unpinning first could destroy the script
            // while the scene still had its pointer, and removeScript would then work with a
            // dangling one.
            self->removeScript(name);
            // The key must be built exactly as in addScript: removing "walk" releases
            // "script:walk". If one side changed its prefix alone, removed scripts would stay
            // pinned. The "script:" prefix also keeps a script named "listener" apart from the pin
            // that setCharacterListener uses. This runs whether or not the name was registered.
            avpy::unpin(self.ptr, "script:" + name);
          },
          py::arg("name"))
      .def("getNumScripts", method<AvScene>(&AvScene::getNumScripts))
      .def("getScriptNames", method<AvScene>(&AvScene::getScriptNames))
      .def("getScript", method<AvScene>(&AvScene::getScript), py::arg("name"))
      .def("getScale", method<AvScene>(&AvScene::getScale),
           "Returns the scene scale in meters (default is centimeters .01)")
      .def("setScale", method<AvScene>(&AvScene::setScale), py::arg("scale"))
      .def("isRemoteMode", method<AvScene>(&AvScene::isRemoteMode),
           "Returns the boolean indicating whether scene is in remote mode.")
      .def("setRemoteMode", method<AvScene>(&AvScene::setRemoteMode), py::arg("remote"))
      .def("removePendingCommands", method<AvScene>(&AvScene::removePendingCommands))
      .def(
          "setCharacterListener",
          [](Self<AvScene> self, avpy::Arg<AvCharacterListener> listener) {
            // The scene gets the new pointer before the pins are touched. Whatever the "listener"
            // key held until now is therefore still pinned during this call, so the scene does not
            // switch away from an object that has already been destroyed.
            self->setCharacterListener(listener.ptr);
            // One fixed key is enough, because the setter takes no name and the scene is given a
            // single listener. Without the pin, a call such as
            // scene.setCharacterListener(AvCharacterListener()) would leave the scene with a
            // pointer to an object that Python frees once the call returns. Unlike addScript, no
            // check comes first: the source is pinned as given.
            avpy::pin(self.ptr, "listener", listener.source);
          },
          py::arg("listener"))
      .def("getCharacterListener", method<AvScene>(&AvScene::getCharacterListener))
      .def("save", method<AvScene>(&AvScene::save), py::arg("inlineAssets"),
           "Saves the Avatera configuration. Returns a string containing Python commands "
           "representing the configuration.")
      .def("exportScene", method<AvScene>(&AvScene::exportScene), py::arg("sections"),
           py::arg("inlineAssets"),
           "Saves the entire Avatera configuration, including assets, into a given file "
           "location.")
      .def("createNavigationMesh", method<AvScene>(&AvScene::createNavigationMesh),
           py::arg("fileName"),
           "Create navigation mesh from the input mesh.\n Input : OBJ file name")
      .def("startFileLogging", method<AvScene>(&AvScene::startFileLogging), py::arg("fileName"))
      .def("stopFileLogging", method<AvScene>(&AvScene::stopFileLogging))
      .def("createCamera", method<AvScene>(&AvScene::createCamera), py::arg("name"))
      .def("removeCamera", method<AvScene>(&AvScene::removeCamera), py::arg("camera"))
      .def("setActiveCamera", method<AvScene>(&AvScene::setActiveCamera), py::arg("camera"))
      .def("getActiveCamera", method<AvScene>(&AvScene::getActiveCamera))
      .def("getCamera", method<AvScene>(&AvScene::getCamera), py::arg("name"))
      .def("getNumCameras", method<AvScene>(&AvScene::getNumCameras))
      .def("getCameraNames", method<AvScene>(&AvScene::getCameraNames))
      .def("command", method<AvScene>(&AvScene::command), py::arg("text"))
      .def("commandAt", method<AvScene>(&AvScene::commandAt), py::arg("delaySeconds"),
           py::arg("text"), "Runs an old-style Avatera command at a set time in the future.")
      .def("parlo", method<AvScene>(&AvScene::sendParlo), py::arg("text"))
      .def("parlo2", method<AvScene>(&AvScene::sendParlo2), py::arg("kind"), py::arg("arguments"))
      .def("run", method<AvScene>(&AvScene::runScript), py::arg("name"))
      .def("getEventManager", method<AvScene>(&AvScene::getEventManager))
      .def("getSimulationManager", method<AvScene>(&AvScene::getSimulationManager))
      .def("getProfiler", method<AvScene>(&AvScene::getProfiler))
      .def("getBmlProcessor", method<AvScene>(&AvScene::getBmlProcessor))
      .def("getStateManager", method<AvScene>(&AvScene::getBlendManager))
      .def("getBlendManager", method<AvScene>(&AvScene::getBlendManager))
      .def("getReachManager", method<AvScene>(&AvScene::getReachManager))
      .def("getSteerManager", method<AvScene>(&AvScene::getSteerManager))
      .def("getServiceManager", method<AvScene>(&AvScene::getServiceManager))
      .def("getPhysicsManager", method<AvScene>(&AvScene::getPhysicsManager))
      .def("getRigcastManager", method<AvScene>(&AvScene::getRigcastManager))
      .def("getGestureMapManager", method<AvScene>(&AvScene::getGestureMapManager))
      .def("getJointMapManager", method<AvScene>(&AvScene::getJointMapManager))
      .def("getCollisionManager", method<AvScene>(&AvScene::getCollisionManager))
      .def("getDiphoneManager", method<AvScene>(&AvScene::getDiphoneManager))
      .def("getBehaviorSetManager", method<AvScene>(&AvScene::getBehaviorSetManager))
      .def("getRetargetManager", method<AvScene>(&AvScene::getRetargetManager))
      .def("getAssetManager", method<AvScene>(&AvScene::getAssetManager))
      .def("getParser", method<AvScene>(&AvScene::getParser))
      .def_static("setSystemParameter", &AvScene::setSystemParameter, py::arg("name"),
                  py::arg("value"), "Sets a name/value pair that persists between scene sessions.")
      .def_static("getSystemParameter", &AvScene::getSystemParameter, py::arg("name"))
      .def_static("removeSystemParameter", &AvScene::removeSystemParameter, py::arg("name"))
      .def_static("removeAllSystemParameters", &AvScene::removeAllSystemParameters)
      .def_static("getSystemParameterNames", &AvScene::getSystemParameterNames);
  // The asset operations, as the asset manager offers them.
  avpy::bindAssetOperations(scene);
}
