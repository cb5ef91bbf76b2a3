#pragma once

#include <string>

#include "avatera_export.h"

class AvCommandManager;
class gmArgBuffer;

// The commands that run Python, run a command for another process, log, relay text to other
// subsystems and reset the scene.

// "av" ["id" <pid>] <word> rest: the Python statement "<word> rest".
AVATERA_API int avCommand(gmArgBuffer& args, AvCommandManager* manager);
// "avm" ["id" <pid>] <command> rest: a classic command on behalf of another process.
AVATERA_API int avmCommand(gmArgBuffer& args, AvCommandManager* manager);
// "python" / "p" rest
AVATERA_API int pythonCommand(gmArgBuffer& args, AvCommandManager* manager);
// "pythonscript" <script name>
AVATERA_API int pythonScriptCommand(gmArgBuffer& args, AvCommandManager* manager);
// "echo" rest, with "$time" replaced by the scene time
AVATERA_API int echoCommand(gmArgBuffer& args, AvCommandManager* manager);
// "help" [<level>]
AVATERA_API int helpCommand(gmArgBuffer& args, AvCommandManager* manager);
// "reset": the scene is destroyed once the outermost command call ends.
AVATERA_API int resetCommand(gmArgBuffer& args, AvCommandManager* manager);
// "send" <kind> rest: through the message bus; without one, a kind naming a local command
// runs here later.
AVATERA_API int sendCommand(gmArgBuffer& args, AvCommandManager* manager);
// "dvx" rest: hands the rest to the reader the world-state layer installed (none: ignored); 0.
AVATERA_API int dvxCommand(gmArgBuffer& args, AvCommandManager* manager);
using DvxCommandReader = void (*)(const std::string& text);
// The world-state service lives above this layer; it installs its reader here. Null removes it.
AVATERA_API void setDvxCommandReader(DvxCommandReader reader);
// "RemoteSpeechCmd" rest: to the in-process relay of the local speech back-end.
AVATERA_API int remoteSpeechCommand(gmArgBuffer& args, AvCommandManager* manager);
// "vrExpress" <character> <recipient> <message id> rest: to the character's nonverbal-behaviour
// hook.
AVATERA_API int vrExpressCommand(gmArgBuffer& args, AvCommandManager* manager);
// "tip", "xmlcache": kept as names only; they fail.
AVATERA_API int retiredFailingCommand(gmArgBuffer& args, AvCommandManager* manager);
// "xmlcachedir": kept as a name only; it succeeds.
AVATERA_API int retiredCommand(gmArgBuffer& args, AvCommandManager* manager);
