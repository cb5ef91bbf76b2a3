#include "bml/event_request.h"

#include <xercesc/dom/DOMElement.hpp>

#include "bml/bml_xml_constants.h"
#include "commands/gm_arg_buffer.h"
#include "gm/kcom_log.h"
#include "gm/xml_utils.h"

namespace BML {

EventRequest::EventRequest(const std::string& uniqueId, const std::string& localId,
                           const BehaviorSyncPoints& syncPoints, const std::string& message,
                           const std::string& syncPointName)
    : SequenceRequest(uniqueId, localId, syncPoints, 0, 0, 0, 0, 0),
      _message(message),
      _syncPointName(syncPointName) {}

void EventRequest::realize_impl(const std::shared_ptr<BmlRequest>&, AvScene* scene) {
  // A behaviour that only marks time (noise) has nothing to send.
  if (_message.empty()) return;
  std::vector<std::unique_ptr<AvmCommand>> commands;
  commands.push_back(
      std::make_unique<AvmCommand>("send " + _message, float(behav_syncs.standardTime(3))));
  realize_sequence(commands, scene);
}

bool isScriptMessage(const std::string& message) {
  // The words as the command interpreter reads them, past the prefixes that only address or
  // forward a command: "send", "avm" and "avm id <process>".
  gmArgBuffer words(message.c_str());
  std::string word = words.read_token();
  for (;;) {
    if (word == "send") {
      word = words.read_token();
    } else if (word == "avm") {
      word = words.read_token();
      if (word == "id") {
        words.read_token();
        word = words.read_token();
      }
    } else {
      break;
    }
  }
  return word == "python" || word == "p" || word == "av" || word == "pythonscript";
}

std::shared_ptr<EventRequest> parse_bml_event(const xercesc::DOMElement* element,
                                              const std::string& uniqueId,
                                              const BehaviorSyncPoints& syncPoints,
                                              bool /*required*/,
                                              const std::shared_ptr<BmlRequest>& /*request*/,
                                              AvScene* /*scene*/) {
  const std::string message = xml_utils::xml_parse_string_default(EVENT_MESSAGE, element, "");
  const std::string stroke = xml_utils::xml_parse_string_default(SYNC_ATTR_STROKE, element, "");
  const std::string localId = xml_utils::xml_parse_string_default(ATTR_ID, element, "");
  if (message.empty()) {
    xml_utils::xml_parse_error(EVENT_MESSAGE, element);
    return nullptr;
  }
  // BML arrives from the bus, and without one the engine runs its own messages: a block must
  // not be a way to run script code.
  if (isScriptMessage(message)) {
    LOG("WARNING: BML::parse_bml_event(): behavior \"%s\": message \"%s\" would run script "
        "code; ignoring the event.",
        uniqueId.c_str(), message.c_str());
    return nullptr;
  }
  return std::make_shared<EventRequest>(uniqueId, localId, syncPoints, message, stroke);
}

}  // namespace BML
