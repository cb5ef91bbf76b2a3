#include "commands/av_scripting_commands.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "commands/av_command_manager.h"
#include "commands/gm_arg_buffer.h"
#include "gm/gm_number_text.h"
#include "gm/kcom_log.h"
#include "scene/av_character.h"
#include "scene/av_message_sender.h"
#include "scene/av_scene.h"
#include "scene/av_speech_backends.h"
#include "scene/hesk.h"

namespace {

// Applies the process-id filter of "av" and "avm": false when the line is addressed to another
// process (or to a process id while this scene has none); otherwise word receives the first
// word after the filter.
bool readAddressedWord(gmArgBuffer& args, std::string& word) {
  word = args.read_token();
  if (word != "id") return true;
  const std::string processId = args.read_token();
  AvScene* scene = AvScene::peekScene();
  const std::string own = scene ? scene->getProcessId() : std::string();
  if (own.empty() || own != processId) return false;
  word = args.read_token();
  return true;
}

AvCommandManager* sceneCommandManager(AvCommandManager* fallback) {
  AvScene* scene = AvScene::peekScene();
  AvCommandManager* manager = scene ? scene->getCommandManager() : nullptr;
  return manager ? manager : fallback;
}

// The scene time as a standard stream writes a double by default.
std::string formatSceneTime(AvCommandManager* manager) {
  const double time = AvCommandManager::sceneTimeOf(manager);
  char text[64];
  gm_snprintf(text, sizeof(text), "%g", time);
  return text;
}

}  // namespace

int avCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  std::string word;
  if (!readAddressedWord(args, word)) return 0;
  const std::string rest = args.read_remainder_raw();
  AvScene* scene = AvScene::getScene();
  if (!scene || !scene->run(word + " " + rest)) {
    LOG("Python error: command FAILED: '%s %s'> ", word.c_str(), rest.c_str());
    return -1;
  }
  return 0;
}

// The rest of the line as it read before a command tokenised it in place (each token's end
// became a zero; quotes stay as far as they were not overwritten).
std::string untokenised(const char* text, size_t length) {
  std::string shown(text, length);
  for (char& c : shown)
    if (c == '\0') c = ' ';
  return shown;
}

int avmCommand(gmArgBuffer& args, AvCommandManager* manager) {
  std::string name;
  if (!readAddressedWord(args, name)) return 0;
  // The command reads its arguments from this same buffer: a copy of the rest of the line per
  // level would make a line of nested "avm" words quadratic in memory.
  const char* rest = args.peek_string();
  const size_t restLength = std::strlen(rest);
  AvCommandManager* target = sceneCommandManager(manager);
  if (!target) {
    LOG("AVM ERR: command FAILED: '%s %s'> ", name.c_str(), rest);
    return 0;
  }
  const int result = target->execute(name.c_str(), args);
  if (result == -1) {
    LOG("AVM ERR: command FAILED: '%s %s'> ", name.c_str(), untokenised(rest, restLength).c_str());
  } else if (result == 1) {
    LOG("AVM ERR: command NOT FOUND: '%s %s'> ", name.c_str(),
        untokenised(rest, restLength).c_str());
  }
  return 0;
}

int pythonCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  const std::string statement = args.read_remainder_raw();
  AvScene* scene = AvScene::getScene();
  return scene && scene->run(statement) ? 0 : -1;
}

int pythonScriptCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  const std::string name = args.read_token();
  AvScene* scene = AvScene::getScene();
  return scene && scene->runScript(name) ? 0 : -1;
}

int echoCommand(gmArgBuffer& args, AvCommandManager* manager) {
  const std::string_view text = args.read_remainder_raw();
  static const std::string_view kTimeVariable = "$time";
  size_t at = text.find(kTimeVariable);
  if (at == std::string_view::npos) {
    LOG("%s ", std::string(text).c_str());
    return 0;
  }
  // Built in one pass: replacing in place moves the rest of the line once per "$time".
  const std::string time = formatSceneTime(manager);
  std::string shown;
  size_t from = 0;
  for (; at != std::string_view::npos; at = text.find(kTimeVariable, from)) {
    shown.append(text, from, at - from);
    shown += time;
    from = at + kTimeVariable.size();
  }
  shown.append(text, from, std::string_view::npos);
  LOG("%s ", shown.c_str());
  return 0;
}

int helpCommand(gmArgBuffer& args, AvCommandManager* manager) {
  if (!manager) return 0;
  const int level = args.read_int();
  if (level == 2) {
    LOG("API help...");
  } else if (level == 1) {
    LOG("Full help...");
  } else {
    LOG("HELP: <avm-command>");
    LOG("  <>\t\targument description");
    LOG("  |\t\tor");
    LOG("  []\t\toptional");
    LOG("  \\\t\tdeprecated");
    LOG("  #\t\tplanned");
    LOG("  !\t\tneeds attention");
    LOG("  ()\t\tdescription");
    LOG("  avm [id <pid>] <avm-command>");
  }
  return 0;
}

int resetCommand(gmArgBuffer& /*args*/, AvCommandManager* manager) {
  AvCommandManager* target = manager ? manager : sceneCommandManager(nullptr);
  if (target) {
    target->requestReset();
  } else {
    AvScene::destroyScene();
  }
  return 0;
}

int sendCommand(gmArgBuffer& args, AvCommandManager* manager) {
  const std::string kind = args.read_token();
  const std::string rest = args.read_remainder_raw();
  AvScene* scene = AvScene::peekScene();
  if (AvMessageSender* sender = scene ? scene->getMessageSender() : nullptr) {
    sender->send(kind, rest);
    return 0;
  }
  // Without a message bus the engine is its own only listener: a kind it handles runs here,
  // later, as a message would.
  AvCommandManager* target = sceneCommandManager(manager);
  if (kind.empty() || !target || !target->lookup(kind.c_str())) {
    LOG("send ERR: no message bus; message '%s' dropped", kind.c_str());
    return -1;
  }
  return target->execute_later((kind + " " + rest).c_str());
}

namespace {
DvxCommandReader g_dvxCommandReader = nullptr;
}

void setDvxCommandReader(DvxCommandReader reader) { g_dvxCommandReader = reader; }

int dvxCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  if (g_dvxCommandReader) g_dvxCommandReader(args.read_remainder_raw());
  return 0;
}

int remoteSpeechCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  if (AvSpeechBackends* backends = AvScene::getScene()->getSpeechBackends())
    backends->relaySpeechCommand(args.read_remainder_raw());
  return 0;
}

int vrExpressCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  if (args.calc_num_tokens() <= 3) return 0;
  const std::string character = args.read_token();
  const std::string recipient = args.read_token();
  const std::string messageId = args.read_token();
  const std::string xml = args.read_remainder_raw();
  AvCharacter* target = AvScene::getScene()->getCharacter(character);
  Hesk* hesk = target ? target->getHesk() : nullptr;
  if (!hesk) return 0;
  if (!hesk->execute(character, recipient, messageId, xml))
    LOG("HESK for character %s to %s did not handle message %s.", character.c_str(),
        recipient.c_str(), messageId.c_str());
  return 0;
}

int retiredFailingCommand(gmArgBuffer& /*args*/, AvCommandManager* /*manager*/) { return -1; }

int retiredCommand(gmArgBuffer& /*args*/, AvCommandManager* /*manager*/) { return 0; }
