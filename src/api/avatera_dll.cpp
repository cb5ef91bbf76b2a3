#include "api/avatera_dll.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <xercesc/util/PlatformUtils.hpp>

#include "api/avatera_dll_listener.h"
#include "commands/av_command_manager.h"
#include "scene/av_command_processor.h"
#include "gm/kcom_log.h"
#include "gm/string_attribute.h"
#include "net/av_parlo_manager.h"
#include "net/parlo_qxu.h"
#include "python/av_python.h"
#include "scene/av_character.h"
#include "scene/av_message_sender.h"
#include "scene/av_remote_debugger.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_joint_map.h"
#include "skeleton/av_joint_map_manager.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"
#include "speech/av_speech_manager.h"

namespace {

const char* const kLogFile = "./avatera.log";

unsigned long long g_lastNamesRevision = 0;

void readJoint(SkJoint* joint, float& x, float& y, float& z, float& rw, float& rx, float& ry,
               float& rz) {
  const SkJointPos* pos = joint->pos();
  x = pos->value(0);
  y = pos->value(1);
  z = pos->value(2);
  if (SkJointQuat* rotation = joint->quat()) {
    const GmQuat& q = rotation->value();
    rw = q.w;
    rx = q.x;
    ry = q.y;
    rz = q.z;
  } else {
    rw = 1;
    rx = ry = rz = 0;
  }
}

// Hosts list joints under the names their own renderers know, when the skeleton has them.
const std::string& hostJointName(const SkJoint* joint) {
  const std::string& alternative = joint->alt_name(0);
  return alternative.empty() ? joint->name() : alternative;
}

bool initialiseXmlLibrary() {
  try {
    xercesc::XMLPlatformUtils::Initialize();
    return true;
  } catch (...) {
    LOG("ERROR: Avatera_dll::Init: the XML parser library could not be initialised.");
    return false;
  }
}

}  // namespace

Avatera_dll::Avatera_dll() : _debuggerOutput(std::make_unique<kcom::Log::DebuggerListener>()) {
  kcom::Log::g_logger.AddListener(_debuggerOutput.get());
}

Avatera_dll::~Avatera_dll() {
  // An instance destroyed without Shutdown must leave the scene no listener pointing at it.
  uninstallInternalListener();
  kcom::Log::g_logger.RemoveListener(_debuggerOutput.get());
}

bool Avatera_dll::Init(const std::string& pythonLibPath, bool logToFile) {
  bool ok = true;
  _initialised = true;
  // A second Init replaces the first bridge, which the scene must no longer hold.
  uninstallInternalListener();
  _internalListener = std::make_unique<Avatera_dll_AvCharacterListener_Internal>(*this);
  if (initialiseXmlLibrary())
    ++_xmlInitialisations;
  else
    ok = false;

  // The first getScene creates the scene, which drops any character listener and every log
  // listener: only then can the bridge be installed.
  AvScene* scene = AvScene::getScene();
  scene->setCharacterListener(_internalListener.get());
  SetSpeechAudiofileBasePath("../../");

  // The interpreter starts all the same, with its own library; but a host that named a folder
  // meant that one, and its scripts may not find what they import.
  std::error_code ignored;
  if (!pythonLibPath.empty() && !std::filesystem::is_directory(pythonLibPath, ignored)) {
    LOG("WARNING: Avatera_dll::Init: the Python library folder '%s' does not exist; the "
        "interpreter uses its own.",
        pythonLibPath.c_str());
    ok = false;
  }
  if (!startInterpreter(pythonLibPath)) ok = false;

  LOG_TRACE("Starting Parlo (DLL side)");
  // The environment's broker first: only when one answers does the service reconnect with its
  // own settings and subscriptions. Without a broker the engine runs on, the service disabled,
  // which is a normal state: a trace, not a notice.
  if (qxu_open(nullptr, nullptr, nullptr) == 0) {
    if (AvParloManager* parlo = scene->getParloManager()) parlo->setEnable(true);
  } else {
    LOG_TRACE("NOTICE: Avatera_dll::Init: no message bus reached; the engine runs without it.");
  }

  // No synthesiser is linked: the relays get no folders of their own, only the scene's cache
  // folder for the sound files a relay would write.
  if (AvSpeechManager* speech = scene->getSpeechManager()) {
    const auto* cache =
        dynamic_cast<StringAttribute*>(scene->getAttribute("speechRelaySoundCacheDir"));
    speech->setupLocalSpeechRelays("", "", cache ? cache->getValue() : std::string());
  }

  // The announcement answers "vrAllCall" as if a peer had asked.
  if (AvCommandManager* commands = scene->getCommandManager())
    commands->execute("vrAllCall", "");

  if (logToFile) {
    // The file listener drops lines it cannot write without a word: find out now.
    if (FILE* probe = std::fopen(kLogFile, "a")) {
      std::fclose(probe);
      if (AvScene* current = AvScene::peekScene()) current->startFileLogging(kLogFile);
    } else {
      LOG("ERROR: Avatera_dll::Init: cannot write the log file '%s'.", kLogFile);
      ok = false;
    }
  }
  return ok;
}

bool Avatera_dll::Shutdown() {
  if (AvScene* scene = AvScene::peekScene())
    if (AvMessageSender* sender = scene->getMessageSender()) sender->send("vrProcEnd avm");
  // Only what this instance took: the scene keeps the library initialised for itself.
  for (; _xmlInitialisations > 0; --_xmlInitialisations) xercesc::XMLPlatformUtils::Terminate();
  _records.clear();
  uninstallInternalListener();
  _initialised = false;
  return true;
}

bool Avatera_dll::Update(double time) {
  if (!std::isfinite(time)) {
    LOG("ERROR: Avatera_dll::Update: time %g is not a finite number; no frame run.", time);
    return false;
  }
  if (!_initialised) {
    LOG("ERROR: Avatera_dll::Update: Init has not run; no frame run.");
    return false;
  }
  AvScene* scene = AvScene::getScene();
  // With a time regulator the regulator makes the simulation time and step from the host's
  // time; without one the step is the difference from the previous time.
  scene->getSimulationManager()->updateTimer(time);
  scene->update();
  return true;
}

void Avatera_dll::SetSpeechAudiofileBasePath(const std::string& path) {
  AvScene* scene = AvScene::getScene();
  scene->removeAllAssetPaths("audio");
  scene->addAssetPath("audio", path);
}

void Avatera_dll::SetProcessId(const std::string& id) { AvScene::getScene()->setProcessId(id); }

void Avatera_dll::SetMediaPath(const std::string& path) { AvScene::getScene()->setMediaPath(path); }

bool Avatera_dll::LoadSkeleton(const void* data, int size, const char* name) {
  if (!data || size <= 0 || !name) {
    LOG("ERROR: Avatera_dll::LoadSkeleton: no data, no name or a size of %d.", size);
    return false;
  }
  AvAssetManager* assets = AvScene::getScene()->getAssetManager();
  return assets && assets->load_skeleton(data, size, name) == 0;
}

bool Avatera_dll::LoadMotion(const void* data, int size, const char* name) {
  if (!data || size <= 0 || !name) {
    LOG("ERROR: Avatera_dll::LoadMotion: no data, no name or a size of %d.", size);
    return false;
  }
  AvAssetManager* assets = AvScene::getScene()->getAssetManager();
  return assets && assets->load_motion(data, size, name) == 0;
}

bool Avatera_dll::MapSkeleton(const char* mapName, const char* skeletonName) {
  if (!mapName || !skeletonName) {
    LOG("ERROR: Avatera_dll::MapSkeleton: no map or skeleton name.");
    return false;
  }
  AvScene* scene = AvScene::getScene();
  AvSkeleton* skeleton = scene->getSkeleton(skeletonName);
  if (!skeleton) {
    LOG("Cannot find skeleton named %s.", skeletonName);
    return false;
  }
  AvJointMap* map = scene->getJointMapManager()->getJointMap(mapName);
  if (!map) {
    LOG("Cannot find joint map name '%s'.", mapName);
    return false;
  }
  map->applySkeleton(skeleton);
  LOG("Applied joint map %s to skeleton %s.", mapName, skeletonName);
  return true;
}

bool Avatera_dll::MapMotion(const char* mapName, const char* motionName) {
  if (!mapName || !motionName) {
    LOG("ERROR: Avatera_dll::MapMotion: no map or motion name.");
    return false;
  }
  AvScene* scene = AvScene::getScene();
  AvMotion* motion = scene->getMotion(motionName);
  if (!motion) {
    LOG("Cannot find motion name %s.", motionName);
    return false;
  }
  AvJointMap* map = scene->getJointMapManager()->getJointMap(mapName);
  if (!map) {
    LOG("Cannot find bone map name '%s'.", mapName);
    return false;
  }
  map->applyMotion(motion);
  LOG("Applied bone map %s to motion %s.", mapName, motionName);
  return true;
}

void Avatera_dll::SetDebuggerId(const std::string& id) {
  if (AvRemoteDebugger* debugger = AvScene::getScene()->getRemoteDebugger()) debugger->setId(id);
}

void Avatera_dll::SetDebuggerCameraValues(double x, double y, double z, double rx, double ry,
                                          double rz, double rw, double fov, double aspect,
                                          double zNear, double zFar) {
  if (AvRemoteDebugger* debugger = AvScene::getScene()->getRemoteDebugger())
    debugger->setCameraValues(x, y, z, rx, ry, rz, rw, fov, aspect, zNear, zFar);
}

void Avatera_dll::SetDebuggerRendererRightHanded(bool rightHanded) {
  if (AvRemoteDebugger* debugger = AvScene::getScene()->getRemoteDebugger())
    debugger->setRendererRightHanded(rightHanded);
}

bool Avatera_dll::ProcessParlos(const char* op, const char* args) {
  if (!op || !*op) {
    LOG("ERROR: Avatera_dll::ProcessParlos: no message kind.");
    return false;
  }
  const std::string text = args ? args : "";
  AvCommandManager* commands = AvScene::getScene()->getCommandManager();
  if (!commands) {
    LOG("ERROR: Avatera_dll::ProcessParlos: no command manager; '%s' not run.", op);
    return false;
  }
  const std::string line = std::string(op) + " " + text;
  // Asked first: the line may reset the scene and its command manager with it.
  const bool known = commands->hasCommand(avCommandName(line.c_str()).c_str());
  const int result = commands->execute(line.c_str());
  if (result == 1) LOG("%s", avUnhandledCommandLine(known, line.c_str()).c_str());
  // A "reset" among the commands destroys the scene: look it up afresh.
  if (AvScene* scene = AvScene::peekScene())
    if (AvRemoteDebugger* debugger = scene->getRemoteDebugger()) debugger->processMessage(op, text);
  if (result == 1) return false;
  if (result != 0) {
    LOG("ERROR: Avatera_dll::ProcessParlos: '%s %s' failed.", op, text.c_str());
    return false;
  }
  return true;
}

bool Avatera_dll::ExecutePython(const char* statement) {
  if (!statement) {
    LOG("ERROR: Avatera_dll::ExecutePython: no statement.");
    return false;
  }
  return AvScene::getScene()->run(statement);
}

int Avatera_dll::GetNumberOfCharacters() { return AvScene::getScene()->getNumCharacters(); }

const AvateraCharacter& Avatera_dll::GetCharacter(const std::string& name) {
  AvCharacter* character = AvScene::getScene()->getCharacter(name);
  if (!character) return _emptyRecord;
  std::unique_ptr<AvateraCharacter>& slot = _records[name];
  if (!slot) slot = std::make_unique<AvateraCharacter>();
  AvateraCharacter& record = *slot;
  record.name = character->getName();

  SkSkeleton* skeleton = character->skeleton();
  SkJoint* place = skeleton ? skeleton->search_joint("world_offset") : nullptr;
  if (place) {
    readJoint(place, record.x, record.y, record.z, record.rw, record.rx, record.ry, record.rz);
  } else {
    record.x = record.y = record.z = 0;
    record.rw = record.rx = record.ry = record.rz = 0;
  }
  if (!skeleton) {
    if (!record.joints.empty()) record.namesRevision = ++g_lastNamesRevision;
    record.joints.clear();
    return record;
  }

  // The skeleton may have been replaced with no one told (no host listener): the record
  // follows the skeleton's joint count rather than trusting the one it was built with.
  const std::vector<SkJoint*>& joints = skeleton->joints();
  bool renamed = record.namesRevision == 0 || record.joints.size() != joints.size();
  record.joints.resize(joints.size());
  for (size_t i = 0; i < joints.size(); ++i) {
    AvateraJoint& entry = record.joints[i];
    const std::string& jointName = hostJointName(joints[i]);
    if (entry.name != jointName) {
      entry.name = jointName;
      renamed = true;
    }
    readJoint(joints[i], entry.x, entry.y, entry.z, entry.rw, entry.rx, entry.ry, entry.rz);
  }
  if (renamed) record.namesRevision = ++g_lastNamesRevision;
  return record;
}

bool Avatera_dll::PythonCommandVoid(const std::string& statement) {
  return avPythonCommandVoid(statement);
}

bool Avatera_dll::PythonCommandBool(const std::string& statement) {
  return avPythonCommandBool(statement);
}

int Avatera_dll::PythonCommandInt(const std::string& statement) {
  return avPythonCommandInt(statement);
}

float Avatera_dll::PythonCommandFloat(const std::string& statement) {
  return avPythonCommandFloat(statement);
}

std::string Avatera_dll::PythonCommandString(const std::string& statement) {
  return avPythonCommandString(statement);
}

bool Avatera_dll::startInterpreter(const std::string& pythonLibPath) {
  initPython(pythonLibPath);
  if (isPythonRunning()) return true;
  LOG("ERROR: Avatera_dll::Init: the Python interpreter is not running; the start-up script "
      "was not run.");
  return false;
}

void Avatera_dll::dropRecord(const std::string& name) { _records.erase(name); }

void Avatera_dll::uninstallInternalListener() {
  if (!_internalListener) return;
  if (AvScene* scene = AvScene::peekScene())
    if (scene->getCharacterListener() == _internalListener.get())
      scene->setCharacterListener(nullptr);
  _internalListener.reset();
}
