// "avmdebugger" texts, one a line, into the debugger server's ProcessParlos, the request
// command (with a script runner that runs nothing) and, in remote mode, the client. Lines may
// name the server's own id as "@".
#include <string>

#include "commands/av_command_manager.h"
#include "fuzz_support.h"
#include "net/av_debugger_client.h"
#include "net/av_debugger_server.h"
#include "scene/av_script_runner.h"
#include "scene_fuzz_support.h"

namespace {

// Every call reports success without running anything, so callers take their success path and the
// input cannot execute a script.
struct NoScripts : AvScriptRunner {
  bool runStatement(const std::string&) override { return true; }
  bool runFile(const std::string&) override { return true; }
  bool readVariable(const std::string&, const std::string& type, std::string& text) override {
    // A type with "array" in its name answers two numbers after a leading space; any other type
    // answers a single "1".
    text = type.find("array") != std::string::npos ? " 1 2" : "1";
    return true;
  }
};
NoScripts g_runner;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  installFuzzLayers();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AvScene::destroyScene();
  AvScene* scene = AvScene::getScene();
  scene->setScriptRunner(&g_runner);
  scene->setBoolAttribute("debuggerPythonRequests", true);
  AvDebuggerServer* server = scene->getDebuggerServer();
  AvDebuggerClient* client = scene->getDebuggerClient();
  if (!server || !client) fuzzFail("no debugger server or client");
  const std::string id = server->GetID();
  client->Connect("127.0.0.1:9:avm");
  const std::string text = fuzzText(data, size);
  size_t begin = 0;
  // The <= lets empty input, or the end of a text that closes with a newline, still run one empty
  // line.
  while (begin <= text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(begin, end - begin);
    begin = end + 1;
    // The search resumes past the inserted id, so an '@' inside the id itself is not replaced
    // again and the loop ends. With a five-character id, "@ @" is searched from 0, then from 5,
    // and the second '@' is found at 6.
    for (size_t at = line.find('@'); at != std::string::npos; at = line.find('@', at + id.size())) {
      line.replace(at, 1, id);
    }
    server->ProcessParlos("avmdebugger", line.c_str());
    scene->getCommandManager()->execute(("avmdebugger " + line).c_str());
    // Remote mode is on only around the client's call, so the server and the command handle the
    // next line with it off.
    scene->setRemoteMode(true);
    client->ProcessParlos("avmdebugger", line.c_str());
    scene->setRemoteMode(false);
    server->Update();
  }
  scene->setScriptRunner(nullptr);
  AvScene::destroyScene();
  return 0;
}
