/*
 * Builds, runs and tears down the scene that ties managers, services, scripts, attributes and
 * commands together. initialize walks the manager slots in enum order, makes a slot's built-in
 * manager and then runs the install hooks registered for that slot; cleanup releases them in an
 * order of its own, and reset is cleanup followed by initialize. Attribute changes arrive through
 * notify, which applies them to audio, logging and scale. Per-frame calls go to the scripts first
 * and then to the services. A hook takes part only if it is registered before initialize reaches
 * its slot.
 */
#include "scene/av_scene.h"

#include <algorithm>
#include <xercesc/util/PlatformUtils.hpp>

#include "controllers/av_face_definition.h"
#include "controllers/kinect_processor.h"
#include "controllers/me_controller_type_names.h"
#include "gm/bool_attribute.h"
#include "gm/double_attribute.h"
#include "gm/gm_map_keys.h"
#include "gm/kcom_log.h"
#include "scene/av_audio_player_control.h"
#include "scene/av_character.h"
#include "scene/av_command_processor.h"
#include "scene/av_event_manager.h"
#include "scene/av_heightfield.h"
#include "scene/av_message_sender.h"
#include "scene/av_navigation_mesh.h"
#include "scene/av_profiler.h"
#include "scene/av_reach_manager.h"
#include "scene/av_script.h"
#include "scene/av_script_runner.h"
#include "scene/av_service.h"
#include "scene/av_service_manager.h"
#include "scene/av_simulation_manager.h"
#include "scene/forward_log_listener.h"
#include "scene/gm_viewer_factory.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_joint_map_manager.h"
#include "skeleton/av_motion_event.h"
#include "skeleton/av_retarget_manager.h"
#include "synthesis/av_animation_blend_manager.h"

namespace {

// One registered pair of hooks. The slot decides when they run, the name must be unique, and
// uninstall may be null.
struct Extension {
  std::string name;
  AvSceneSlot slot;
  AvScene::ExtensionHook install;
  AvScene::ExtensionHook uninstall;
};

// Function-local, so that registrars of other files may run before this file's statics.
std::vector<Extension>& extensions() {
  static std::vector<Extension> list;
  return list;
}

// The services the scene registers, in the order it registers them.
constexpr AvSceneSlot kServiceOrder[] = {
    AvSceneSlot::SteerManager,     AvSceneSlot::PhysicsManager, AvSceneSlot::RigcastManager,
    AvSceneSlot::CollisionManager, AvSceneSlot::ParloManager,   AvSceneSlot::DVXManager,
};

// Cleanup's release order. The message bus goes later, after its farewell message; the parser
// and the remote debugger live until the scene is destroyed.
constexpr AvSceneSlot kReleaseOrder[] = {
    AvSceneSlot::SimulationManager, AvSceneSlot::Profiler,           AvSceneSlot::BmlProcessor,
    AvSceneSlot::BlendManager,      AvSceneSlot::ReachManager,       AvSceneSlot::SteerManager,
    AvSceneSlot::ServiceManager,    AvSceneSlot::PhysicsManager,     AvSceneSlot::GestureMapManager,
    AvSceneSlot::JointMapManager,   AvSceneSlot::RigcastManager,     AvSceneSlot::CollisionManager,
    AvSceneSlot::DiphoneManager,    AvSceneSlot::BehaviorSetManager, AvSceneSlot::RetargetManager,
    AvSceneSlot::EventManager,      AvSceneSlot::AssetManager,       AvSceneSlot::SpeechManager,
    AvSceneSlot::CommandManager,    AvSceneSlot::DVXManager,         AvSceneSlot::KinectProcessor,
};

// Filled once and kept through a reset: installExtensions skips them while they are filled, and
// only the destructor uninstalls them.
constexpr AvSceneSlot kLifetimeSlots[] = {
    AvSceneSlot::Parser,
    AvSceneSlot::DebuggerServer,
    AvSceneSlot::DebuggerClient,
    AvSceneSlot::DebuggerUtility,
};

bool isLifetimeSlot(AvSceneSlot slot) {
  return std::find(std::begin(kLifetimeSlots), std::end(kLifetimeSlots), slot) !=
         std::end(kLifetimeSlots);
}


// While the process-wide scene is being destroyed it is no longer published, yet its cleanup
// may still reach for it; handing it out keeps a second scene from being built meanwhile.
AvScene* g_sceneBeingDestroyed = nullptr;

constexpr const char* kEnableConsoleLoggingDescription =
    "Writes every log line to standard output. Turning it off removes every log listener.";

// A failure is logged and swallowed, so the scene is still created.
void initialiseXmlLibrary() {
  try {
    xercesc::XMLPlatformUtils::Initialize();
  } catch (...) {
    LOG("ERROR: The XML parser library could not be initialised.");
  }
}

}  // namespace

AvScene::AvScene() : _forwarder(std::make_unique<ForwardLogListener>()) { initialize(); }

// Leaves the scene without managers or attributes until published() runs initialize.
AvScene::AvScene(DeferInitialisation) : _forwarder(std::make_unique<ForwardLogListener>()) {}

AvSceneServices* AvScene::createProcessScene() {
  initialiseXmlLibrary();
  return new AvScene(DeferInitialisation{});
}

void AvScene::installAsSceneServices() { AvSceneServices::installFactory(&createProcessScene); }

void AvScene::published() { initialize(); }

// cleanup comes first because it still uses the slots and the log. The logger holds plain pointers
// to listeners this scene owns, so they must be taken out before the members are destroyed.
AvScene::~AvScene() {
  cleanup(true);
  for (AvSceneSlot slot : kLifetimeSlots) uninstallExtensions(slot);
  kcom::Log::g_logger.RemoveListener(_forwarder.get());
  if (_consoleListener) kcom::Log::g_logger.RemoveListener(_consoleListener.get());
  stopFileLogging();
}

// Builds the scene when there is none, so code that only wants to look should use peekScene.
// During destruction it returns the dying scene. The cast also fails for a services object of
// another class, which leads to the same replacement path as null.
AvScene* AvScene::getScene() {
  if (g_sceneBeingDestroyed) return g_sceneBeingDestroyed;
  auto* scene = dynamic_cast<AvScene*>(AvSceneServices::get());
  if (!scene) {
    // Another factory was installed after ours; the scene layer's own object wins.
    AvSceneServices::installFactory(&createProcessScene);
    scene = static_cast<AvScene*>(AvSceneServices::get());
  }
  return scene;
}

// exists() is asked before get(), because get() may build a scene. The result is null when the
// services object is of another class.
AvScene* AvScene::peekScene() {
  if (g_sceneBeingDestroyed) return g_sceneBeingDestroyed;
  if (!AvSceneServices::exists()) return nullptr;
  return dynamic_cast<AvScene*>(AvSceneServices::get());
}

// The second test makes a nested call from within cleanup do nothing, since peekScene still
// returns the dying scene then. The marker is cleared only after destroy() returns, so it covers
// the whole destructor.
void AvScene::destroyScene() {
  AvScene* scene = peekScene();
  if (!scene || g_sceneBeingDestroyed) return;
  g_sceneBeingDestroyed = scene;
  AvSceneServices::destroy();
  g_sceneBeingDestroyed = nullptr;
}

// Only records the hooks; a scene that is already initialised gets them at its next initialize. An
// empty name, a null install hook, the Count slot or a name already taken is refused.
bool AvScene::registerExtension(const std::string& name, AvSceneSlot order, ExtensionHook install,
                                ExtensionHook uninstall) {
  if (name.empty() || !install || order == AvSceneSlot::Count) return false;
  for (const Extension& extension : extensions())
    if (extension.name == name) return false;
  extensions().push_back({name, order, install, uninstall});
  return true;
}

// Removes the record without running the uninstall hook, so what the hook installed stays in the
// scene and cleanup will no longer call that hook.
bool AvScene::unregisterExtension(const std::string& name) {
  auto& list = extensions();
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const Extension& extension) { return extension.name == name; });
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

// Both ends of the range are included. Slots run in enum order, and the hooks within a slot in the
// order they were registered.
void AvScene::installExtensions(AvSceneSlot from, AvSceneSlot to) {
  for (int i = index(from); i <= index(to); ++i) {
    const auto slot = static_cast<AvSceneSlot>(i);
    // On a reset these slots are still filled, and installing again would put a second object over
    // the one in use.
    if (isLifetimeSlot(slot) && hasManager(slot)) continue;
    // A copy: an install may register further extensions.
    const std::vector<Extension> list = extensions();
    for (const Extension& extension : list)
      if (extension.slot == slot) extension.install(*this);
  }
}

// Hooks run in reverse order of registration, so a later one can still use what an earlier one
// installed. The slot is cleared after them, which lets a hook still find its object there, and it
// is cleared even when no hook exists.
void AvScene::uninstallExtensions(AvSceneSlot slot) {
  const std::vector<Extension> list = extensions();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->slot == slot && it->uninstall) it->uninstall(*this);
  clearSlot(slot);
}

// Forgets the slot's pointers without freeing anything, so the objects must be released by the
// uninstall hooks or by cleanup.
void AvScene::clearSlot(AvSceneSlot slot) {
  switch (slot) {
// The slot list expands this into one case per listed slot, each setting its own member. Command
// and message slots hold two pointers each and are written out by hand below.
#define AV_SCENE_CLEAR_SLOT(name, Manager) \
  case AvSceneSlot::name:                  \
    _slot##name = nullptr;                 \
    break;
    AV_SCENE_MANAGER_SLOTS(AV_SCENE_CLEAR_SLOT)
#undef AV_SCENE_CLEAR_SLOT
    case AvSceneSlot::CommandManager:
      _commandManager = nullptr;
      _commandProcessor = nullptr;
      break;
    case AvSceneSlot::ParloManager:
      _parloManager = nullptr;
      _messageSender = nullptr;
      break;
    default:
      break;
  }
  // Count marks the end of the slots and has no entry in the service array.
  if (slot != AvSceneSlot::Count) _slotServices[index(slot)] = nullptr;
}

// A slot counts as filled when either its service entry or one of its typed pointers is set, the
// same members that clearSlot empties.
bool AvScene::hasManager(AvSceneSlot slot) const {
  if (getSlotService(slot)) return true;
  switch (slot) {
#define AV_SCENE_SLOT_FILLED(name, Manager) \
  case AvSceneSlot::name:                   \
    return _slot##name != nullptr;
    AV_SCENE_MANAGER_SLOTS(AV_SCENE_SLOT_FILLED)
#undef AV_SCENE_SLOT_FILLED
    case AvSceneSlot::CommandManager:
      return _commandManager || _commandProcessor;
    case AvSceneSlot::ParloManager:
      return _parloManager || _messageSender;
    default:
      break;
  }
  return false;
}

// Also drops any service registered for the slot, since the command manager comes without one.
void AvScene::setCommandManager(AvCommandManager* manager, AvCommandProcessor* processor) {
  _commandManager = manager;
  _commandProcessor = processor;
  _slotServices[index(AvSceneSlot::CommandManager)] = nullptr;
}

// The three pointers are kept apart because they serve different users: the service entry is
// registered and asked whether it is enabled, while the sender carries the messages. Any of them
// may be null.
void AvScene::setParloManager(AvParloManager* manager, AvService* service,
                              AvMessageSender* sender) {
  _parloManager = manager;
  _slotServices[index(AvSceneSlot::ParloManager)] = service;
  _messageSender = sender;
}

// Expects an empty scene, either new or just cleaned up. The order is managers, services, parser
// and debugger, attributes, logging, then the remaining slots, so later steps can rely on earlier
// ones.
void AvScene::initialize() {
  _processId.clear();
  createDefaultControllers();
  setCharacterListener(nullptr);

  for (int i = 0; i <= index(AvSceneSlot::DVXManager); ++i) {
    const auto slot = static_cast<AvSceneSlot>(i);
    switch (slot) {
      case AvSceneSlot::SimulationManager:
        _simulationManager = new AvSimulationManager;
        // Passes the address of the map, so scripts added later are seen without another call.
        // cleanup does not empty the map, and a reset hands the same one to the new manager.
        _simulationManager->setScripts(&_scripts);
        break;
      case AvSceneSlot::Profiler:
        _profiler = new AvProfiler;
        break;
      case AvSceneSlot::BlendManager:
        setBlendManager(new AvAnimationBlendManager);
        break;
      case AvSceneSlot::ReachManager:
        setReachManager(new AvReachManager);
        break;
      case AvSceneSlot::ServiceManager:
        _serviceManager = new AvServiceManager;
        break;
      case AvSceneSlot::EventManager:
        _eventManager = new AvEventManager;
        break;
      case AvSceneSlot::JointMapManager:
        AvJointMapManager::install(*this);
        break;
      case AvSceneSlot::RetargetManager:
        AvRetargetManager::install(*this);
        break;
      case AvSceneSlot::AssetManager:
        setAssetManager(new AvAssetManager);
        break;
      default:
        break;
    }
    // Runs after the built-in manager of the slot exists, so a hook can use it and the managers of
    // earlier slots.
    installExtensions(slot, slot);
  }

  // The base version is called because the scale attribute is not defined yet; its default below
  // repeats the same 0.01.
  AvSceneServices::setScale(0.01f);

  // Done after the loop because the order of services differs from the order of slots, and hooks
  // may fill a service slot at any point in the loop. Empty slots are skipped.
  for (AvSceneSlot slot : kServiceOrder)
    if (AvService* service = _slotServices[index(slot)]) _serviceManager->addService(service);

  installExtensions(AvSceneSlot::Parser, AvSceneSlot::DebuggerUtility);
  _remoteMode = false;

  defineAttributes();
  replaceLogListenersByForwarder();
  // The log no longer holds the file listener of the scene before a reset; an extension below
  // may start a new one.
  _fileLogListener.reset();

  setMediaPath(".");
  installExtensions(AvSceneSlot::RootGroup, AvSceneSlot::KinectProcessor);
  // Set after the slot's hooks, so the built-in processor is the one in place afterwards.
  setKinectProcessor(new KinectProcessor);

  // The idle state every parameterized-animation controller falls back to.
  getBlendManager()->createBlend0D(MeTypeNames::PseudoIdle());
}

// The names are used elsewhere as plain strings: notify acts on internalAudio,
// enableConsoleLogging and scale, cleanup reads internalAudio, and several accessors use the
// others. Renaming one here means changing those places too.
void AvScene::defineAttributes() {
  createBoolAttribute("internalAudio", false, true, "", 10, false, false, false,
                      "Use Avatera's internal audio player.");
  createStringAttribute("speechRelaySoundCacheDir", "../../../..", true, "", 20, false, false,
                        false, "Directory where sound files from speech relays will be placed. ");
  createDoubleAttribute("scale", 0.01, true, "", 30, false, false, false,
                        "The scale of scene (1 = meters, .01 = centimeters, etc).");
  createIntAttribute("colladaTrimFrames", 0, true, "", 40, false, false, false,
                     "Number of frames to be trimmed in the front when loading a collada motion.");
  createBoolAttribute("useFastXMLParsing", false, true, "", 50, false, false, false,
                      "Use faster parsing when reading XML from a file.");
  createBoolAttribute(
      "delaySpeechIfNeeded", true, true, "", 60, false, false, false,
      "Delays any speech until other behaviors specified in the same BML need to execute "
      "beforehand. This can occur when a gesture is synchronized to a word early in the "
      "utterance, and the gesture motion needs to be played for awhile before the synch point.");
  createBoolAttribute("useXMLCache", false, true, "", 500, false, false, false,
                      "Cache the XML used when processing audio files.");
  createBoolAttribute("useXMLCacheAuto", false, true, "", 510, false, false, false,
                      "Automatically add the XML to the cache when processing audio files after "
                      "playing for the first time.");
  createStringAttribute("defaultCharacter", "", true, "", 550, false, false, false,
                        "Default character when processing BML.");
  createStringAttribute("defaultRecipient", "ALL", true, "", 550, false, false, false,
                        "Default recipient when processing BML.");
  createIntAttribute("queuedCommandsIndex", 1, true, "", 560, false, false, false,
                     "Unique identifier when executing sequence commands.");
  createIntAttribute("bmlIndex", 1, true, "", 560, false, false, false,
                     "Unique identifier when executing BML commands.");
  createBoolAttribute("enableConsoleLogging", false, true, "", 70, false, false, false,
                      kEnableConsoleLoggingDescription);
  createBoolAttribute("debuggerPythonRequests", false, true, "", 580, false, false, false,
                      "Runs the Python code of remote-debugger requests (any peer on a loopback "
                      "message bus can send them).");
}

// Also drops the console listener, which agrees with enableConsoleLogging starting as false. The
// listener object itself is kept for later use.
void AvScene::replaceLogListenersByForwarder() {
  kcom::Log::g_logger.RemoveAllListeners();
  kcom::Log::g_logger.AddListener(_forwarder.get());
}

// Empties the scene while its managers still exist, then releases the managers, and last drops the
// factories and interfaces that subsystems installed. The flag only decides whether the audio
// player may open again.
void AvScene::cleanup(bool destroying) {
  // The clock is halted before anything is removed, and the manager is null if an earlier cleanup
  // has already released it.
  if (_simulationManager) {
    _simulationManager->stop();
    _simulationManager->setSimDt(0.0f);
  }
  // A delete callback may create characters and pawns again: a few more passes take those,
  // and what still comes after them goes without telling the listener, so that nothing
  // outlives the scene.
  for (int pass = 0; pass < 3 && !_pawns.empty(); ++pass) {
    removeAllCharacters();
    removeAllPawns();
  }
  // For example, a callback that makes a new pawn at every removal leaves one after each of the
  // three passes. The removal here runs with no listener, so nothing is told and the chain ends.
  if (!_pawns.empty()) {
    LOG("WARNING: Characters and pawns made while the scene was emptied are removed too.");
    setCharacterListener(nullptr);
    removeAllCharacters();
    removeAllPawns();
  }

  // These must be emptied now, while their managers are alive; the release loop below deletes
  // them.
  getJointMapManager()->removeAllJointMaps();
  if (AvAnimationBlendManager* blends = getBlendManager()) {
    blends->removeAllBlends();
    blends->removeAllTransitions();
  }
  _faceDefinitions.clear();

  // Every service is stopped, enabled or not, before any of them is released.
  if (_serviceManager)
    for (auto& entry : _serviceManager->getServices()) entry.second->stop();

  // Queued commands would otherwise outlive the characters and attributes they name.
  if (_commandProcessor) {
    _commandProcessor->clearActiveSequences();
    _commandProcessor->clearPendingSequences();
  }

  // Read now because the next line clears the attributes, while the value is needed at the end for
  // the audio player. The cast covers an attribute that is missing or not boolean.
  const bool internalAudio = dynamic_cast<BoolAttribute*>(getAttribute("internalAudio")) &&
                             getBoolAttribute("internalAudio");
  clearAttributes();
  removeDefaultControllers();
  if (AvAssetManager* assets = getAssetManager())
    for (const char* kind : {"script", "motion", "mesh", "audio"})
      assets->removeAllAssetPaths(kind);

  // Each round frees the slot's built-in object, then runs the slot's uninstall hooks and clears
  // its pointers. A hook therefore can't count on the built-in object of its own slot, only on
  // those of slots later in the list.
  for (AvSceneSlot slot : kReleaseOrder) {
    switch (slot) {
      case AvSceneSlot::SimulationManager:
        delete _simulationManager;
        _simulationManager = nullptr;
        break;
      case AvSceneSlot::Profiler:
        delete _profiler;
        _profiler = nullptr;
        break;
      case AvSceneSlot::BlendManager:
        delete getBlendManager();
        setBlendManager(nullptr);
        break;
      case AvSceneSlot::ReachManager:
        delete getReachManager();
        setReachManager(nullptr);
        break;
      case AvSceneSlot::ServiceManager:
        delete _serviceManager;
        _serviceManager = nullptr;
        break;
      case AvSceneSlot::EventManager:
        delete _eventManager;
        _eventManager = nullptr;
        break;
      case AvSceneSlot::JointMapManager:
        AvJointMapManager::uninstall(*this);
        break;
      case AvSceneSlot::RetargetManager:
        AvRetargetManager::uninstall(*this);
        break;
      case AvSceneSlot::AssetManager:
        delete getAssetManager();
        setAssetManager(nullptr);
        break;
      case AvSceneSlot::KinectProcessor:
        delete getKinectProcessor();
        setKinectProcessor(nullptr);
        break;
      default:
        break;
    }
    uninstallExtensions(slot);
  }
  uninstallExtensions(AvSceneSlot::RootGroup);

  // The player is re-opened only for a scene that goes on and wants it; a destroyed scene
  // leaves none behind.
  if (_audioPlayer) {
    // Closed in either case. With internalAudio on, a reset opens it again, while a destroyed
    // scene leaves it closed.
    _audioPlayer->close();
    if (internalAudio && !destroying) _audioPlayer->open();
  }

  // Fetched before the uninstall, which clears the entry. The farewell needs both an enabled
  // service and a sender.
  AvService* messageBus = _slotServices[index(AvSceneSlot::ParloManager)];
  if (messageBus && messageBus->isEnable() && _messageSender) _messageSender->send("vrProcEnd avm");
  uninstallExtensions(AvSceneSlot::ParloManager);
  // Linux needs no release of the interpreter's extension modules.

  _cameraTracks.clear();
  _activeCameraName.clear();
  releaseViewers();
  // Their subsystems install them again with the next initialisation.
  _heightfield.reset();
  // Until a subsystem installs a factory again, createHeightfield returns null.
  _heightfieldFactory = nullptr;
  _navigationMesh.reset();
  _navigationMeshFactory = nullptr;
  _pawnVisualFactory = nullptr;
  _pawnCollision = nullptr;
  _pawnPhysics = nullptr;
  _steeringSpace = nullptr;
  _characterSteering = nullptr;
  _speechBackends = nullptr;
  _bmlRequests = nullptr;
  _pawnMeshLoader = nullptr;
  _skeletonStreamer = nullptr;
  _remoteDebugger = nullptr;
}

// The old heightfield is freed before the new one is made, so there is never more than one and
// earlier pointers become invalid. The result is null without a factory.
AvHeightfield* AvScene::createHeightfield() {
  _heightfield.reset();
  if (_heightfieldFactory) _heightfield.reset(_heightfieldFactory());
  return _heightfield.get();
}

void AvScene::removeHeightfield() { _heightfield.reset(); }

void AvScene::removeNavigationMesh() { _navigationMesh.reset(); }

void AvScene::handleMotionEvent(AvMotionEvent* event, double time) {
  if (_eventManager) _eventManager->handleEvent(event, time);
}

// The scene object stays the same, so pointers to it remain valid, but pointers to its managers,
// pawns and attributes do not. The lifetime slots and the script map are kept.
void AvScene::reset() {
  cleanup(false);
  initialize();
}

// Called when an observed attribute changes. The subject is told apart by its attribute type and
// then by name; other attributes are ignored.
void AvScene::notify(AvSubject* subject) {
  if (auto* flag = dynamic_cast<BoolAttribute*>(subject)) {
    if (flag->getName() == "internalAudio") {
      // Without a player, switching on logs an error, while switching off passes silently because
      // there is nothing to close.
      if (!_audioPlayer) {
        if (flag->getValue()) LOG("ERROR: No internal audio player is available.");
        return;
      }
      if (flag->getValue())
        _audioPlayer->open();
      else
        _audioPlayer->close();
      return;
    }
    if (flag->getName() == "enableConsoleLogging") {
      // This takes out the scene's forwarder and a file listener as well, not just the console
      // output.
      if (!flag->getValue()) {
        kcom::Log::g_logger.RemoveAllListeners();
      } else {
        // The scene's own forwarder is always installed, so true must not wait for an empty
        // log: it would never show a line.
        if (!_consoleListener) _consoleListener = std::make_unique<kcom::Log::StdoutListener>();
        if (!kcom::Log::g_logger.HasListener(_consoleListener.get()))
          kcom::Log::g_logger.AddListener(_consoleListener.get());
      }
    }
    // A boolean attribute is finished here, whatever its name; only other subjects reach the scale
    // test.
    return;
  }
  if (auto* value = dynamic_cast<DoubleAttribute*>(subject))
    if (value->getName() == "scale") setScale(static_cast<float>(value->getValue()));
}

// Keeps the scene's scale and the attribute in step, whichever was changed first. The value passes
// through float, so a scale of 0.01 is stored in the attribute as about 0.0099999998; don't
// compare it for equality with the double. Before the attributes are defined only the base value
// is set.
void AvScene::setScale(float scale) {
  AvSceneServices::setScale(scale);
  if (auto* attribute = dynamic_cast<DoubleAttribute*>(getAttribute("scale")))
    attribute->setValueFast(scale);
}

// Writes to the process-wide scene, which getScene builds if there is none.
void AvScene::setDefaultCharacter(const std::string& name) {
  getScene()->setStringAttribute("defaultCharacter", name);
}

void AvScene::setDefaultRecipient(const std::string& name) {
  getScene()->setStringAttribute("defaultRecipient", name);
}

double AvScene::getSimulationTime() const {
  return _simulationManager ? _simulationManager->getTime() : 0.0;
}

int AvScene::getColladaTrimFrames() const { return getIntAttribute("colladaTrimFrames"); }

// True only for result 0. Result 1 means the command was not handled and is logged with a text
// that depends on whether its name is known; other results return false without a line here.
bool AvScene::command(const std::string& text) {
  if (!_commandProcessor) {
    LOG("ERROR: No command manager; command '%s' not run.", text.c_str());
    return false;
  }
  // Asked first: the line may reset the scene, this object with it.
  const bool known = _commandProcessor->hasCommand(avCommandName(text.c_str()).c_str());
  // Nothing after this call may touch a member, as the command can replace the processor.
  const int result = _commandProcessor->execute(text.c_str());
  if (result == 1) LOG("%s", avUnhandledCommandLine(known, text.c_str()).c_str());
  return result == 0;
}

// True means the command was accepted for later, not that it ran or succeeded.
bool AvScene::commandAt(float delaySeconds, const std::string& text) {
  if (!_commandProcessor) {
    LOG("ERROR: No command manager; command '%s' not scheduled.", text.c_str());
    return false;
  }
  return _commandProcessor->executeLater(text.c_str(), delaySeconds) == 0;
}

// Drops sequences already running as well as those still waiting.
void AvScene::removePendingCommands() {
  if (!_commandProcessor) return;
  _commandProcessor->clearActiveSequences();
  _commandProcessor->clearPendingSequences();
}

// Uses the sender of the process-wide scene. Without one the message is logged and dropped, not
// kept for later.
void AvScene::sendParlo(const std::string& text) {
  AvScene* scene = getScene();
  if (!scene->_messageSender) {
    LOG("ERROR: No message bus; message '%s' not sent.", text.c_str());
    return;
  }
  scene->_messageSender->send(text);
}

void AvScene::sendParlo2(const std::string& kind, const std::string& arguments) {
  AvScene* scene = getScene();
  if (!scene->_messageSender) {
    LOG("ERROR: No message bus; message '%s %s' not sent.", kind.c_str(), arguments.c_str());
    return;
  }
  scene->_messageSender->send(kind, arguments);
}

// The first script under a name wins; a second is refused, not swapped in. The map stores the bare
// pointer and removeScript only erases the entry, so the script must outlive its registration and
// be freed elsewhere.
void AvScene::addScript(const std::string& name, AvScript* script) {
  if (!script) {
    LOG("Script with name %s is null. Script not added.", name.c_str());
    return;
  }
  if (_scripts.count(name)) {
    LOG("Script with name %s already exists.", name.c_str());
    return;
  }
  _scripts[name] = script;
}

void AvScene::removeScript(const std::string& name) {
  if (_scripts.erase(name) == 0) LOG("Script with name %s does not exist.", name.c_str());
}

AvScript* AvScene::getScript(const std::string& name) {
  auto it = _scripts.find(name);
  if (it == _scripts.end()) {
    LOG("Script with name %s does not exist.", name.c_str());
    return nullptr;
  }
  return it->second;
}

std::vector<std::string> AvScene::getScriptNames() const { return gm_map_keys(_scripts); }

// Scripts come before services in all three steps of a frame. This step and the after step skip
// those that are disabled.
void AvScene::beforeUpdateScriptsAndServices(double time) {
  forEachScript(_scripts, [time](AvScript* script) {
    if (script->isEnable()) script->beforeUpdate(time);
  });
  if (_serviceManager)
    for (auto& entry : _serviceManager->getServices())
      if (entry.second->isEnable()) entry.second->beforeUpdate(time);
}

void AvScene::updateScriptsAndServices(double time) {
  // isEnable is not asked in this step, so update also reaches disabled scripts and services.
  forEachScript(_scripts, [time](AvScript* script) { script->update(time); });
  if (_serviceManager)
    for (auto& entry : _serviceManager->getServices()) entry.second->update(time);
}

void AvScene::afterUpdateScriptsAndServices(double time) {
  forEachScript(_scripts, [time](AvScript* script) {
    if (script->isEnable()) script->afterUpdate(time);
  });
  if (_serviceManager)
    for (auto& entry : _serviceManager->getServices())
      if (entry.second->isEnable()) entry.second->afterUpdate(time);
}

bool AvScene::run(const std::string& statement) {
  if (!_scriptRunner) {
    LOG("ERROR: No Python interpreter; statement not run: %s", statement.c_str());
    return false;
  }
  return _scriptRunner->runStatement(statement);
}

// The extension is added only when the name has no ".py" anywhere: "walk" becomes "walk.py", and
// "walk.py" stays as it is. The file is looked up before the interpreter is checked, so a missing
// file is reported first.
bool AvScene::runScript(const std::string& name) {
  const std::string fileName = name.find(".py") == std::string::npos ? name + ".py" : name;
  AvAssetManager* assets = getAssetManager();
  const std::string path = assets ? assets->findFileName("script", fileName) : std::string();
  if (path.empty()) {
    LOG("Could not find Python script '%s'", name.c_str());
    return false;
  }
  if (!_scriptRunner) {
    LOG("ERROR: No Python interpreter; script '%s' not run.", path.c_str());
    return false;
  }
  return _scriptRunner->runFile(path);
}

std::vector<std::string> AvScene::getEventHandlerNames() const {
  std::vector<std::string> names;
  if (!_eventManager) return names;
  for (const auto& entry : _eventManager->getEventHandlers()) names.push_back(entry.first);
  return names;
}

// A name already in use gives null, not the existing definition. The scene owns the result, which
// lasts until it is removed or the scene is cleaned up.
AvFaceDefinition* AvScene::createFaceDefinition(const std::string& name) {
  if (_faceDefinitions.count(name)) {
    LOG("Face definition named '%s' already exists.", name.c_str());
    return nullptr;
  }
  auto& slot = _faceDefinitions[name];
  slot = std::make_unique<AvFaceDefinition>(name);
  return slot.get();
}

void AvScene::removeFaceDefinition(const std::string& name) {
  auto it = _faceDefinitions.find(name);
  if (it == _faceDefinitions.end()) {
    LOG("Face definition named '%s' does not exist.", name.c_str());
    return;
  }
  _faceDefinitions.erase(it);
}

// Searches by the name given at creation, which stays the key even if the definition is renamed. A
// miss is logged, so this is not a quiet way to test for existence.
AvFaceDefinition* AvScene::getFaceDefinition(const std::string& name) {
  auto it = _faceDefinitions.find(name);
  if (it == _faceDefinitions.end()) {
    LOG("Face definition named '%s' does not exist.", name.c_str());
    return nullptr;
  }
  return it->second.get();
}

std::vector<std::string> AvScene::getFaceDefinitionNames() const {
  // A script may have renamed a definition: each answers with its own name.
  std::vector<std::string> names;
  names.reserve(_faceDefinitions.size());
  for (const auto& entry : _faceDefinitions) names.push_back(entry.second->getName());
  return names;
}
