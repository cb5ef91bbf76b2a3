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

// At its stroke, interrupts another block of the same character through "bp interrupt",
// fading it out over the time from stroke to relax (0.5 s unless the sync points say otherwise).
class AVATERA_API InterruptBehavior : public SequenceRequest {
 public:
  InterruptBehavior(const std::string& uniqueId, const std::string& localId,
                    const BehaviorSyncPoints& syncPoints, const std::string& messageId);

  void realize_impl(const std::shared_ptr<BmlRequest>& request, AvScene* scene) override;

  const std::string& getMessageId() const { return _messageId; }

 private:
  std::string _messageId;
};

// "avm:interrupt act=<message id>"; empty (logged) without "act".
AVATERA_API std::shared_ptr<InterruptBehavior> parse_bml_interrupt(
    const XERCES_CPP_NAMESPACE::DOMElement* element, const std::string& uniqueId,
    const BehaviorSyncPoints& syncPoints, bool required, const std::shared_ptr<BmlRequest>& request,
    AvScene* scene);

}  // namespace BML
