#pragma once

#include <map>
#include <memory>
#include <string>

#include "api/avatera_character.h"
#include "api/avatera_host_export.h"

class AvateraListener;
class Avatera_dll_AvCharacterListener_Internal;
namespace kcom {
namespace Log {
class Listener;
}  // namespace Log
}  // namespace kcom

// The engine as a C++ host drives it: start-up, time, messages, Python statements, assets from
// memory, and per-character pose records. Every instance works on the one process-wide scene,
// so several instances share characters, assets, the interpreter and the log; an instance holds
// only its host listener, the bridge that feeds it, and its pose records.
//
// Calling order: construct, SetListener (any time), Init once, Update once per frame with
// other calls in between, Shutdown, destroy. Everything runs on the host's thread.
class AVATERA_HOST_API Avatera_dll {
 public:
  Avatera_dll();
  virtual ~Avatera_dll();
  Avatera_dll(const Avatera_dll&) = delete;
  Avatera_dll& operator=(const Avatera_dll&) = delete;

  // Creates the scene (on first use), installs this instance's bridge as the scene's character
  // listener, starts the interpreter with the Python library folder and runs its start-up
  // script, announces the engine, and opens "./avatera.log" when logToFile. False, after
  // logging why, when part of it failed (a Python library folder that does not exist among
  // them); the rest still runs.
  bool Init(const std::string& pythonLibPath, bool logToFile);
  // Says goodbye on the message bus, frees the pose records and takes the bridge out of the
  // scene, which stays alive for other instances.
  bool Shutdown();
  // The simulation time becomes time (seconds) and one frame runs. False, with no frame, for a
  // time that is not finite or before Init.
  bool Update(double time);
  // Between Init and Shutdown.
  bool IsInitialised() const { return _initialised; }

  // The only "audio" search path.
  void SetSpeechAudiofileBasePath(const std::string& path);
  void SetProcessId(const std::string& id);
  void SetMediaPath(const std::string& path);

  // .sk text and .skm text from memory, registered under the name.
  bool LoadSkeleton(const void* data, int size, const char* name);
  bool LoadMotion(const void* data, int size, const char* name);
  bool MapSkeleton(const char* mapName, const char* skeletonName);
  bool MapMotion(const char* mapName, const char* motionName);

  // Not owned; null stops the events.
  void SetListener(AvateraListener* listener) { _listener = listener; }
  AvateraListener* GetListener() const { return _listener; }

  // Nothing while the engine has no remote debugger.
  void SetDebuggerId(const std::string& id);
  void SetDebuggerCameraValues(double x, double y, double z, double rx, double ry, double rz,
                               double rw, double fov, double aspect, double zNear, double zFar);
  void SetDebuggerRendererRightHanded(bool rightHanded);

  // Runs "op args" as a text command, then shows it to the remote debugger. False, after
  // logging it, when no command of that name exists or it failed.
  bool ProcessParlos(const char* op, const char* args);
  bool ExecutePython(const char* statement);

  int GetNumberOfCharacters();
  // The character's pose now. The record stays this instance's, refreshed in place by later
  // calls, until the character is deleted or changed (while a host listener is installed),
  // rebuilt when its joint count changed, or Shutdown. A name that is no character gives an
  // empty record (no name, zero values, no joints).
  const AvateraCharacter& GetCharacter(const std::string& name);

  // Each runs the statement in the interpreter's main namespace; all but the first then read
  // the global "ret" (removed before the statement runs). An error gives false, 0 or "".
  bool PythonCommandVoid(const std::string& statement);
  bool PythonCommandBool(const std::string& statement);
  int PythonCommandInt(const std::string& statement);
  float PythonCommandFloat(const std::string& statement);
  std::string PythonCommandString(const std::string& statement);

 private:
  friend class Avatera_dll_AvCharacterListener_Internal;

  // Starts the interpreter and runs its start-up script; false, after logging why, when it
  // does not run.
  bool startInterpreter(const std::string& pythonLibPath);
  void dropRecord(const std::string& name);
  void uninstallInternalListener();

  AvateraCharacter _emptyRecord;
  AvateraListener* _listener = nullptr;
  std::unique_ptr<Avatera_dll_AvCharacterListener_Internal> _internalListener;
  std::map<std::string, std::unique_ptr<AvateraCharacter>> _records;
  std::unique_ptr<kcom::Log::Listener> _debuggerOutput;
  // The initialisations of the XML library this instance holds, which Shutdown gives back.
  int _xmlInitialisations = 0;
  bool _initialised = false;
};
