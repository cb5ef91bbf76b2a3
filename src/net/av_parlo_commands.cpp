/*
 * Three text commands that connect the current scene's message-bus service, disconnect it and
 * switch its log forwarding. avAddParloCommands enters the handlers in a command manager. Each
 * handler looks the service up through the scene on every call, so none of them holds a pointer
 * that a scene reset would leave dangling. A handler returns 0 when it has done its work and -1
 * after logging why it could not.
 */
#include "net/av_parlo_commands.h"

#include <cstdlib>
#include <string>

#include "commands/av_command_manager.h"
#include "commands/gm_arg_buffer.h"
#include "gm/kcom_log.h"
#include "net/av_parlo_manager.h"
#include "net/parlo_qxu.h"
#include "scene/av_scene.h"

namespace {

AvParloManager* sceneParloManager(const char* command) {
  AvScene* scene = AvScene::peekScene();
  AvParloManager* manager = scene ? scene->getParloManager() : nullptr;
  if (!manager) LOG("%s: the scene has no message-bus service.", command);
  return manager;
}

// Only an unset variable gives the fallback; one set to nothing comes back as an empty string.
std::string environmentOr(const char* key, const char* fallback) {
  const char* value = std::getenv(key);
  return value ? value : fallback;
}

int parloConnectCommand(gmArgBuffer& args, AvCommandManager*) {
  AvParloManager* manager = sceneParloManager("parloconnect");
  if (!manager) return -1;
  std::string values[3] = {environmentOr("PARLO_SERVER", "localhost"),
                           environmentOr("PARLO_PORT", "61616"),
                           environmentOr("PARLO_SCOPE", "DEFAULT_SCOPE")};
  const int given = args.calc_num_tokens();
  // Tokens replace the defaults by position: with two tokens the server and port are the caller's
  // and the scope stays the environment's. Tokens past the third are not read.
  for (int i = 0; i < 3 && i < given; ++i) values[i] = args.read_token();
  // connect() reads these settings from the service, so they must be stored first. They stay there
  // even when connecting fails.
  manager->setServer(values[0]);
  manager->setPort(values[1]);
  manager->setScope(values[2]);
  // The base class's setEnable is named explicitly below because the service's own override would
  // call connect() again, closing the client just opened.
  if (manager->connect()) {
    // A connect through the command is as good as enabling: sends go out and poll delivers.
    manager->AvService::setEnable(true);
    return 0;
  }
  LOG("Could not connect to %s:%s", values[0].c_str(), values[1].c_str());
  manager->setEnable(false);
  return -1;
}

int parloDisconnectCommand(gmArgBuffer&, AvCommandManager*) {
  AvParloManager* manager = sceneParloManager("parlodisconnect");
  if (!manager) return -1;
  if (!manager->isEnable()) {
    LOG("PARLO is not connected.");
    return -1;
  }
  // The service is disabled only after the client has closed. A failed close leaves it enabled, so
  // the command can be given again.
  if (qxu_close() == 1) {
    LOG("Problem disconnecting PARLO.");
    return -1;
  }
  manager->setEnable(false);
  LOG("PARLO has been disconnected.");
  return 0;
}

int parloLogCommand(gmArgBuffer& args, AvCommandManager*) {
  AvParloManager* manager = sceneParloManager("parlolog");
  if (!manager) return -1;
  const std::string word = args.read_token();
  const bool on = manager->isEnableLogging();
  if (word.empty()) {
    LOG("%s", on ? "PARLO logging is on" : "PARLO logging is off");
    return 0;
  }
  if (word == "on") {
    if (on) {
      LOG("PARLO logging is already on");
    } else {
      manager->setEnableLogging(true);
      LOG("PARLO logging is now on");
    }
    return 0;
  }
  if (word == "off") {
    if (on) {
      manager->setEnableLogging(false);
      LOG("PARLO logging is now off");
    } else {
      LOG("PARLO logging is already off");
    }
    return 0;
  }
  LOG("Usage: parlolog <on|off>");
  return -1;
}

}  // namespace

void avAddParloCommands(AvCommandManager& manager) {
  manager.insert("parloconnect", &parloConnectCommand);
  manager.insert("parlodisconnect", &parloDisconnectCommand);
  manager.insert("parlolog", &parloLogCommand);
}
