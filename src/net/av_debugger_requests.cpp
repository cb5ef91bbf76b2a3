/*
 * Answers the debugger's Python requests on the engine's side. The handler registered under
 * "avmdebugger" checks the addressee, the permission, the code and the type, in that order, before
 * it runs anything in the scene's script runner. The outcome goes back over the bus under the same
 * target and request id.
 */
#include "net/av_debugger_requests.h"

#include <string>

#include "commands/av_command_manager.h"
#include "commands/gm_arg_buffer.h"
#include "gm/kcom_log.h"
#include "net/av_debugger_server.h"
#include "net/av_socket.h"
#include "net/parlo_qxu.h"
#include "scene/av_message_sender.h"
#include "scene/av_scene.h"
#include "scene/av_script_runner.h"

namespace {

// Shared by the whole process: the refusal is logged once, while each refused request still gets
// its reply.
bool g_refusalLogged = false;

void reply(AvScene& scene, const std::string& text) {
  if (AvMessageSender* sender = scene.getMessageSender()) sender->send("avmdebugger", text);
}

bool isKnownType(const std::string& type) {
  for (const char* known : {"void", "bool", "int", "float", "string", "int-array", "float-array",
                            "string-array"}) {
    if (type == known) return true;
  }
  return false;
}

// Needs both the scene's attribute and an open bus whose server is on a loopback address. It is
// evaluated for each request, so a change to either counts from the next one.
bool pythonRequestsAllowed(AvScene& scene) {
  if (!scene.getBoolAttribute("debuggerPythonRequests")) return false;
  return qxu_is_open() && SocketIsLoopbackHost(qxu_get_server());
}

}  // namespace

int debuggerRequestCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  AvScene* scene = AvScene::peekScene();
  AvDebuggerServer* server = scene ? scene->getDebuggerServer() : nullptr;
  const std::string target = args.read_token();
  const std::string id = args.read_token();
  const std::string word = args.read_token();
  // Other "avmdebugger" messages, such as connect, and requests meant for another process end here
  // without a reply.
  if (word != "request" || !server || target.empty() || target != server->GetID()) return 0;
  const std::string type = args.read_token();
  const std::string code = args.read_token();
  const std::string head = target + " " + id;

  if (!pythonRequestsAllowed(*scene)) {
    if (!g_refusalLogged) {
      LOG("AvDebuggerServer: a Python request was refused: set \"debuggerPythonRequests\" and "
          "use a message broker on a loopback address to serve them");
      g_refusalLogged = true;
    }
    reply(*scene, head + " response-fail Python requests are disabled.");
    return -1;
  }
  if (code.empty()) {
    reply(*scene, head + " response-fail No Python code sent.");
    return -1;
  }
  if (!isKnownType(type)) {
    reply(*scene, head + " response-fail Unknown return type: " + type);
    return -1;
  }
  AvScriptRunner* runner = scene->getScriptRunner();
  // Success sends no reply, so the asking side gets no answer to a void request.
  if (type == "void") {
    if (runner) runner->runStatement(code);
    return 0;
  }
  std::string value;
  // The length is tested first because size() - 6 would wrap around for a short type such as
  // "int".
  const bool array = type.size() > 6 && type.compare(type.size() - 6, 6, "-array") == 0;
  // The chain stops at the first failure, so ret is read only after the code has run, and an array
  // type also fails when ret has no length.
  const bool ok = runner && runner->runStatement(code) &&
                  (!array || runner->runStatement("size = len(ret)")) &&
                  runner->readVariable("ret", type, value);
  if (!ok) {
    reply(*scene, head + " response-fail Problem executing code." + type);
    return -1;
  }
  reply(*scene, head + " response " + value);
  return 0;
}

void avAddDebuggerCommands(AvCommandManager& manager) {
  manager.insert("avmdebugger", debuggerRequestCommand);
}
