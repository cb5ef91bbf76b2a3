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
class EventRequest;
class MeControllerRequest;
class MotionRequest;
class VisemeRequest;

// Tag parsers of the block walk: each reads its element, checks that the block's character has
// what the behaviour needs and returns the behaviour, or empty (logged, except where noted) so
// that the block goes on without it.

// "animation", "avm:animation": the motion "name" at "speed" on the motion scheduler.
AVATERA_API std::shared_ptr<MotionRequest> parse_bml_animation(
    const XERCES_CPP_NAMESPACE::DOMElement* element, const std::string& uniqueId,
    const BehaviorSyncPoints& syncPoints, const std::shared_ptr<BmlRequest>& request);

// "face type="facs" au=<n>": the action unit's channels ("au_<n>", or one side of them)
// ramped in and out. Another type gives empty without a message.
AVATERA_API std::shared_ptr<VisemeRequest> parse_bml_face(
    const XERCES_CPP_NAMESPACE::DOMElement* element, const std::string& uniqueId,
    const BehaviorSyncPoints& syncPoints, const std::shared_ptr<BmlRequest>& request);

// "avm:quickdraw": draws, aims at the target joint and holds, on the motion scheduler.
AVATERA_API std::shared_ptr<MeControllerRequest> parse_bml_quickdraw(
    const XERCES_CPP_NAMESPACE::DOMElement* element, const std::string& uniqueId,
    const BehaviorSyncPoints& syncPoints, const std::shared_ptr<BmlRequest>& request);

// "saccade": changes the character's saccade controller while the block is read (the changes
// stay even when the block is refused later) and returns an event that sends nothing.
AVATERA_API std::shared_ptr<EventRequest> parse_bml_saccade(
    const XERCES_CPP_NAMESPACE::DOMElement* element, const std::string& uniqueId,
    const BehaviorSyncPoints& syncPoints, const std::shared_ptr<BmlRequest>& request);

// "avm:constraint": an effector joint held on a target joint by IK, on the constraint
// scheduler; a controller registered under "avm:handle" is found again and updated. The track
// outlives its block.
AVATERA_API std::shared_ptr<MeControllerRequest> parse_bml_constraint(
    const XERCES_CPP_NAMESPACE::DOMElement* element, const std::string& uniqueId,
    const BehaviorSyncPoints& syncPoints, bool required, const std::shared_ptr<BmlRequest>& request,
    AvScene* scene);

// "param name=<general parameter> value=<v1 v2 ...>": the character's parameter channels
// written by a channel writer on its parameter scheduler while the behaviour plays. Empty
// (logged) for a parameter the character did not register or a wrong number of values.
AVATERA_API std::shared_ptr<MeControllerRequest> parse_bml_param(
    const XERCES_CPP_NAMESPACE::DOMElement* element, const std::string& uniqueId,
    const BehaviorSyncPoints& syncPoints, bool required, const std::shared_ptr<BmlRequest>& request,
    AvScene* scene);

// "avm:states" and "blend": schedules a parameterized-animation state on the character (or
// reweights the playing one, mode "update") while the block is read, so this happens even for
// a block refused later; returns an event that sends nothing.
AVATERA_API std::shared_ptr<EventRequest> parse_bml_states(
    const XERCES_CPP_NAMESPACE::DOMElement* element, const std::string& uniqueId,
    const BehaviorSyncPoints& syncPoints, bool required, const std::shared_ptr<BmlRequest>& request,
    AvScene* scene);

}  // namespace BML
