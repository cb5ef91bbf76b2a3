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

class BehaviorSyncPoints;
class BmlRequest;
class MeControllerRequest;

// "avm:reach": an arm reaches for a pawn, a joint or a point to pick it up, touch it, put it
// down (by default in front of the character) or point at it, through a body reach controller
// over the character's reach engines, found again by "avm:handle" or made anew, on the reach
// scheduler. Null, logged, for a character without reach engines. The required flag is not
// used.
AVATERA_API std::shared_ptr<MeControllerRequest> parse_bml_bodyreach(
    const XERCES_CPP_NAMESPACE::DOMElement* element, const std::string& uniqueId,
    const BehaviorSyncPoints& syncPoints, bool required,
    const std::shared_ptr<BmlRequest>& request, AvScene* scene);

// "avm:grab": a hand controller (found again by "avm:handle", or made on the "avm:wrist" joint)
// shapes the hand for a grab state, takes a target pawn, attaches or releases a pawn and fades,
// on the grab scheduler. Null, silently, without a controller to reuse or a wrist to make one.
AVATERA_API std::shared_ptr<MeControllerRequest> parse_bml_grab(
    const XERCES_CPP_NAMESPACE::DOMElement* element, const std::string& uniqueId,
    const BehaviorSyncPoints& syncPoints, bool required,
    const std::shared_ptr<BmlRequest>& request, AvScene* scene);

}  // namespace BML
