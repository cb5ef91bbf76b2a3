#pragma once

#include <memory>
#include <string>

#include <xercesc/util/XercesDefs.hpp>

#include "avatera_export.h"

class AvScene;

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace BML {

class BehaviorRequest;
class BehaviorSyncPoints;
class BmlRequest;
class EventRequest;

// "avm:noise": sets the character's joint noise at once (at parse time) and gives an event
// behaviour that only marks the element's times.
AVATERA_API std::shared_ptr<EventRequest> parse_bml_noise(
    const XERCES_CPP_NAMESPACE::DOMElement* element, const std::string& uniqueId,
    const BehaviorSyncPoints& syncPoints, const std::shared_ptr<BmlRequest>& request,
    AvScene* scene);

}  // namespace BML
