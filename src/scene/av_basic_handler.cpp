/*
 * Turns an event into a command by putting the event's parameters into the handler's action text
 * and passing the result to the scene's command processor. Parameters with control characters are
 * refused before that, and without a scene or processor the command is only logged.
 */
#include "scene/av_basic_handler.h"

#include "gm/kcom_log.h"
#include "scene/av_command_processor.h"
#include "scene/av_scene.h"
#include "skeleton/av_event.h"

namespace {

bool holdsControlCharacter(const std::string& text) {
  // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and pass for control
  // characters.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

}  // namespace

std::string AvBasicHandler::expandAction(const std::string& action, const std::string& parameters) {
  std::string result;
  result.reserve(action.size() + parameters.size());
  std::string::size_type from = 0;
  for (;;) {
    std::string::size_type at = action.find("$1", from);
    if (at == std::string::npos) break;
    result.append(action, from, at - from);
    result += parameters;
    // Continues behind the marker in action, so a $1 inside the parameters is not expanded again.
    from = at + 2;
  }
  result.append(action, from, std::string::npos);
  return result;
}

void AvBasicHandler::executeAction(AvEvent* event) {
  if (!event) return;
  const std::string parameters = event->getParameters();
  if (holdsControlCharacter(parameters)) {
    LOG("ERROR: Event '%s' has parameters with a line break or control character; action '%s' "
        "not run.",
        event->getType().c_str(), _action.c_str());
    return;
  }
  AvScene* scene = AvScene::peekScene();
  AvCommandProcessor* commands = scene ? scene->getCommandProcessor() : nullptr;
  const std::string command = expandAction(_action, parameters);
  if (!commands) {
    LOG("ERROR: No command manager; event action '%s' not run.", command.c_str());
    return;
  }
  commands->execute(command.c_str());
}
