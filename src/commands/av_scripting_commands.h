#pragma once

class AvCommandManager;
class gmArgBuffer;

// The commands that run Python, run a command for another process, log, relay text to other
// subsystems and reset the scene.

// "av" ["id" <pid>] <word> rest: the Python statement "<word> rest".
int avCommand(gmArgBuffer& args, AvCommandManager* manager);
// "avm" ["id" <pid>] <command> rest: a classic command on behalf of another process.
int avmCommand(gmArgBuffer& args, AvCommandManager* manager);
// "python" / "p" rest
int pythonCommand(gmArgBuffer& args, AvCommandManager* manager);
// "pythonscript" <script name>
int pythonScriptCommand(gmArgBuffer& args, AvCommandManager* manager);
// "echo" rest, with "$time" replaced by the scene time
int echoCommand(gmArgBuffer& args, AvCommandManager* manager);
// "help" [<level>]
int helpCommand(gmArgBuffer& args, AvCommandManager* manager);
// "reset": the scene is destroyed once the outermost command call ends.
int resetCommand(gmArgBuffer& args, AvCommandManager* manager);
// "send" <kind> rest: through the message bus; without one, a kind naming a local command
// runs here later.
int sendCommand(gmArgBuffer& args, AvCommandManager* manager);
// "dvx" rest: the world-state service takes no commands yet.
int dvxCommand(gmArgBuffer& args, AvCommandManager* manager);
// "RemoteSpeechCmd" rest: the local speech relay takes no text yet.
int remoteSpeechCommand(gmArgBuffer& args, AvCommandManager* manager);
// "vrExpress" <character> <recipient> <message id> rest: to the character's nonverbal-behaviour
// hook.
int vrExpressCommand(gmArgBuffer& args, AvCommandManager* manager);
// "tip", "xmlcache": kept as names only; they fail.
int retiredFailingCommand(gmArgBuffer& args, AvCommandManager* manager);
// "xmlcachedir": kept as a name only; it succeeds.
int retiredCommand(gmArgBuffer& args, AvCommandManager* manager);
