#include "net/av_parlo_manager.h"

#include <cstdlib>

#include "commands/av_command_manager.h"
#include "commands/gm_arg_buffer.h"
#include "net/parlo_qxu.h"
#include "scene/av_remote_debugger.h"
#include "scene/av_scene.h"

namespace {

// Every kind a peer may send the engine, in the order they are subscribed.
const char* const kSubscribedKinds[] = {
    "av",       "avm",        "vrAgentBML",       "vrExpress",       "vrSpeak",
    "RemoteSpeechReply",      "PlaySound",        "StopSound",       "CommAPI",
    "object-data",            "vrAllCall",        "vrKillComponent", "dvx",
    "receiver", "avmdebugger", "vrPerception",    "vrBCFeedback",    "vrSpeech"};

// Runs one received message on the host's thread (inside qxu_poll). It goes through the
// current scene rather than a manager pointer: the bus connection, and this callback with it,
// outlive the manager across scene resets.
void parloMessageCallback(const char* kind, const char* args, void* /*userData*/) {
  AvScene* scene = AvScene::peekScene();
  if (!scene) return;
  AvRemoteDebugger* debugger = scene->getRemoteDebugger();
  if (scene->isRemoteMode()) {
    if (debugger) debugger->processMessage(kind, args);
    return;
  }
  if (debugger) debugger->processMessage(kind, args);
  AvCommandManager* commands = scene->getCommandManager();
  if (!commands) return;
  const int result = commands->execute(kind, args);
  if (result == -1) {
    LOG("AVM ERR: command FAILED: '%s' + '%s'", kind, args);
  } else if (result == 1) {
    LOG("AVM ERR: command NOT FOUND: '%s' + '%s'", kind, args);
  }
}

// The command manager that runs looped-back messages, when the kind is one of its commands.
AvCommandManager* loopBackManager(const char* kind) {
  AvScene* scene = AvScene::peekScene();
  AvCommandManager* commands = scene ? scene->getCommandManager() : nullptr;
  if (!commands || !kind || !*kind || !commands->lookup(kind)) return nullptr;
  return commands;
}

}  // namespace

void ParloLogger::OnMessage(const std::string& message) {
  if (_forwarding) return;
  _forwarding = true;
  _manager.send("avmlog", message);
  _forwarding = false;
}

// The broker the environment names, as Init's first open found it: a broker on another host or
// port would otherwise be reached at start-up and then left for the built-in address.
AvParloManager::AvParloManager() {
  setName("Parlo");
  if (const char* server = std::getenv("PARLO_SERVER"); server && *server) _server = server;
  if (const char* port = std::getenv("PARLO_PORT"); port && *port) _port = port;
  if (const char* scope = std::getenv("PARLO_SCOPE"); scope && *scope) _scope = scope;
}

AvParloManager::~AvParloManager() { setEnableLogging(false); }

void AvParloManager::installInScene(AvScene& scene) {
  auto* manager = new AvParloManager;
  scene.setParloManager(manager, manager, manager);
}

void AvParloManager::uninstallFromScene(AvScene& scene) { delete scene.getParloManager(); }

const char* const* AvParloManager::subscribedKinds(int& count) {
  count = static_cast<int>(sizeof(kSubscribedKinds) / sizeof(kSubscribedKinds[0]));
  return kSubscribedKinds;
}

void AvParloManager::setEnable(bool enable) {
  AvService::setEnable(enable);
  if (enable) AvService::setEnable(connect());
}

bool AvParloManager::connect() {
  if (qxu_is_open()) qxu_close();
  if (qxu_open(_server.c_str(), _scope.c_str(), _port.c_str()) != 0) {
    LOG("Could not connect to %s:%s", _server.c_str(), _port.c_str());
    AvService::setEnable(false);
    return false;
  }
  qxu_set_callback(&parloMessageCallback, nullptr);
  for (const char* kind : kSubscribedKinds) qxu_register(kind);
  return true;
}

void AvParloManager::send(const std::string& kind, const std::string& arguments) {
  if (isEnable()) {
    if (qxu_notify2(kind.c_str(), arguments.c_str()) != 0) {
      const std::string line = "ERROR: rvcCBHandle::parlo_send(..): qxu_notify2 failed on message \"" +
                               kind + "  " + arguments + "\".";
      LOG("%s", line.c_str());
    }
    return;
  }
  if (AvCommandManager* commands = loopBackManager(kind.c_str()))
    commands->execute_later((kind + " " + arguments).c_str(), 0.0f);
}

void AvParloManager::send(const std::string& text) {
  if (isEnable()) {
    if (qxu_notify1(text.c_str()) != 0) {
      const std::string line =
          "ERROR: rvcCBHandle::parlo_send(..): qxu_notify1 failed on message \"" + text + "\".";
      LOG("%s", line.c_str());
    }
    return;
  }
  gmArgBuffer args(text.c_str());
  if (AvCommandManager* commands = loopBackManager(args.read_token()))
    commands->execute_later(text.c_str(), 0.0f);
}

int AvParloManager::sendMessage(const std::string& kind, const std::string& arguments) {
  send(kind, arguments);
  return 0;
}

int AvParloManager::sendMessage(const std::string& text) {
  send(text);
  return 0;
}

int AvParloManager::poll() {
  if (!isEnable()) return 0;
  if (!qxu_is_open()) return -1;
  qxu_poll();
  return 0;
}

void AvParloManager::setEnableLogging(bool enable) {
  if (enable) {
    if (_logger) return;
    _logger = new ParloLogger(*this);
    kcom::Log::g_logger.AddListener(_logger);
    return;
  }
  if (!_logger) return;
  kcom::Log::g_logger.RemoveListener(_logger);
  delete _logger;
  _logger = nullptr;
}
