/*
 * Turns two kinds of BML elements, body reaches and hand grabs, into controller requests that the
 * realizer can schedule. Both parsers follow the same path: find the actor through the request,
 * look for a live controller under the element's handle, create one if none fits, apply the
 * element's attributes, and wrap the controller in a MeControllerRequest on the character's reach
 * or grab scheduler. Reusing a controller lets a later element change a reach or grab already
 * under way, so many attributes are applied only when present. Null means that the element gives
 * no behaviour.
 */
#include "bml/bml_reach.h"

#include <xercesc/dom/DOMElement.hpp>

#include "bml/bml_attribute_text.h"
#include "bml/bml_request.h"
#include "bml/bml_target.h"
#include "bml/bml_text.h"
#include "bml/bml_xml_constants.h"
#include "bml/controller_request.h"
#include "controllers/me_controller_tree_root.h"
#include "gm/gm_vec.h"
#include "gm/kcom_log.h"
#include "gm/xml_utils.h"
#include "scene/av_character.h"
#include "scene/av_pawn.h"
#include "scene/me_ct_example_body_reach.h"
#include "scene/me_ct_hand.h"
#include "skeleton/av_skeleton.h"
#include "synthesis/me_ct_reach_engine.h"

namespace BML {

namespace {

// The index of the word in the list, ignoring case; -1 when absent.
template <size_t N>
int wordIndex(const std::string& word, const char* const (&words)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (equalsIgnoreCase(word, words[i])) return int(i);
  return -1;
}

// A null request gives a null actor, so both parsers need only one check before they use the
// character.
AvCharacter* characterOf(const std::shared_ptr<BmlRequest>& request) {
  return request ? request->actor : nullptr;
}

// The character must not be null. A character without a controller tree is treated like an unknown
// handle, and the result is null.
MeController* controllerByHandle(AvCharacter* character, const std::string& handle) {
  MeControllerTreeRoot* tree = character->ct_tree_root();
  MeController* found = tree ? tree->findControllerByHandle(handle) : nullptr;
  return found;
}

}  // namespace

// Builds or updates a body reach. The target is resolved first, the controller is then found or
// made, and its settings go in before the target, because the target choice below reads the action
// kind. Needs a character with at least one reach engine.
std::shared_ptr<MeControllerRequest> parse_bml_bodyreach(
    const xercesc::DOMElement* element, const std::string& uniqueId,
    const BehaviorSyncPoints& syncPoints, bool /*required*/,
    const std::shared_ptr<BmlRequest>& request, AvScene* /*scene*/) {
  AvCharacter* character = characterOf(request);
  if (!character || character->getReachEngines().empty()) {
    LOG("Character : %s, no reach engine initialized.",
        character ? character->getName().c_str() : "");
    return nullptr;
  }
  const XMLCh* tagText = element->getTagName();

  const std::string handle = stringAttribute(ATTR_AVM_HANDLE, element);
  MeCtExampleBodyReach* reused = nullptr;
  if (!handle.empty()) {
    // The cast also gives null for a controller of another type, so a wrong handle and an unknown
    // one end alike: logged, then a new controller is made under that handle.
    reused = dynamic_cast<MeCtExampleBodyReach*>(controllerByHandle(character, handle));
    if (!reused) LOG("Handle : %s, controller not found.", handle.c_str());
  }

  AvPawn* targetPawn = nullptr;
  SkJoint* targetJoint = nullptr;
  const std::string target = stringAttribute(ATTR_TARGET, element);
  if (!target.empty()) {
    const XmlString value = toXmlString(target);
    targetPawn = parse_target_pawn(value.c_str());
    // A pawn wins over a joint; the text is tried as a joint only when no pawn matches, so at most
    // one of the two is set.
    if (!targetPawn) targetJoint = parse_target(tagText, value.c_str());
  }
  const std::string consJoint = stringAttribute(REACH_AVM_CONS_JOINT, element);
  const std::string consTarget = stringAttribute(REACH_AVM_CONS_TARGET, element);
  SkJoint* consTargetJoint =
      consTarget.empty() ? nullptr : parse_target(tagText, toXmlString(consTarget).c_str());

  float point[3] = {0.0f, 0.0f, 0.0f};
  // Presence is judged by the attribute's text, because 0 0 0 is a valid point and could not be
  // told from a missing one.
  const bool pointGiven = !stringAttribute(REACH_AVM_TARGET_POS, element).empty();
  if (pointGiven) xml_utils::xml_parse_float(point, REACH_AVM_TARGET_POS, element);
  const bool durationGiven = !stringAttribute(REACH_AVM_REACH_DURATION, element).empty();
  const float duration = floatAttribute(REACH_AVM_REACH_DURATION, element, -1.0f);
  const float velocity = floatAttribute(REACH_AVM_REACH_VELOCITY, element, -1.0f);
  const float grabSpeed = floatAttribute(REACH_AVM_GRAB_SPEED, element, -1.0f);
  const std::string reachType =
      xml_utils::xml_parse_string_default(REACH_AVM_REACH_TYPE, element, "none");
  const std::string localId = stringAttribute(ATTR_ID, element);

  MeCtExampleBodyReach* reach = reused;
  if (!reach) {
    reach = new MeCtExampleBodyReach(MeCtExampleBodyReach::enginesOf(*character));
    reach->set_handle(handle);
    reach->init(character);
  }
  // Held until the request takes its own reference.
  reach->ref();

  reach->setDefaultReachType(MeCtReachEngine::getReachType(reachType));
  // The position in this list is the action kind handed to the controller, so the order matters:
  // "put-down" is 2, the value tested further down. A missing or unknown word gives -1 and leaves
  // a reused controller's action as it was.
  static const char* const kActions[] = {"pick-up", "touch", "put-down", "point-at"};
  const int action = wordIndex(stringAttribute(REACH_AVM_ACTION, element), kActions);
  if (action >= 0) reach->setHandActionKind(action);
  const std::string finish = stringAttribute(REACH_AVM_REACH_FINISH, element);
  if (equalsIgnoreCase(finish, "true")) reach->setEndRequest(true);
  if (equalsIgnoreCase(finish, "false")) reach->setEndRequest(false);
  // Unlike the finish flag, this is set on every element: foot IK goes back on for a reused
  // controller unless the element says "false" again.
  reach->setFootIK(!equalsIgnoreCase(stringAttribute(REACH_AVM_FOOT_IK, element), "false"));

  // An attribute of that name that is no bool reads as true, as every bool lookup does.
  bool useLocomotion = false;
  if (character->getAttribute("reach.useLocomotion"))
    useLocomotion = character->getBoolAttribute("reach.useLocomotion");
  // The element's own value overrides the character's attribute; any text other than true or false
  // leaves the character's choice in force.
  const std::string locomotion = stringAttribute(REACH_AVM_USE_LOCOMOTION, element);
  if (equalsIgnoreCase(locomotion, "true")) useLocomotion = true;
  if (equalsIgnoreCase(locomotion, "false")) useLocomotion = false;
  reach->setUseLocomotion(useLocomotion);

  // Passed on even when absent, as -1, whereas a grab speed that is absent, zero or negative
  // leaves the controller's value alone.
  reach->setReachVelocity(velocity);
  if (grabSpeed > 0.0f) reach->setGrabVelocity(grabSpeed);

  // The first case that fits wins. A pawn that is already attached is no new target, so a
  // "put-down" naming the held pawn falls through to the given point or, without one, to the spot
  // in front of the character. If nothing fits, the controller's target is left unchanged.
  if (targetPawn && static_cast<AvmPawn*>(targetPawn) != reach->getAttachedPawn()) {
    reach->setReachTargetPawn(targetPawn);
  } else if (targetJoint) {
    reach->setReachTargetJoint(targetJoint);
  } else if (pointGiven) {
    reach->setReachTargetPos(GmVec(point[0], point[1], point[2]));
  } else if (reach->getHandActionKind() == 2) {
    // Put down in front of the character at a comfortable height; the ground is at the world
    // offset's height 0, which is not added.
    float x = 0, y = 0, z = 0, h = 0, p = 0, r = 0;
    character->get_world_offset(x, y, z, h, p, r);
    const float height = character->getHeight();
    const GmVec facing = character->getFacingDirection();
    // For a height of 170 at x 100, z 50, facing (0, 0, 1), the target is (100, 102, 84): 0.6 of
    // the height up and 0.2 of it forward.
    reach->setReachTargetPos(GmVec(x + 0.2f * height * facing.x,
                                   0.6f * height + 0.2f * height * facing.y,
                                   z + 0.2f * height * facing.z));
  }

  // The constraint needs the joint name, the target text and a target that resolves to a joint;
  // otherwise it is skipped without a log.
  if (!consTarget.empty() && !consJoint.empty() && consTargetJoint) {
    if (MeCtReachEngine* engine = reach->getCurrentEngine())
      engine->addHandConstraint(consJoint, consTargetJoint);
  }
  if (durationGiven) reach->setAutoReturnDuration(duration);

  auto behavior = std::make_shared<MeControllerRequest>(
      uniqueId, localId, reach, character->getReachScheduler(), syncPoints);
  reach->unref();
  behavior->persistent = true;
  return behavior;
}

// Builds or updates a hand controller. A new one needs a wrist joint found in the skeleton, while
// a reused one needs only its handle.
std::shared_ptr<MeControllerRequest> parse_bml_grab(const xercesc::DOMElement* element,
                                                    const std::string& uniqueId,
                                                    const BehaviorSyncPoints& syncPoints,
                                                    bool /*required*/,
                                                    const std::shared_ptr<BmlRequest>& request,
                                                    AvScene* /*scene*/) {
  AvCharacter* character = characterOf(request);
  if (!character) return nullptr;

  const std::string handle = stringAttribute(ATTR_AVM_HANDLE, element);
  MeCtHand* reused = nullptr;
  if (!handle.empty()) {
    reused = dynamic_cast<MeCtHand*>(controllerByHandle(character, handle));
    if (!reused) LOG("Handle : %s, controller not found.", handle.c_str());
  }
  const std::string target = stringAttribute(ATTR_TARGET, element);
  AvPawn* targetPawn = target.empty() ? nullptr : parse_target_pawn(toXmlString(target).c_str());
  AvSkeleton* skeleton = character->getSkeleton();
  const std::string wristName = stringAttribute(REACH_AVM_WRIST, element);
  SkJoint* wrist = !wristName.empty() && skeleton ? skeleton->search_joint(wristName) : nullptr;
  const std::string sourceJoint = stringAttribute(REACH_AVM_SOURCE_JOINT, element);
  const std::string attachName = stringAttribute(REACH_AVM_ATTACH_PAWN, element);
  AvPawn* attachPawn =
      attachName.empty() ? nullptr : parse_target_pawn(toXmlString(attachName).c_str());
  const std::string grabType =
      xml_utils::xml_parse_string_default(REACH_AVM_GRAB_TYPE, element, "right");
  // Checked before anything is allocated, so this early return has nothing to release.
  if (!wrist && !reused) return nullptr;

  const float grabSpeed = floatAttribute(REACH_AVM_GRAB_SPEED, element, -1.0f);
  const float fadeOut = floatAttribute(REACH_AVM_FADE_OUT, element, -1.0f);
  const float fadeIn = floatAttribute(REACH_AVM_FADE_IN, element, -1.0f);
  const std::string localId = stringAttribute(ATTR_ID, element);

  MeCtHand* hand = reused;
  if (!hand) {
    hand = new MeCtHand(skeleton, wrist);
    hand->set_handle(handle);
    // The wrist, the grab type and the motion sets are used only here; on a reused hand the
    // element's wrist and grab type have no effect.
    hand->init(character->getGrabHandMotions(), character->getReleaseHandMotions(), grabType,
               character->getReachHandMotions(), character->getPointHandMotions());
  }
  hand->ref();

  // The index is the state number given to the hand, so "start" is 0 and "point" is 4; reordering
  // the words would change what the elements ask for.
  static const char* const kStates[] = {"start", "reach", "finish", "return", "point"};
  const int state = wordIndex(stringAttribute(REACH_AVM_GRAB_STATE, element), kStates);
  if (state >= 0) hand->set_grab_state(state);
  // Release comes before attach, so one element can let go of a pawn and then attach another.
  if (equalsIgnoreCase(stringAttribute(REACH_AVM_RELEASE_PAWN, element), "true")) hand->release_pawn();
  if (grabSpeed > 0.0f) hand->set_finger_speed(grabSpeed);
  // The target is handed over by name, not by pointer.
  if (targetPawn) hand->set_grab_target(targetPawn->getName());
  if (attachPawn && !sourceJoint.empty()) hand->attach_pawn_target(sourceJoint, attachPawn);
  // Fade-out last, so that it wins when both are given.
  if (fadeIn >= 0.0f) hand->setFadeIn(fadeIn);
  // Zero is accepted for both fades, since a missing attribute reads as -1.
  if (fadeOut >= 0.0f) hand->setFadeOut(fadeOut);

  auto behavior = std::make_shared<MeControllerRequest>(
      uniqueId, localId, hand, character->getGrabScheduler(), syncPoints);
  // Dropped only after the request has been built; doing it earlier could destroy a new hand that
  // nothing else holds yet.
  hand->unref();
  behavior->persistent = true;
  return behavior;
}

}  // namespace BML
