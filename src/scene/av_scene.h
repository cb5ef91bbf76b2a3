#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "avatera_export.h"
#include "gm/av_object.h"
#include "gm/gm_lifeline.h"
#include "gm/gm_vec.h"
#include "scene/av_general_param.h"
#include "scene/av_scene_slot.h"
#include "skeleton/av_scene_services.h"

class AvAudioPlayerControl;
class AvBmlRequests;
class AvCharacter;
class AvCharacterSteering;
class AvCommandProcessor;
class AvEventManager;
class AvFaceDefinition;
class AvHeightfield;
class AvMessageSender;
class AvMotion;
class AvNavigationMesh;
class AvPawnVisual;
class AvmPawn;
class AvPawn;
class AvPawnCollision;
class AvPawnMeshLoader;
class AvPawnPhysics;
class AvProfiler;
class AvRemoteDebugger;
class AvScript;
class AvScriptRunner;
class AvService;
class AvServiceManager;
class AvSimulationManager;
class AvSkeleton;
class AvSkeletonStreamer;
class AvSpeechBackends;
class AvSteeringSpace;
class ForwardLogListener;
class GmCamera;
class GmViewer;
class GmViewerFactory;
class MeController;
class SkSkeleton;
namespace kcom {
namespace Log {
class FileListener;
class Listener;
}  // namespace Log
}  // namespace kcom

// The one scene of the process: owns every manager and service, the scripts registry, the face
// definitions and the scene attributes. It is also the process-wide AvSceneServices, so the
// layers below reach the same object.
//
// Managers of other subsystems live in typed slots (av_scene_slot.h). Those of the layers above
// the scene are filled through extensions that each layer registers when it is installed
// (avatera_layers.h lists them); a slot left null means the subsystem is absent, and every
// caller treats it so.
class AVATERA_API AvScene : public AvSceneServices, public AvObject {
 public:
  // An extension fills (install) or empties and frees (uninstall) the slots of its subsystem.
  using ExtensionHook = void (*)(AvScene& scene);
  using ScriptMap = std::map<std::string, AvScript*>;

  // A scene built directly comes out initialised; the process-wide one is getScene's.
  AvScene();
  ~AvScene() override;

  static AvScene* getScene();
  // The process-wide scene when one exists; never creates one.
  static AvScene* peekScene();
  static void destroyScene();
  // Makes the process-wide AvSceneServices, which the layers below reach, a scene (built on
  // first use); called once when the scene layer is installed.
  static void installAsSceneServices();

  // Extensions are registered when their layer is installed (avatera_layers.h). initialize runs
  // the installs in the order of the scene's manager list (the slot given as order; several for
  // one slot in registration order), cleanup the uninstalls in the release order and in reverse
  // registration order. Installs of the parser and remote-debugger slots run only while the
  // slot is empty and their uninstalls run at destruction, since those members live across
  // resets. False (and nothing registered) for an empty name, a name already registered or a
  // null install.
  static bool registerExtension(const std::string& name, AvSceneSlot order, ExtensionHook install,
                                ExtensionHook uninstall);
  static bool unregisterExtension(const std::string& name);

  // cleanup, then initialize: every manager, service and attribute is made afresh and the
  // character listener is dropped.
  void reset();

  void notify(AvSubject* subject) override;

  // Stores the value as given; the "scale" attribute takes it clamped to its range, without
  // notifying anyone.
  void setScale(float scale);
  float getScale() const { return AvSceneServices::getScale(); }
  void setProcessId(const std::string& id) { _processId = id; }
  const std::string& getProcessId() const { return _processId; }
  void setDefaultCharacter(const std::string& name);
  void setDefaultRecipient(const std::string& name);
  void setRemoteMode(bool remote) { _remoteMode = remote; }
  bool isRemoteMode() const { return _remoteMode; }

  double getSimulationTime() const override;
  int getColladaTrimFrames() const override;
  AvPawn* findPawnWithSkeleton(SkSkeleton* skeleton) override;
  // Through the event manager; nothing without one.
  void handleMotionEvent(AvMotionEvent* event, double time) override;
  SkSkeleton* findPawnSkeleton(const std::string& name) override;
  bool findCharacterPlacement(const std::string& name, CharacterPlacement& placement) override;
  void skeletonUpdated(SkSkeleton* skeleton) override;
  void notifySkeletonChannelsChanged(SkSkeleton* skeleton) override;

  // One simulation step at the simulation manager's time: scripts' and services' early hooks,
  // due command-sequence events, every pawn's controller tree into its skeleton with the
  // characters' output and streaming, the pawns' late hooks, the remote debugger, then the
  // scripts' and services' main and late hooks. In remote mode only the debugger client runs
  // and each tree evaluates and takes the skeleton's values into its buffer. A "reset" run
  // during the step takes effect when it is over, destroying this scene: touch it no more then.
  void update();
  using AvObject::update;

  // Pawns and characters by name; the scene owns them. Names are unique across both: the
  // pawn registry holds the characters too.
  //
  // Who keeps a pawn alive: the scene, until it is removed. Removal takes the pawn out of the
  // registry at once (nothing finds it by name any more, the frame loop skips it), but while a
  // step of the scene runs (a frame, a command, the callbacks of a creation or removal: see
  // Step) the object itself lives until the outermost step has finished, so that the code that
  // called the script, handler or host callback which removed it finishes on valid memory.
  // Removing a pawn again from its own delete callback does nothing. Controllers a host keeps
  // past their pawn watch its lifeline (AvmPawn) and stop reaching it.
  //
  // Null when the name is taken or holds a NUL byte (no registry entry could ever find it),
  // and when a create callback removed the new character again.
  AvCharacter* createCharacter(const std::string& name, const std::string& type);
  AvPawn* createPawn(const std::string& name);
  void removeCharacter(const std::string& name);
  void removeAllCharacters();
  // Characters are left alone: removeCharacter removes them.
  void removePawn(const std::string& name);
  void removeAllPawns();
  AvPawn* getPawn(const std::string& name);
  AvCharacter* getCharacter(const std::string& name);
  // Plain pawns only, while getPawnNames lists the characters too.
  int getNumPawns() const { return static_cast<int>(_pawns.size() - _characters.size()); }
  int getNumCharacters() const { return static_cast<int>(_characters.size()); }
  // Creation order.
  const std::vector<std::string>& getPawnNames() const { return _pawnNames; }
  const std::vector<std::string>& getCharacterNames() const { return _characterNames; }

  // A scope in which removed pawns stay allocated (see createCharacter); steps nest, and the
  // outermost's end deletes them. Safe to leave after the scene itself went.
  class AVATERA_API Step {
   public:
    explicit Step(AvScene* scene);
    ~Step();
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

   private:
    AvScene* _scene;
    GmLifeline::Watch _watch;
  };
  // True for a pawn removed during the step that still runs.
  bool isRemoved(const AvPawn* pawn) const;
  const GmLifeline& lifeline() const { return _lifeline; }
  // name, or name followed by 0, 1, 2... until no character holds it (plain pawns' names do
  // not count).
  std::string getValidName(const std::string& name);
  // Re-key the registries after objects took new names; the lists keep creation order.
  void updatePawnNames();
  void updateCharacterNames();

  // Subsystems above the scene that pawns and the frame loop call; not owned, null when absent.
  void setPawnCollision(AvPawnCollision* collision) { _pawnCollision = collision; }
  AvPawnCollision* getPawnCollision() const { return _pawnCollision; }
  void setPawnPhysics(AvPawnPhysics* physics) { _pawnPhysics = physics; }
  AvPawnPhysics* getPawnPhysics() const { return _pawnPhysics; }
  void setSteeringSpace(AvSteeringSpace* space) { _steeringSpace = space; }
  AvSteeringSpace* getSteeringSpace() const { return _steeringSpace; }
  void setCharacterSteering(AvCharacterSteering* steering) { _characterSteering = steering; }
  AvCharacterSteering* getCharacterSteering() const { return _characterSteering; }
  void setSpeechBackends(AvSpeechBackends* backends) { _speechBackends = backends; }
  AvSpeechBackends* getSpeechBackends() const { return _speechBackends; }
  void setBmlRequests(AvBmlRequests* requests) { _bmlRequests = requests; }
  AvBmlRequests* getBmlRequests() const { return _bmlRequests; }
  void setPawnMeshLoader(AvPawnMeshLoader* loader) { _pawnMeshLoader = loader; }
  AvPawnMeshLoader* getPawnMeshLoader() const { return _pawnMeshLoader; }
  void setSkeletonStreamer(AvSkeletonStreamer* streamer) { _skeletonStreamer = streamer; }
  AvSkeletonStreamer* getSkeletonStreamer() const { return _skeletonStreamer; }
  void setRemoteDebugger(AvRemoteDebugger* debugger) { _remoteDebugger = debugger; }
  AvRemoteDebugger* getRemoteDebugger() const { return _remoteDebugger; }

  // The scene's own managers.
  AvSimulationManager* getSimulationManager() const { return _simulationManager; }
  AvProfiler* getProfiler() const { return _profiler; }
  AvServiceManager* getServiceManager() const { return _serviceManager; }
  AvEventManager* getEventManager() const { return _eventManager; }

  // Slots of the subsystems' managers, each of its own type (see AV_SCENE_MANAGER_SLOTS): getX()
  // and setX(manager, service). The scene does not own what a slot holds: whoever installs a
  // manager deletes it in its uninstall; the scene empties the slot afterwards.
#define AV_SCENE_SLOT_ACCESSORS(slot, Manager)                              \
  Manager* get##slot() const { return _slot##slot; }                        \
  void set##slot(Manager* manager, AvService* service = nullptr) {          \
    _slot##slot = manager;                                                  \
    _slotServices[index(AvSceneSlot::slot)] = service;                      \
  }
  AV_SCENE_MANAGER_SLOTS(AV_SCENE_SLOT_ACCESSORS)
#undef AV_SCENE_SLOT_ACCESSORS
  AvCommandManager* getCommandManager() const { return _commandManager; }
  AvParloManager* getParloManager() const { return _parloManager; }
  // The AvService face of a slot's manager; null when it is not a service or the slot is empty.
  AvService* getSlotService(AvSceneSlot slot) const {
    return slot == AvSceneSlot::Count ? nullptr : _slotServices[index(slot)];
  }
  // Whether a subsystem's slot holds a manager or its service face now; false for the slots of
  // the managers the scene makes itself, which have getters of their own.
  bool hasManager(AvSceneSlot slot) const;

  // The terrain: at most one heightfield, made by the factory the terrain subsystem installs
  // with each initialisation. createHeightfield replaces (and frees) the old one; null while no
  // factory is installed.
  using HeightfieldFactory = AvHeightfield* (*)();
  void setHeightfieldFactory(HeightfieldFactory factory) { _heightfieldFactory = factory; }
  AvHeightfield* createHeightfield();
  AvHeightfield* getHeightfield() const { return _heightfield.get(); }
  void removeHeightfield();

  // The terrain's height at (x, z), with its surface normal into normal (three floats) when one
  // is given; without terrain, 0 and the normal (0, 1, 0).
  float queryTerrain(float x, float z, float* normal);

  // The navigation mesh, built by the factory the navigation subsystem installs with each
  // initialisation. createNavigationMesh reads the OBJ file and replaces the old mesh by one
  // built from it; false, keeping the old mesh, when the file does not load, no factory is
  // installed or no mesh can be built from its triangles.
  using NavigationMeshFactory = AvNavigationMesh* (*)();
  void setNavigationMeshFactory(NavigationMeshFactory factory) { _navigationMeshFactory = factory; }
  bool createNavigationMesh(const std::string& fileName);
  void removeNavigationMesh();

  // Makes a pawn's drawn form; the rendering layer installs it with each initialisation, and
  // every pawn given a skeleton without a visual gets one from it.
  using PawnVisualFactory = AvPawnVisual* (*)(AvmPawn& pawn);
  void setPawnVisualFactory(PawnVisualFactory factory) { _pawnVisualFactory = factory; }
  PawnVisualFactory getPawnVisualFactory() const { return _pawnVisualFactory; }
  AvNavigationMesh* getNavigationMesh() const { return _navigationMesh.get(); }

  // Name/value pairs of the process, not of a scene: they outlive reset and destroyScene.
  static void setSystemParameter(const std::string& name, const std::string& value);
  // Empty when absent.
  static std::string getSystemParameter(const std::string& name);
  static void removeSystemParameter(const std::string& name);
  static void removeAllSystemParameters();
  // In name order.
  static std::vector<std::string> getSystemParameterNames();

  // Cameras are pawns too, registered under the same name, so a camera cannot take the name
  // of a pawn or character. The first camera made becomes the active one; removing the active
  // camera leaves none active. Null when refused.
  GmCamera* createCamera(const std::string& name);
  void removeCamera(GmCamera* camera);
  // Null for none.
  void setActiveCamera(GmCamera* camera);
  GmCamera* getActiveCamera() const;
  // Null, with a log line, when there is none of that name.
  GmCamera* getCamera(const std::string& name) const;
  int getNumCameras() const { return static_cast<int>(_cameras.size()); }
  // In name order.
  std::vector<std::string> getCameraNames() const;

  // Camera tracks keep the active camera at its present offset from a pawn's joint, in x and z
  // always and in height unless the joint stays within the track's hold threshold of its hold
  // height (both start at 0, which holds nothing). Scripts move the camera with
  // updateTrackedCameras; the frame loop does not. A track whose pawn or joint has gone moves
  // nothing.
  void setCameraTrack(const std::string& objectName, const std::string& jointName);
  void removeCameraTrack();
  bool hasCameraTrack() const { return !_cameraTracks.empty(); }
  void updateTrackedCameras();

  // One eyelid regulator, saccade, breathing and gaze controller, never evaluated: characters
  // take their default attributes from them.
  const std::vector<MeController*>& getDefaultControllers() const { return _defaultControllers; }

  // The host's viewers, not owned. The factories are owned: setting one deletes the one it
  // replaces, and cleanup hands the viewers back to them and deletes them.
  GmViewer* getViewer() const { return _viewer; }
  void setViewer(GmViewer* viewer) { _viewer = viewer; }
  GmViewer* getOgreViewer() const { return _ogreViewer; }
  void setOgreViewer(GmViewer* viewer) { _ogreViewer = viewer; }
  GmViewerFactory* getViewerFactory() const { return _viewerFactory.get(); }
  void setViewerFactory(GmViewerFactory* factory);
  GmViewerFactory* getOgreViewerFactory() const { return _ogreViewerFactory.get(); }
  void setOgreViewerFactory(GmViewerFactory* factory);

  // Adds a log listener that writes every line to the file, emptied first. A second call stops
  // and frees the listener of the first.
  void startFileLogging(const std::string& fileName);
  void stopFileLogging();

  // The scene as a Python script that rebuilds it (AvSceneWriter): every section but the
  // positions; the named sections; or the short placement script of cameras, pawns and
  // characters. inlineAssets writes the characters' skeletons and the motion definitions into
  // the script instead of loading the assets from the search paths.
  std::string save(bool inlineAssets);
  std::string exportScene(const std::vector<std::string>& sections, bool inlineAssets);
  std::string saveSceneSetting();

  // The asset manager's operations of the same names; nothing (empty, null or 0) after cleanup
  // left the scene without one.
  std::vector<std::string> getAssetPaths(const std::string& type);
  std::vector<std::string> getLocalAssetPaths(const std::string& type);
  void addAssetPath(const std::string& type, const std::string& path);
  void removeAssetPath(const std::string& type, const std::string& path);
  void removeAllAssetPaths(const std::string& type);
  void loadAssets();
  void loadAsset(const std::string& file);
  // Every motion under the path, recursing into directories, then every skeleton under it at
  // the global skeleton scale.
  void loadAssetsFromPath(const std::string& path);
  // Every motion file under the path.
  void addMotions(const std::string& path, bool recursive);
  AvSkeleton* addSkeletonDefinition(const std::string& name);
  AvMotion* addMotionDefinition(const std::string& name, double duration);
  // A copy, owned by the caller.
  AvSkeleton* createSkeleton(const std::string& name);
  AvSkeleton* getSkeleton(const std::string& name);
  AvMotion* getMotion(const std::string& name);
  std::vector<std::string> getSkeletonNames();
  std::vector<std::string> getMotionNames();
  int getNumSkeletons();
  int getNumMotions();

  // The command manager fills its slot together with the interface the scene calls.
  void setCommandManager(AvCommandManager* manager, AvCommandProcessor* processor);
  AvCommandProcessor* getCommandProcessor() const { return _commandProcessor; }
  // The message-bus manager is a service and the scene's sender.
  void setParloManager(AvParloManager* manager, AvService* service, AvMessageSender* sender);
  AvMessageSender* getMessageSender() const { return _messageSender; }
  // The internal audio player that "internalAudio" switches; not owned.
  void setAudioPlayer(AvAudioPlayerControl* player) { _audioPlayer = player; }
  AvAudioPlayerControl* getAudioPlayer() const { return _audioPlayer; }
  // The embedded interpreter; not owned.
  void setScriptRunner(AvScriptRunner* runner) { _scriptRunner = runner; }
  AvScriptRunner* getScriptRunner() const { return _scriptRunner; }

  // Text commands through the command manager; false without one.
  bool command(const std::string& text);
  bool commandAt(float delaySeconds, const std::string& text);
  void removePendingCommands();
  // Messages through the message-bus service; logged and dropped without one.
  void sendParlo(const std::string& text);
  void sendParlo2(const std::string& kind, const std::string& arguments);

  // Scripts, registered under the name given (not their object name); never owned. A null
  // script or a taken name is refused with a log line.
  void addScript(const std::string& name, AvScript* script);
  void removeScript(const std::string& name);
  AvScript* getScript(const std::string& name);
  int getNumScripts() const { return static_cast<int>(_scripts.size()); }
  std::vector<std::string> getScriptNames() const;
  ScriptMap& getScripts() { return _scripts; }

  // The per-frame passes over scripts then services, each in byte order of their names:
  // the early and late hooks reach only enabled ones, update reaches all.
  void beforeUpdateScriptsAndServices(double time);
  void updateScriptsAndServices(double time);
  void afterUpdateScriptsAndServices(double time);

  // Interpreter code; both fail with a log line when no interpreter is installed.
  bool run(const std::string& statement);
  // ".py" is appended when the name holds none; the file is looked up on the "script" paths.
  bool runScript(const std::string& name);

  std::vector<std::string> getEventHandlerNames() const;

  // The general parameters that characters register; kept across resets, handed to every
  // character that is initialised.
  GeneralParamMap& getGeneralParameters() { return _generalParameters; }

  // Face definitions by name, owned by the scene. Characters hold copies, so removing one
  // leaves every character's face as it is.
  AvFaceDefinition* createFaceDefinition(const std::string& name);
  void removeFaceDefinition(const std::string& name);
  AvFaceDefinition* getFaceDefinition(const std::string& name);
  int getNumFaceDefinitions() const { return static_cast<int>(_faceDefinitions.size()); }
  std::vector<std::string> getFaceDefinitionNames() const;

 protected:
  void published() override;

 private:
  struct DeferInitialisation {};
  explicit AvScene(DeferInitialisation);
  // The process-wide factory's product: initialised only once published, so that its
  // initialisation reaches itself through getScene.
  static AvSceneServices* createProcessScene();

  static int index(AvSceneSlot slot) { return static_cast<int>(slot); }
  void clearSlot(AvSceneSlot slot);

  void initialize();
  // The destructor's cleanup leaves the audio player closed.
  void cleanup(bool destroying);
  void defineAttributes();
  void createDefaultControllers();
  void removeDefaultControllers();
  // Hands the viewers back to their factories and deletes the factories.
  void releaseViewers();
  // Registers a new pawn and tells the listener and the services; false (nothing done) when
  // the name is taken.
  bool registerPawn(AvPawn* pawn);
  // The camera map follows pawns that took new names.
  void rekeyCameras();
  void installExtensions(AvSceneSlot from, AvSceneSlot to);
  void uninstallExtensions(AvSceneSlot slot);
  void replaceLogListenersByForwarder();
  void runFrame();
  void updateRemote(double time);
  void updatePawns(double time, double dt);
  // While pawn index updates, the lines the next pawns' frames start on: level k of the pawn
  // kPrefetchLevels - k places ahead (AvmPawn::prefetchFrameStart).
  void prefetchPawnsAhead(size_t index);
  // The streaming part of a character's frame; sets streamFailed when its entry fails.
  void streamCharacter(AvCharacter* character, double time, bool& streamFailed);
  void dropStreamEntries();
  // The pawn list's entry at index as pointers, for the frame loops: what getPawn(name) gives for
  // it, and for a pawn that is a character under its own name, that character. Rebuilt after
  // any change of the registry (registryChanged), so a steady frame compares no names.
  struct PawnSlot {
    AvPawn* pawn = nullptr;
    AvCharacter* character = nullptr;
    // The pawn bore its list name when the slot was made, so while it still does, the
    // character found then is the one its name finds now.
    bool named = false;
  };
  PawnSlot pawnSlot(size_t index);
  // getCharacter(pawn->getName()) when that is the pawn itself, else null.
  AvCharacter* characterOf(AvPawn* pawn, size_t index);
  void registryChanged() { ++_registryVersion; }
  // Takes the pawn out of the registry by pointer; it is deleted when the outermost step ends.
  void unregisterRemovedPawn(AvPawn* pawn);
  void deleteRemovedPawns();

  AvSimulationManager* _simulationManager = nullptr;
  AvProfiler* _profiler = nullptr;
  AvServiceManager* _serviceManager = nullptr;
  AvEventManager* _eventManager = nullptr;
#define AV_SCENE_SLOT_MEMBER(slot, Manager) Manager* _slot##slot = nullptr;
  AV_SCENE_MANAGER_SLOTS(AV_SCENE_SLOT_MEMBER)
#undef AV_SCENE_SLOT_MEMBER
  AvCommandManager* _commandManager = nullptr;
  AvParloManager* _parloManager = nullptr;
  AvService* _slotServices[kAvSceneSlotCount] = {};
  AvCommandProcessor* _commandProcessor = nullptr;
  AvMessageSender* _messageSender = nullptr;
  AvAudioPlayerControl* _audioPlayer = nullptr;
  AvScriptRunner* _scriptRunner = nullptr;
  HeightfieldFactory _heightfieldFactory = nullptr;
  std::unique_ptr<AvHeightfield> _heightfield;
  NavigationMeshFactory _navigationMeshFactory = nullptr;
  PawnVisualFactory _pawnVisualFactory = nullptr;
  std::unique_ptr<AvNavigationMesh> _navigationMesh;

  // Pawn and joint by name, looked up at each update, so that a removed pawn leaves nothing
  // dangling.
  struct CameraTrack {
    std::string objectName;
    std::string jointName;
    GmVec eyeOffset;   // camera eye minus the joint's position when the track was made
    GmVec viewOffset;  // camera eye minus the camera's centre then
    double holdHeight = 0.0;
    double holdThreshold = 0.0;
  };
  std::map<std::string, GmCamera*> _cameras;
  std::string _activeCameraName;
  std::vector<CameraTrack> _cameraTracks;
  std::vector<MeController*> _defaultControllers;
  GmViewer* _viewer = nullptr;
  GmViewer* _ogreViewer = nullptr;
  std::unique_ptr<GmViewerFactory> _viewerFactory;
  std::unique_ptr<GmViewerFactory> _ogreViewerFactory;
  std::unique_ptr<kcom::Log::FileListener> _fileLogListener;

  ScriptMap _scripts;
  std::map<std::string, std::unique_ptr<AvFaceDefinition>> _faceDefinitions;
  GeneralParamMap _generalParameters;
  std::string _processId;
  bool _remoteMode = false;
  // One forwarder for the scene's life, re-added by each initialisation, so repeated
  // initialisation leaks nothing.
  std::unique_ptr<ForwardLogListener> _forwarder;
  std::unique_ptr<kcom::Log::Listener> _consoleListener;

  int _stepDepth = 0;
  // Removed during the running step, deleted at its end; also what marks them as leaving.
  std::vector<AvPawn*> _removedPawns;
  GmLifeline _lifeline;

  // Hashed: every gaze at a pawn looks its target up by name each frame, and a crowd's ordered
  // map made that a walk of a dozen string compares. The name lists keep the order.
  std::unordered_map<std::string, AvPawn*> _pawns;
  std::vector<std::string> _pawnNames;
  std::unordered_map<std::string, AvCharacter*> _characters;
  std::vector<std::string> _characterNames;
  std::vector<PawnSlot> _pawnSlots;
  unsigned long long _registryVersion = 0;
  unsigned long long _slotsVersion = ~0ull;

  AvPawnCollision* _pawnCollision = nullptr;
  AvPawnPhysics* _pawnPhysics = nullptr;
  AvSteeringSpace* _steeringSpace = nullptr;
  AvCharacterSteering* _characterSteering = nullptr;
  AvSpeechBackends* _speechBackends = nullptr;
  AvBmlRequests* _bmlRequests = nullptr;
  AvPawnMeshLoader* _pawnMeshLoader = nullptr;
  AvSkeletonStreamer* _skeletonStreamer = nullptr;
  AvRemoteDebugger* _remoteDebugger = nullptr;
};
