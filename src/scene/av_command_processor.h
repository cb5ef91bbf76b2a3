#pragma once

#include <string>

#include "avatera_export.h"

// What the scene itself needs of the text-command interpreter, which lives in a layer above it.
// The command layer's manager implements this and installs itself through a scene extension.
class AVATERA_API AvCommandProcessor {
 public:
  virtual ~AvCommandProcessor() = default;

  // Runs one command line now: 0 success, -1 failure, 1 command not found.
  virtual int execute(const char* command) = 0;
  // Schedules one command line at the current simulation time plus the delay (seconds);
  // 0 when it was scheduled.
  virtual int executeLater(const char* command, float delaySeconds) = 0;
  // Whether a top-level command of that name exists.
  virtual bool hasCommand(const char* name) const { return name != nullptr; }
  // The frame loop's pass over the active command sequences: plays every event whose time has
  // come and drops the sequences that ran out of events.
  virtual void runDueSequences(double time) = 0;
  // A host call that runs commands (the frame loop) opens a scope, so that a "reset" run inside
  // it waits for the scope's end instead of destroying the scene under the caller.
  // finishHostCall closes the scope and performs a pending reset, which destroys the scene (and
  // this processor): true when it did, and then the caller must not touch either again.
  virtual void beginHostCall() {}
  virtual bool finishHostCall() { return false; }
  // Delete every active / pending sequence with its events.
  virtual void clearActiveSequences() = 0;
  virtual void clearPendingSequences() = 0;
};

// The command's name in a command line, as the interpreter reads it: its first word, or a
// double-quoted text.
AVATERA_API std::string avCommandName(const char* line);
// The line every entry point that runs a command line logs when execute gave 1: "no command
// 'x'." when the first word names no command (commandExists false, asked before the line ran:
// a line may reset the scene and its interpreter), else that the command found no sub-command
// or object (a character, a motion) of the name it was given.
AVATERA_API std::string avUnhandledCommandLine(bool commandExists, const char* line);
