#pragma once

#include "avatera_export.h"

class AvCommandManager;
class gmArgBuffer;

// "avmdebugger" <full id> <request id> "request" <type> "<code>": a remote viewer's request to
// run Python here and answer with the value of `ret`, by type ("void", "bool", "int", "float",
// "string" and the three "-array" forms). Served only for this engine's debugger id, only
// while the scene attribute "debuggerPythonRequests" is on and the bus client's broker is on
// a loopback address (the broker cannot name a message's sender; a loopback broker keeps the
// senders on this machine). 0 when served or not addressed here, -1 after a response-fail.
AVATERA_API int debuggerRequestCommand(gmArgBuffer& args, AvCommandManager* manager);

// Adds "avmdebugger" to a command manager.
AVATERA_API void avAddDebuggerCommands(AvCommandManager& manager);
