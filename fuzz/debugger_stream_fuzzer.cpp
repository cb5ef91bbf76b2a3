// Update-stream bytes, cut into chunks by the input's first bytes, into the debugger client of
// a small remote scene (a character with two joints and a pawn) whose scene script ran.
#include <string>

#include "fuzz_support.h"
#include "net/av_debugger_client.h"
#include "scene/av_character.h"
#include "scene/av_script_runner.h"
#include "scene_fuzz_support.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"

namespace {

struct NoScripts : AvScriptRunner {
  bool runStatement(const std::string&) override { return true; }
  bool runFile(const std::string&) override { return true; }
};
NoScripts g_runner;

AvDebuggerClient* readyClient() {
  AvScene* scene = AvScene::getScene();
  scene->setScriptRunner(&g_runner);
  scene->setRemoteMode(true);
  AvCharacter* bob = scene->createCharacter("bob", "default");
  auto* skeleton = new AvSkeleton;
  skeleton->add_joint(SkJoint::TypeQuat, -1)->name("base");
  skeleton->add_joint(SkJoint::TypeQuat, 0)->name("arm");
  skeleton->make_active_channels();
  bob->setSkeleton(skeleton);
  scene->createPawn("box");
  AvDebuggerClient* client = scene->getDebuggerClient();
  if (!client) fuzzFail("no debugger client");
  // No stream: port 9 of loopback refuses at once.
  client->Connect("127.0.0.1:9:avm");
  client->Init();
  client->ProcessParlos("avmdebugger", "127.0.0.1:9:avm init scene\n");
  if (!client->isReady()) fuzzFail("the client did not take its scene script");
  return client;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  installFuzzLayers();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AvScene::destroyScene();
  AvDebuggerClient* client = readyClient();
  const std::string bytes = fuzzText(data, size);
  size_t at = 0, cut = 0;
  while (at < bytes.size()) {
    const size_t chunk = 1 + (cut < bytes.size() ? static_cast<unsigned char>(bytes[cut++]) : 255);
    client->receive(bytes.substr(at, chunk));
    at += chunk;
  }
  AvScene::getScene()->setScriptRunner(nullptr);
  AvScene::destroyScene();
  return 0;
}
