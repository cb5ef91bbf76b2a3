#pragma once

#include "avatera_export.h"

class AvCommandManager;
class gmArgBuffer;

// The commands that build, start and stop command sequences and set the search paths their
// files are found on.

// "seq" <name> ["begin"] | <name> "at" <time> <command...> | <name> "print" | <name> "abort" |
// <name> "delete"
AVATERA_API int sequenceCommand(gmArgBuffer& args, AvCommandManager* manager);
// "seq-chain" <file> [<file> ...]
AVATERA_API int sequenceChainCommand(gmArgBuffer& args, AvCommandManager* manager);
// "path" <kind> <directory>: kind "seq"/"script", "me"/"ME"/"motion", "audio" (replaces the one
// audio path) or "mesh".
AVATERA_API int pathCommand(gmArgBuffer& args, AvCommandManager* manager);
// "mediapath" [<path>]: reports or sets the directory relative asset paths resolve against.
AVATERA_API int mediaPathCommand(gmArgBuffer& args, AvCommandManager* manager);
