#ifndef AVATERA_API_AVM_HOST_H
#define AVATERA_API_AVM_HOST_H

/* The engine's C interface. A host creates an engine instance (a handle), initialises it, feeds
   it time, messages, text commands and Python statements, and reads characters' poses back.

   Handles count from 1 and are never reused. A function given a handle that does not exist
   does nothing and returns false, -1, 0 or NULL according to its result type. Texts are
   NUL-terminated; every text copied into a buffer of the host's is cut to at most its length
   minus one characters and always terminated. All functions are called from one thread, the
   host's; none lets a C++ exception escape. All instances share one scene: characters, assets
   and the interpreter are process-wide. */

#include <stdbool.h>

#include "api/avatera_host_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Log lines of the engine. The level is 2 for a line holding "WARNING", else 1 for one holding
   "ERROR" or the word "ERR" or starting with "Problem", else 0. The result of every callback is
   ignored. */
typedef int (*AVM_LogMessageCallback)(const char* message, int level);

/* Character events of one handle. A null callback is skipped. */
typedef int (*AVM_OnCharacterCreateCallback)(int handle, const char* name, const char* objectClass);
typedef int (*AVM_OnCharacterDeleteCallback)(int handle, const char* name);
typedef int (*AVM_OnCharacterChangeCallback)(int handle, const char* name);
typedef int (*AVM_OnVisemeCallback)(int handle, const char* name, const char* visemeName,
                                    float weight, float blendTime);
typedef int (*AVM_OnChannelCallback)(int handle, const char* name, const char* channelName,
                                     float value);

/* One character's pose as the host reads it. The host allocates the record, prepares it with
   AVM_InitCharacter, fills it with AVM_GetCharacter once per frame and frees its contents with
   AVM_ReleaseCharacter.

   Every value is local, as the skeleton's channels hold it: a joint's jx, jy, jz are its
   position channel values, which move the joint away from its fixed offset from its parent
   (the OFFSET of a BVH file, the offset of a .sk file), not including that offset; jrw, jrx,
   jry, jrz are its rotation relative to its parent, a unit quaternion, w first. So a joint
   whose offset is (0, 95, 0) and whose channels read (0, 1.5, 0) stands 96.5 above its parent.
   A host that needs world positions keeps the offsets from the skeleton file and composes down
   the hierarchy: local translation = offset + (jx, jy, jz), then local rotation, applied after
   the parent's global transform. Nothing here is in world space except the character's place
   (x, y, z and rw, rx, ry, rz), which is its "world_offset" joint. */
typedef struct AVM_CharacterFrameData {
  char* name;
  /* The character's place: its "world_offset" joint. */
  float x, y, z;
  float rw, rx, ry, rz;
  /* 0 until the first fill; then one entry per joint in each array, in the skeleton's order. */
  int numJoints;
  char** jnames;
  float* jx;
  float* jy;
  float* jz;
  float* jrw;
  float* jrx;
  float* jry;
  float* jrz;
} AVM_CharacterFrameData;

/* Installs the process's log callback. True when this call added the engine's log listener,
   false when one was there already (the callback is replaced all the same). */
AVATERA_HOST_API bool AVM_SetLogMessageCallback(AVM_LogMessageCallback callback);
/* Hands a line of the host's to the log callback, when one is set. */
AVATERA_HOST_API void AVM_LogMessage(const char* message, int level);

/* A new instance's handle; 0 when none could be made. */
AVATERA_HOST_API int AVM_CreateAVM(void);
/* Starts the engine: the scene, the interpreter (pythonLibPath is the folder of the Python
   library) and its start-up script, and a file log "./avatera.log" when logToFile. False, after
   logging why, when part of the start-up failed (a pythonLibPath that is not a folder among
   them); the engine still runs without that part. A log callback set before reaches every line
   Init logs. */
AVATERA_HOST_API bool AVM_Init(int handle, const char* pythonLibPath, bool logToFile);
/* Ends the handle: the instance is shut down and freed, its listener with it. */
AVATERA_HOST_API bool AVM_Shutdown(int handle);

AVATERA_HOST_API bool AVM_SetSpeechAudiofileBasePath(int handle, const char* path);
AVATERA_HOST_API bool AVM_SetProcessId(int handle, const char* processId);
AVATERA_HOST_API bool AVM_SetMediaPath(int handle, const char* path);

/* A skeleton in the .sk format or a motion in the .skm format, from memory, registered under
   the name. */
AVATERA_HOST_API bool AVM_LoadSkeleton(int handle, const void* data, int sizeBytes,
                                       const char* skeletonName);
AVATERA_HOST_API bool AVM_LoadMotion(int handle, const void* data, int sizeBytes,
                                     const char* motionName);
/* Renames the joints of a registered skeleton or motion through a registered joint map. */
AVATERA_HOST_API bool AVM_MapSkeleton(int handle, const char* mapName, const char* skeletonName);
AVATERA_HOST_API bool AVM_MapMotion(int handle, const char* mapName, const char* motionName);

/* The handle's character events; a later call replaces the earlier callbacks. Pawn creation
   reaches no callback. */
AVATERA_HOST_API bool AVM_SetListener(int handle, AVM_OnCharacterCreateCallback createCallback,
                                      AVM_OnCharacterDeleteCallback deleteCallback,
                                      AVM_OnCharacterChangeCallback changeCallback,
                                      AVM_OnVisemeCallback visemeCallback,
                                      AVM_OnChannelCallback channelCallback);

/* One frame at the host's time in seconds: without a time regulator the step is the difference
   from the previous time. False, and no frame, for a time that is not a finite number or a
   handle that AVM_Init has not initialised. */
AVATERA_HOST_API bool AVM_Update(int handle, double time);

AVATERA_HOST_API void AVM_SetDebuggerId(int handle, const char* id);
/* The camera the remote debugger shows: position, rotation quaternion (x, y, z, w), vertical
   field of view in degrees, aspect ratio, near and far clip distances. */
AVATERA_HOST_API void AVM_SetDebuggerCameraValues(int handle, double x, double y, double z,
                                                  double rx, double ry, double rz, double rw,
                                                  double fov, double aspect, double zNear,
                                                  double zFar);
AVATERA_HOST_API void AVM_SetDebuggerRendererRightHanded(int handle, bool rightHanded);

/* A message as if it had come from the message bus: runs "op args" as a text command. False,
   after logging it, when no command of that name exists or the command failed. */
AVATERA_HOST_API bool AVM_ProcessParlos(int handle, const char* op, const char* args);

AVATERA_HOST_API bool AVM_ExecutePython(int handle, const char* statement);

/* -1 for a handle that does not exist. */
AVATERA_HOST_API int AVM_GetNumberOfCharacters(int handle);

/* Prepares a record the host allocated: a copy of the name, zero values, no joints. Whatever
   the record held before is not freed. */
AVATERA_HOST_API bool AVM_InitCharacter(int handle, const char* name, AVM_CharacterFrameData* data);
/* Fills the record with the character's pose now. The joint arrays are allocated at the first
   fill and then updated in place; they are made afresh when the character's joint count has
   changed. A name that is no character gives zero values and leaves the joint data alone.
   False, with a log line, before AVM_Init. */
AVATERA_HOST_API bool AVM_GetCharacter(int handle, const char* name, AVM_CharacterFrameData* data);
/* Frees what the record holds and zeroes it; false for a null record. */
AVATERA_HOST_API bool AVM_ReleaseCharacter(AVM_CharacterFrameData* data);

/* Polling: each takes the newest waiting event of its kind, copies its texts into the buffers
   and its numbers through the pointers, and returns true; false when none is waiting. */
AVATERA_HOST_API bool AVM_IsCharacterCreated(int handle, char* name, int maxNameLen,
                                             char* objectClass, int maxObjectClassLen);
AVATERA_HOST_API bool AVM_IsCharacterDeleted(int handle, char* name, int maxNameLen);
AVATERA_HOST_API bool AVM_IsCharacterChanged(int handle, char* name, int maxNameLen);
AVATERA_HOST_API bool AVM_IsVisemeSet(int handle, char* name, int maxNameLen, char* visemeName,
                                      int maxVisemeNameLen, float* weight, float* blendTime);
AVATERA_HOST_API bool AVM_IsChannelSet(int handle, char* name, int maxNameLen, char* channelName,
                                       int maxChannelNameLen, float* value);
/* The log's queue is the process's; the handle is not consulted. */
AVATERA_HOST_API bool AVM_IsLogMessageWaiting(int handle, char* message, int maxMessageLen,
                                              int* logLevel);

/* Python statements in the interpreter's main namespace. Bool, Int, Float and String run the
   statement and then read the global "ret", which the statement binds ("ret = 2 + 3"); each
   call removes "ret" first. An error gives false, 0 or an empty text. */
AVATERA_HOST_API bool AVM_PythonCommandVoid(int handle, const char* statement);
AVATERA_HOST_API bool AVM_PythonCommandBool(int handle, const char* statement);
AVATERA_HOST_API int AVM_PythonCommandInt(int handle, const char* statement);
AVATERA_HOST_API float AVM_PythonCommandFloat(int handle, const char* statement);
/* Copies the text into the buffer and returns the buffer. */
AVATERA_HOST_API char* AVM_PythonCommandString(int handle, const char* statement, char* buffer,
                                               int bufferLen);

#ifdef __cplusplus
}
#endif

#endif
