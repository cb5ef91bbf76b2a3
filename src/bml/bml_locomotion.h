#pragma once

#include <memory>
#include <string>

#include <xercesc/util/XercesDefs.hpp>

#include "avatera_export.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

class AvScene;

namespace BML {

class BehaviorRequest;
class BehaviorSyncPoints;
class BmlRequest;

// "locomotion": sets the character's steering agent up while the block is read (speeds by
// manner, accelerations, the followed character, a step target), runs the steer, step and
// jump commands at once and the facing one a simulation step later, and gives an event
// behaviour whose message ("avm steer move <name> normal <x 0 z ...>", or empty) is sent at the
// stroke. Without steering or an agent: an empty message, logged. Empty for an unknown manner,
// procedural locomotion, and steps the character cannot take now.
AVATERA_API std::shared_ptr<BehaviorRequest> parse_bml_locomotion(
    const XERCES_CPP_NAMESPACE::DOMElement* element, const std::string& uniqueId,
    const BehaviorSyncPoints& syncPoints, const std::shared_ptr<BmlRequest>& request,
    AvScene* scene);

}  // namespace BML
