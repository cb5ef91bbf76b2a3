#pragma once

#include <memory>
#include <string>

#include <xercesc/util/XercesDefs.hpp>

#include "avatera_export.h"
#include "bml/sequence_request.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace BML {

// Sends one message at the behaviour's stroke, through the "send" command (the bus, or the
// engine itself without one). All its points coincide.
class AVATERA_API EventRequest : public SequenceRequest {
 public:
  EventRequest(const std::string& uniqueId, const std::string& localId,
               const BehaviorSyncPoints& syncPoints, const std::string& message,
               const std::string& syncPointName);

  void realize_impl(const std::shared_ptr<BmlRequest>& request, AvScene* scene) override;

  std::string getMessage() const { return _message; }
  std::string getSyncPointName() const { return _syncPointName; }

 private:
  std::string _message;
  std::string _syncPointName;
};

// "event" and "avm:event": the "message" attribute sent at "stroke". Empty (logged) without a
// message, and for a message that would run script code when the engine receives it back.
AVATERA_API std::shared_ptr<EventRequest> parse_bml_event(
    const XERCES_CPP_NAMESPACE::DOMElement* element, const std::string& uniqueId,
    const BehaviorSyncPoints& syncPoints, bool required, const std::shared_ptr<BmlRequest>& request,
    AvScene* scene);

// True for a message whose command, after any "avm" prefixes, runs script code.
AVATERA_API bool isScriptMessage(const std::string& message);

}  // namespace BML
