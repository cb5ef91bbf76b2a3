/*
 * Turns an interrupt element into one timed text command, so the other block is stopped through
 * the command system and not by a direct call. Parsing keeps the act value and the sync points;
 * the command is built only on realization, from the times the sync points hold by then.
 */
#include "bml/interrupt_behavior.h"

#include <sstream>
#include <vector>

#include <xercesc/dom/DOMElement.hpp>

#include "bml/bml_request.h"
#include "bml/bml_text.h"
#include "bml/bml_xml_constants.h"
#include "gm/gm_number_text.h"
#include "gm/kcom_log.h"
#include "gm/xml_utils.h"

namespace BML {

InterruptBehavior::InterruptBehavior(const std::string& uniqueId, const std::string& localId,
                                     const BehaviorSyncPoints& syncPoints,
                                     const std::string& messageId)
    : SequenceRequest(uniqueId, localId, syncPoints, 0, 0, 0, 0.5, 0.5), _messageId(messageId) {}

// Sync points 3 and 5 are stroke and relax. A stroke at 2.0 and a relax at 2.5 schedule the
// command at 2.0 with a fade of 0.5 as its last word. A null request leaves the actor name empty.
void InterruptBehavior::realize_impl(const std::shared_ptr<BmlRequest>& request, AvScene* scene) {
  const double stroke = behav_syncs.standardTime(3);
  const double relax = behav_syncs.standardTime(5);
  std::ostringstream command;
  gm_classic_numbers(command);
  command << "bp interrupt " << (request ? request->actorId : std::string()) << " " << _messageId
          << " " << (relax - stroke);
  std::vector<std::unique_ptr<AvmCommand>> commands;
  commands.push_back(std::make_unique<AvmCommand>(command.str(), double(float(stroke))));
  realize_sequence(commands, scene);
}

std::shared_ptr<InterruptBehavior> parse_bml_interrupt(const xercesc::DOMElement* element,
                                                       const std::string& uniqueId,
                                                       const BehaviorSyncPoints& syncPoints,
                                                       bool /*required*/,
                                                       const std::shared_ptr<BmlRequest>&,
                                                       AvScene*) {
  const std::string localId = xml_utils::xml_parse_string_default(ATTR_ID, element, "");
  const std::string act = xml_utils::xml_parse_string_default(TAG_ACT, element, "");
  // A missing attribute and an empty one look the same here, because the default is an empty
  // string; both yield no behaviour.
  if (act.empty()) {
    LOG("WARNING: BodyPlannerImpl::parseBML(): <%s> BML tag missing act= attribute.",
        toNarrow(element->getTagName()).c_str());
    return nullptr;
  }
  return std::make_shared<InterruptBehavior>(uniqueId, localId, syncPoints, act);
}

}  // namespace BML
