// The C interface: a process-wide table of engine instances by handle, each call forwarded to
// its instance, and no C++ exception let through to the host.
#include "api/avm_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "api/avatera_dll.h"
#include "api/avm_avatera_listener.h"
#include "api/log_message_listener.h"
#include "gm/kcom_log.h"
#include "scene/av_scene.h"

// Turns plain C calls into calls on engine objects. An entry point runs its body inside guarded or
// guardedVoid and, where it needs an engine, looks up the handle with instanceOf, then forwards
// the arguments. The table, the log hook, the polling queues and the name revisions sit in one
// state() object that is used without locking. AVM_CreateAVM must come first to give a handle,
// AVM_Init before AVM_GetCharacter, and AVM_Shutdown ends the handle. Pose records belong to the
// host, but their contents are made with malloc and calloc here and must be freed by
// AVM_ReleaseCharacter.
static_assert(sizeof(bool) == 1, "the C interface's bools are one byte");

namespace {

struct CreatedRecord {
  std::string name, objectClass;
};
// Serves both the deleted and the changed queue, as those events carry nothing but the character's
// name.
struct NamedRecord {
  std::string name;
};
struct VisemeRecord {
  std::string name, viseme;
  // These have no initial value; AVM_IsVisemeSet reads them only after popNewest has filled the
  // record.
  float weight, blendTime;
};
struct ChannelRecord {
  std::string name, channel;
  float value;
};
struct LogRecord {
  std::string message;
  int level;
};

// Events waiting for the host to poll them; the newest is taken first.
struct PollingQueues {
  std::vector<CreatedRecord> created;
  std::vector<NamedRecord> deleted;
  std::vector<NamedRecord> changed;
  std::vector<VisemeRecord> visemes;
  std::vector<ChannelRecord> channels;
};

// Owns an instance together with the listener it was given as a raw pointer. The listener must
// outlive the instance's use of it, and members are destroyed last to first, so AVM_Shutdown
// resets the instance explicitly before the listener.
struct HandleEntry {
  std::unique_ptr<Avatera_dll> instance;
  std::unique_ptr<AVM_AvateraListener> listener;
};

struct HostInterfaceState {
  std::map<int, HandleEntry> handles;
  // The last handle given out. It only goes up: after handles 1 and 2, shutting down 1 makes the
  // next one 3, so a stale handle can't reach a newer instance.
  int lastHandle = 0;
  AVM_LogMessageCallback logCallback = nullptr;
  // Owned here while the logger holds only a raw pointer, so it has to be removed from the logger
  // before it is reset.
  std::unique_ptr<LogMessageListener> logListener;
  // Kept apart from the handle table: an entry appears at a handle's first poll and AVM_Shutdown
  // erases it.
  std::map<int, PollingQueues> queues;
  std::vector<LogRecord> logQueue;
  // The pose records' names revision each frame record's joint names were copied at, so that
  // a frame compares no names while none changed.
  std::unordered_map<const AVM_CharacterFrameData*, unsigned long long> frameNameRevisions;
};

// Never destroyed: a host that ends without AVM_Shutdown must not have instances torn down at
// exit against a scene and a log that may already be gone.
HostInterfaceState& state() {
  // Made at the first call, so the host may set a log callback before it has created any handle.
  static HostInterfaceState* instance = new HostInterfaceState;
  return *instance;
}

// Borrowed pointer, valid until AVM_Shutdown of that handle. Null for a handle that was never
// given out or has ended, and for 0, since handles start at 1.
Avatera_dll* instanceOf(int handle) {
  auto& handles = state().handles;
  auto it = handles.find(handle);
  return it == handles.end() ? nullptr : it->second.instance.get();
}

// The body's result, or failure after logging an exception that the body let out.
template <typename Result, typename Body>
Result guarded(const char* function, Result failure, Body&& body) noexcept {
  const char* what = "an unknown exception";
  try {
    return body();
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  // Logging can throw too, and an exception leaving a noexcept function ends the process, so a
  // failure to log is dropped and the caller still gets its failure value.
  try {
    LOG("ERROR: %s: %s; the call failed.", function, what);
  } catch (...) {
  }
  return failure;
}

// Gives guarded the result type it needs by returning a 0 that nobody reads, so functions without
// a result share the same exception barrier.
template <typename Body>
void guardedVoid(const char* function, Body&& body) noexcept {
  guarded(function, 0, [&] {
    body();
    return 0;
  });
}

// At most capacity - 1 characters, always terminated; nothing without a buffer.
void copyText(const std::string& text, char* buffer, int capacity) {
  if (!buffer || capacity <= 0) return;
  // The length counts bytes and leaves one for the terminator: "abcdefg" into a capacity of 5
  // gives min(7, 4) = 4, so "abcd" and the NUL. A capacity of 1 gives just the NUL.
  const size_t n = std::min(text.size(), static_cast<size_t>(capacity) - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// Allocates with malloc because the record's texts are released with std::free; new must not be
// mixed in. The extra byte takes the terminator. Returns null when memory runs out instead of
// throwing, so callers have to test it.
char* duplicateText(const std::string& text) {
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Lets a host pass null for a number it doesn't want.
void setIfGiven(float* target, float value) {
  if (target) *target = value;
}

// Takes from the back, so events queued as A, B, C come out as C, B, A. On an empty queue the
// record is left untouched.
template <typename Record>
bool popNewest(std::vector<Record>& queue, Record& record) {
  if (queue.empty()) return false;
  record = std::move(queue.back());
  queue.pop_back();
  return true;
}

// The joint arrays of a record, all made or freed together.
float* AVM_CharacterFrameData::*const kJointArrays[] = {
    &AVM_CharacterFrameData::jx,  &AVM_CharacterFrameData::jy,  &AVM_CharacterFrameData::jz,
    &AVM_CharacterFrameData::jrw, &AVM_CharacterFrameData::jrx, &AVM_CharacterFrameData::jry,
    &AVM_CharacterFrameData::jrz};

// Leaves the record in the state of "no joints yet", from which allocateJointData can start again.
// It copes with a half-built record, since freeing a null pointer does nothing.
void freeJointData(AVM_CharacterFrameData& data) {
  // The names are separate allocations, so they go before the array that points to them, and
  // numJoints must still hold the old count here; it is zeroed last.
  if (data.jnames)
    for (int i = 0; i < data.numJoints; ++i) std::free(data.jnames[i]);
  std::free(data.jnames);
  data.jnames = nullptr;
  for (auto array : kJointArrays) {
    std::free(data.*array);
    data.*array = nullptr;
  }
  data.numJoints = 0;
}

// Builds the name array and the seven float arrays for a record that holds none, or leaves it
// empty and returns false. The joints must not be empty: calloc of zero elements may return null,
// which would count as a failure here.
bool allocateJointData(AVM_CharacterFrameData& data, const std::vector<AvateraJoint>& joints) {
  const size_t count = joints.size();
  // calloc leaves the unfilled name slots null, so a failure halfway through the names can be
  // undone by freeing the slots one by one.
  data.jnames = static_cast<char**>(std::calloc(count, sizeof(char*)));
  bool ok = data.jnames != nullptr;
  for (auto array : kJointArrays) {
    data.*array = static_cast<float*>(std::calloc(count, sizeof(float)));
    ok = ok && data.*array != nullptr;
  }
  for (size_t i = 0; ok && i < count; ++i) {
    data.jnames[i] = duplicateText(joints[i].name);
    ok = data.jnames[i] != nullptr;
  }
  // Set before the failure branch because freeJointData needs the count to find the names already
  // copied.
  data.numJoints = static_cast<int>(count);
  if (!ok) freeJointData(data);
  return ok;
}

// Names change at the same joint count when a character's skeleton is replaced by another of
// the same size.
bool refreshJointNames(AVM_CharacterFrameData& data, const std::vector<AvateraJoint>& joints) {
  for (int i = 0; i < data.numJoints; ++i) {
    // Relies on the joints being at least numJoints long; fillCharacter ensures it by freeing the
    // arrays when the counts differ.
    const std::string& name = joints[size_t(i)].name;
    if (data.jnames[i] && name == data.jnames[i]) continue;
    // The new copy is made before the old name is freed, so running out of memory leaves a valid
    // name in each slot, though earlier slots may already hold new ones.
    char* copy = duplicateText(name);
    if (!copy) return false;
    std::free(data.jnames[i]);
    data.jnames[i] = copy;
  }
  return true;
}

// Copies the character's place first and its joints after, so a false return for lack of memory
// can still leave a new place in the record. Joint arrays are reused from frame to frame and the
// names are touched only when the revision differs.
bool fillCharacter(Avatera_dll& instance, const char* name, AVM_CharacterFrameData& data) {
  const AvateraCharacter& pose = instance.GetCharacter(name);
  data.x = pose.x;
  data.y = pose.y;
  data.z = pose.z;
  data.rw = pose.rw;
  data.rx = pose.rx;
  data.ry = pose.ry;
  data.rz = pose.rz;
  const std::vector<AvateraJoint>& joints = pose.joints;
  // No joints to copy: the record keeps the arrays and count of its earlier fill, and the call
  // still succeeds.
  if (joints.empty()) return true;

  // A record with 50 joints whose character now has 60 is emptied here; numJoints becomes 0, which
  // sends it through allocateJointData below.
  if (data.numJoints != 0 && data.numJoints != static_cast<int>(joints.size()))
    freeJointData(data);
  // Looking up a record seen for the first time inserts revision 0. The reference lets the same
  // entry be compared and then updated.
  unsigned long long& copiedRevision = state().frameNameRevisions[&data];
  bool ready = true;
  if (data.numJoints == 0)
    ready = allocateJointData(data, joints);
  else if (copiedRevision != pose.namesRevision)
    ready = refreshJointNames(data, joints);
  // Stored only once all names match the pose. After a failure the 0 replaces the old revision, so
  // names that were only partly refreshed aren't taken for current ones.
  copiedRevision = ready ? pose.namesRevision : 0;
  if (!ready) {
    LOG("ERROR: AVM_GetCharacter: out of memory for the %zu joints of '%s'.", joints.size(), name);
    return false;
  }
  for (int i = 0; i < data.numJoints; ++i) {
    const AvateraJoint& joint = joints[size_t(i)];
    data.jx[i] = joint.x;
    data.jy[i] = joint.y;
    data.jz[i] = joint.z;
    data.jrw[i] = joint.rw;
    data.jrx[i] = joint.rx;
    data.jry[i] = joint.ry;
    data.jrz[i] = joint.rz;
  }
  return true;
}

// Returns false so that a function with a bool result can log and leave in one statement; those
// with other results ignore it and return their own failure value.
bool missingText(const char* function, const char* what) {
  LOG("ERROR: %s: no %s given.", function, what);
  return false;
}

}  // namespace

extern "C" {

bool AVM_SetLogMessageCallback(AVM_LogMessageCallback callback) {
  return guarded("AVM_SetLogMessageCallback", false, [&] {
    HostInterfaceState& s = state();
    // Stored before the listener check, so a second call replaces the callback that AVM_LogMessage
    // uses even though it returns false.
    s.logCallback = callback;
    if (s.logListener) return false;
    s.logListener = std::make_unique<LogMessageListener>(s.logCallback);
    kcom::Log::g_logger.AddListener(s.logListener.get());
    return true;
  });
}

void AVM_LogMessage(const char* message, int level) {
  guardedVoid("AVM_LogMessage", [&] {
    // Goes straight to the callback and not through the engine's logger, with the host's level
    // unchanged. No handle is needed, and a null message arrives as an empty text.
    if (AVM_LogMessageCallback callback = state().logCallback)
      callback(message ? message : "", level);
  });
}

int AVM_CreateAVM(void) {
  return guarded("AVM_CreateAVM", 0, [] {
    HostInterfaceState& s = state();
    // Constructed before a handle is taken: if the constructor throws, the counter and the table
    // are unchanged and the host gets 0.
    auto instance = std::make_unique<Avatera_dll>();
    const int handle = ++s.lastHandle;
    s.handles[handle].instance = std::move(instance);
    return handle;
  });
}

bool AVM_SetSpeechAudiofileBasePath(int handle, const char* path) {
  return guarded("AVM_SetSpeechAudiofileBasePath", false, [&] {
    Avatera_dll* instance = instanceOf(handle);
    if (!instance) return false;
    // An unknown handle fails silently, while a missing text is logged; the other setters that
    // take a text keep the same order.
    if (!path) return missingText("AVM_SetSpeechAudiofileBasePath", "path");
    instance->SetSpeechAudiofileBasePath(path);
    return true;
  });
}

bool AVM_SetProcessId(int handle, const char* processId) {
  return guarded("AVM_SetProcessId", false, [&] {
    Avatera_dll* instance = instanceOf(handle);
    if (!instance) return false;
    if (!processId) return missingText("AVM_SetProcessId", "process id");
    instance->SetProcessId(processId);
    return true;
  });
}

bool AVM_SetMediaPath(int handle, const char* path) {
  return guarded("AVM_SetMediaPath", false, [&] {
    Avatera_dll* instance = instanceOf(handle);
    if (!instance) return false;
    if (!path) return missingText("AVM_SetMediaPath", "path");
    instance->SetMediaPath(path);
    return true;
  });
}

bool AVM_Init(int handle, const char* pythonLibPath, bool logToFile) {
  return guarded("AVM_Init", false, [&] {
    Avatera_dll* instance = instanceOf(handle);
    if (!instance) return false;
    // Creating the scene empties the log's listener list: a callback the host set before
    // would otherwise never hear from the engine again, nor of what goes wrong in Init.
    AvScene::getScene();
    // Removing before adding leaves the listener in the list once, whether the scene was made just
    // now or already existed through an earlier handle.
    if (LogMessageListener* listener = state().logListener.get()) {
      kcom::Log::g_logger.RemoveListener(listener);
      kcom::Log::g_logger.AddListener(listener);
    }
    return instance->Init(pythonLibPath ? pythonLibPath : "", logToFile);
  });
}

bool AVM_Shutdown(int handle) {
  return guarded("AVM_Shutdown", false, [&] {
    HostInterfaceState& s = state();
    auto it = s.handles.find(handle);
    if (it == s.handles.end()) return false;
    // The entry leaves the table before the instance is shut down, so the handle is already
    // unknown while Shutdown runs, and stays so if it throws.
    HandleEntry entry = std::move(it->second);
    s.handles.erase(it);
    s.queues.erase(handle);
    const bool result = entry.instance->Shutdown();
    // The instance goes first because it may still hold the raw pointer to the listener.
    entry.instance.reset();
    entry.listener.reset();
    // The log callback is the process's: it stays while any handle lives.
    if (s.handles.empty() && s.logListener) {
      // Removed from the logger before it is freed, or the next log line would go through a
      // dangling pointer. The stored callback stays, so AVM_LogMessage still reaches the host, but
      // engine lines need a new AVM_SetLogMessageCallback.
      kcom::Log::g_logger.RemoveListener(s.logListener.get());
      s.logListener.reset();
    }
    return result;
  });
}

bool AVM_LoadSkeleton(int handle, const void* data, int sizeBytes, const char* skeletonName) {
  return guarded("AVM_LoadSkeleton", false, [&] {
    Avatera_dll* instance = instanceOf(handle);
    // Only the handle is checked at this level; the pointers and the size go to the instance as
    // given. The other load and map functions work the same way.
    return instance && instance->LoadSkeleton(data, sizeBytes, skeletonName);
  });
}

bool AVM_LoadMotion(int handle, const void* data, int sizeBytes, const char* motionName) {
  return guarded("AVM_LoadMotion", false, [&] {
    Avatera_dll* instance = instanceOf(handle);
    return instance && instance->LoadMotion(data, sizeBytes, motionName);
  });
}

bool AVM_MapSkeleton(int handle, const char* mapName, const char* skeletonName) {
  return guarded("AVM_MapSkeleton", false, [&] {
    Avatera_dll* instance = instanceOf(handle);
    return instance && instance->MapSkeleton(mapName, skeletonName);
  });
}

bool AVM_MapMotion(int handle, const char* mapName, const char* motionName) {
  return guarded("AVM_MapMotion", false, [&] {
    Avatera_dll* instance = instanceOf(handle);
    return instance && instance->MapMotion(mapName, motionName);
  });
}

bool AVM_SetListener(int handle, AVM_OnCharacterCreateCallback createCallback,
                     AVM_OnCharacterDeleteCallback deleteCallback,
                     AVM_OnCharacterChangeCallback changeCallback,
                     AVM_OnVisemeCallback visemeCallback, AVM_OnChannelCallback channelCallback) {
  return guarded("AVM_SetListener", false, [&] {
    auto& handles = state().handles;
    auto it = handles.find(handle);
    if (it == handles.end()) return false;
    HandleEntry& entry = it->second;
    auto listener = std::make_unique<AVM_AvateraListener>(
        handle, createCallback, deleteCallback, changeCallback, visemeCallback, channelCallback);
    // The instance is switched to the new listener before the assignment below frees the old one,
    // so it never points to a freed object.
    entry.instance->SetListener(listener.get());
    entry.listener = std::move(listener);
    return true;
  });
}

bool AVM_Update(int handle, double time) {
  return guarded("AVM_Update", false, [&] {
    Avatera_dll* instance = instanceOf(handle);
    return instance && instance->Update(time);
  });
}

void AVM_SetDebuggerId(int handle, const char* id) {
  guardedVoid("AVM_SetDebuggerId", [&] {
    Avatera_dll* instance = instanceOf(handle);
    if (!instance) return;
    if (!id) {
      missingText("AVM_SetDebuggerId", "id");
      return;
    }
    instance->SetDebuggerId(id);
  });
}

void AVM_SetDebuggerCameraValues(int handle, double x, double y, double z, double rx, double ry,
                                 double rz, double rw, double fov, double aspect, double zNear,
                                 double zFar) {
  guardedVoid("AVM_SetDebuggerCameraValues", [&] {
    if (Avatera_dll* instance = instanceOf(handle))
      instance->SetDebuggerCameraValues(x, y, z, rx, ry, rz, rw, fov, aspect, zNear, zFar);
  });
}

void AVM_SetDebuggerRendererRightHanded(int handle, bool rightHanded) {
  guardedVoid("AVM_SetDebuggerRendererRightHanded", [&] {
    if (Avatera_dll* instance = instanceOf(handle))
      instance->SetDebuggerRendererRightHanded(rightHanded);
  });
}

bool AVM_ProcessParlos(int handle, const char* op, const char* args) {
  return guarded("AVM_ProcessParlos", false, [&] {
    Avatera_dll* instance = instanceOf(handle);
    return instance && instance->ProcessParlos(op, args);
  });
}

bool AVM_ExecutePython(int handle, const char* statement) {
  return guarded("AVM_ExecutePython", false, [&] {
    Avatera_dll* instance = instanceOf(handle);
    return instance && instance->ExecutePython(statement);
  });
}

int AVM_GetNumberOfCharacters(int handle) {
  return guarded("AVM_GetNumberOfCharacters", -1, [&] {
    Avatera_dll* instance = instanceOf(handle);
    // -1 keeps a failed call, an exception included, apart from a scene that has 0 characters.
    return instance ? instance->GetNumberOfCharacters() : -1;
  });
}

bool AVM_InitCharacter(int handle, const char* name, AVM_CharacterFrameData* data) {
  return guarded("AVM_InitCharacter", false, [&] {
    // The handle only has to exist: neither AVM_Init nor a character of that name is required to
    // prepare a record.
    if (!instanceOf(handle)) return false;
    if (!name) return missingText("AVM_InitCharacter", "character name");
    if (!data) return missingText("AVM_InitCharacter", "frame data");
    // Whatever the record held is the host's: it may be uninitialised memory.
    *data = AVM_CharacterFrameData{};
    // Revisions are keyed by the record's address, so an entry left by an earlier record at the
    // same address is dropped.
    state().frameNameRevisions.erase(data);
    data->name = duplicateText(name);
    if (!data->name) {
      LOG("ERROR: AVM_InitCharacter: out of memory for the name '%s'.", name);
      return false;
    }
    return true;
  });
}

bool AVM_GetCharacter(int handle, const char* name, AVM_CharacterFrameData* data) {
  return guarded("AVM_GetCharacter", false, [&] {
    Avatera_dll* instance = instanceOf(handle);
    if (!instance) {
      LOG("AVM_GetCharcter : Handle %d does not exist", handle);
      return false;
    }
    if (!instance->IsInitialised()) {
      LOG("ERROR: AVM_GetCharacter: handle %d is not initialised; call AVM_Init first.", handle);
      return false;
    }
    if (!name) return missingText("AVM_GetCharacter", "character name");
    if (!data) return missingText("AVM_GetCharacter", "frame data");
    // The count controls the loops over the joint arrays and the freeing of names. No function
    // here sets a negative one, so it shows a record that was not prepared.
    if (data->numJoints < 0) {
      LOG("ERROR: AVM_GetCharacter: the frame data of '%s' holds %d joints; prepare it with "
          "AVM_InitCharacter.",
          name, data->numJoints);
      return false;
    }
    return fillCharacter(*instance, name, *data);
  });
}

// Takes no handle, so records can still be released after AVM_Shutdown. The record's own memory
// stays with the host, and since its pointers end up null, releasing it again frees nothing.
bool AVM_ReleaseCharacter(AVM_CharacterFrameData* data) {
  return guarded("AVM_ReleaseCharacter", false, [&] {
    if (!data) return false;
    if (data->numJoints < 0) data->numJoints = 0;
    freeJointData(*data);
    std::free(data->name);
    *data = AVM_CharacterFrameData{};
    state().frameNameRevisions.erase(data);
    return true;
  });
}

bool AVM_IsCharacterCreated(int handle, char* name, int maxNameLen, char* objectClass,
                            int maxObjectClassLen) {
  return guarded("AVM_IsCharacterCreated", false, [&] {
    // Checked before the queues are indexed, because operator[] would otherwise create an entry
    // for a handle that doesn't exist.
    if (!instanceOf(handle)) return false;
    CreatedRecord record;
    // The event is gone once taken, even if a buffer is null or too short for its text; it can't
    // be polled again with a larger one.
    if (!popNewest(state().queues[handle].created, record)) return false;
    copyText(record.name, name, maxNameLen);
    copyText(record.objectClass, objectClass, maxObjectClassLen);
    return true;
  });
}

bool AVM_IsCharacterDeleted(int handle, char* name, int maxNameLen) {
  return guarded("AVM_IsCharacterDeleted", false, [&] {
    if (!instanceOf(handle)) return false;
    NamedRecord record;
    if (!popNewest(state().queues[handle].deleted, record)) return false;
    copyText(record.name, name, maxNameLen);
    return true;
  });
}

bool AVM_IsCharacterChanged(int handle, char* name, int maxNameLen) {
  return guarded("AVM_IsCharacterChanged", false, [&] {
    if (!instanceOf(handle)) return false;
    NamedRecord record;
    if (!popNewest(state().queues[handle].changed, record)) return false;
    copyText(record.name, name, maxNameLen);
    return true;
  });
}

bool AVM_IsVisemeSet(int handle, char* name, int maxNameLen, char* visemeName,
                     int maxVisemeNameLen, float* weight, float* blendTime) {
  return guarded("AVM_IsVisemeSet", false, [&] {
    if (!instanceOf(handle)) return false;
    VisemeRecord record;
    if (!popNewest(state().queues[handle].visemes, record)) return false;
    copyText(record.name, name, maxNameLen);
    copyText(record.viseme, visemeName, maxVisemeNameLen);
    setIfGiven(weight, record.weight);
    setIfGiven(blendTime, record.blendTime);
    return true;
  });
}

bool AVM_IsChannelSet(int handle, char* name, int maxNameLen, char* channelName,
                      int maxChannelNameLen, float* value) {
  return guarded("AVM_IsChannelSet", false, [&] {
    if (!instanceOf(handle)) return false;
    ChannelRecord record;
    if (!popNewest(state().queues[handle].channels, record)) return false;
    copyText(record.name, name, maxNameLen);
    copyText(record.channel, channelName, maxChannelNameLen);
    setIfGiven(value, record.value);
    return true;
  });
}

bool AVM_IsLogMessageWaiting(int /*handle*/, char* message, int maxMessageLen, int* logLevel) {
  return guarded("AVM_IsLogMessageWaiting", false, [&] {
    LogRecord record;
    if (!popNewest(state().logQueue, record)) return false;
    copyText(record.message, message, maxMessageLen);
    if (logLevel) *logLevel = record.level;
    return true;
  });
}

bool AVM_PythonCommandVoid(int handle, const char* statement) {
  return guarded("AVM_PythonCommandVoid", false, [&] {
    Avatera_dll* instance = instanceOf(handle);
    if (!instance) return false;
    if (!statement) return missingText("AVM_PythonCommandVoid", "statement");
    return instance->PythonCommandVoid(statement);
  });
}

bool AVM_PythonCommandBool(int handle, const char* statement) {
  return guarded("AVM_PythonCommandBool", false, [&] {
    Avatera_dll* instance = instanceOf(handle);
    if (!instance) return false;
    if (!statement) return missingText("AVM_PythonCommandBool", "statement");
    return instance->PythonCommandBool(statement);
  });
}

int AVM_PythonCommandInt(int handle, const char* statement) {
  return guarded("AVM_PythonCommandInt", 0, [&] {
    Avatera_dll* instance = instanceOf(handle);
    // The same 0 stands for an unknown handle, a missing statement, an exception and a true result
    // of 0, so the host can't tell them apart by the value.
    if (!instance) return 0;
    if (!statement) {
      missingText("AVM_PythonCommandInt", "statement");
      return 0;
    }
    return instance->PythonCommandInt(statement);
  });
}

float AVM_PythonCommandFloat(int handle, const char* statement) {
  // The failure value sets the result type of guarded, and the lambda's returns must agree on one
  // type, hence 0.0f and not 0.
  return guarded("AVM_PythonCommandFloat", 0.0f, [&] {
    Avatera_dll* instance = instanceOf(handle);
    if (!instance) return 0.0f;
    if (!statement) {
      missingText("AVM_PythonCommandFloat", "statement");
      return 0.0f;
    }
    return instance->PythonCommandFloat(statement);
  });
}

char* AVM_PythonCommandString(int handle, const char* statement, char* buffer, int bufferLen) {
  // A bare nullptr would make guarded deduce std::nullptr_t as its result, so the failure value is
  // cast and the lambda names its return type.
  return guarded("AVM_PythonCommandString", static_cast<char*>(nullptr), [&]() -> char* {
    Avatera_dll* instance = instanceOf(handle);
    // The buffer is left as it was for an unknown handle, whereas a null statement on a live
    // handle writes an empty text and returns the buffer.
    if (!instance) return nullptr;
    std::string result;
    if (statement)
      result = instance->PythonCommandString(statement);
    else
      missingText("AVM_PythonCommandString", "statement");
    copyText(result, buffer, bufferLen);
    return buffer;
  });
}

}  // extern "C"
