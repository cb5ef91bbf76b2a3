/*
 * Turns single BML elements into behaviour requests for the character of the block. Apart from the
 * face parser, each one reaches its scheduler or controller through the request's actor, and a
 * missing necessity gives an empty pointer. The animation, quickdraw and constraint parsers set up
 * a controller and hand it to the request together with its scheduler, while the face parser only
 * composes a channel name and ramp times. The saccade parser works differently: it acts at once on
 * a controller the character already has.
 */
#include "bml/bml_tag_parsers.h"

#include <cmath>

#include <xercesc/dom/DOMElement.hpp>

#include "bml/bml_request.h"
#include "bml/bml_target.h"
#include "bml/bml_text.h"
#include "bml/bml_xml_constants.h"
#include "bml/event_request.h"
#include "bml/motion_request.h"
#include "bml/viseme_request.h"
#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_saccade.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "gm/kcom_log.h"
#include "gm/qarn_math.h"
#include "gm/xml_utils.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "synthesis/me_ct_constraint.h"
#include "synthesis/me_ct_motion.h"
#include "synthesis/me_ct_quick_draw.h"

namespace BML {

namespace {

// A missing request and a request without an actor both come out as null, so the parsers need one
// test for the two cases.
AvCharacter* actorOf(const std::shared_ptr<BmlRequest>& request) {
  return request ? request->actor : nullptr;
}

std::string textOf(const XMLCh* name, const xercesc::DOMElement* element) {
  return xml_utils::xml_parse_string_default(name, element, "");
}

// An empty name and a missing asset manager give null just like an unknown motion, so callers have
// a single failure to handle.
AvMotion* findMotion(const std::string& name) {
  AvAssetManager* assets = AvScene::getScene()->getAssetManager();
  return assets && !name.empty() ? assets->getMotion(name) : nullptr;
}

}  // namespace

std::shared_ptr<MotionRequest> parse_bml_animation(const xercesc::DOMElement* element,
                                                   const std::string& uniqueId,
                                                   const BehaviorSyncPoints& syncPoints,
                                                   const std::shared_ptr<BmlRequest>& request) {
  AvCharacter* character = actorOf(request);
  MeCtScheduler2* scheduler = character ? character->getMotionScheduler() : nullptr;
  // A null character always comes with a null scheduler, so past this test both can be used
  // without another check.
  if (!scheduler) {
    LOG("Character %s does not have a motion scheduler, so cannot schedule motion.",
        character ? character->getName().c_str() : "");
    return nullptr;
  }
  const std::string name = textOf(ANIM_NAME, element);
  if (name.empty()) {
    LOG("WARNING: BML::parse_bml_animation(): behavior \"%s\": missing name= attribute; ignoring "
        "<animation>.",
        uniqueId.c_str());
    return nullptr;
  }
  AvMotion* motion = findMotion(name);
  if (!motion) {
    LOG("WARNING: BML::parse_bml_animation(): behavior \"%s\": name=\"%s\" not loaded; ignoring "
        "behavior.",
        uniqueId.c_str(), name.c_str());
    return nullptr;
  }
  // The speed is turned into a time scale for init below: speed 2 gives 0.5, speed 0.5 gives 2,
  // and without the attribute the scale is 1.
  const double speed = double(xml_utils::xml_parse_float_default(ANIM_SPEED, element, 1.0f));
  auto* controller = new MeCtMotion();
  // Held while this function works with the controller and given back by the unref before the
  // return, whichever way init goes. When init fails no request was made, so that unref gives back
  // the only reference taken here.
  controller->ref();
  controller->setName(uniqueId + " " + motion->getName());
  std::shared_ptr<MotionRequest> behavior;
  // A speed of 0 or below has no time scale: the controller refuses it with its own message.
  if (controller->init(motion, character, 0.0, 1.0 / speed))
    behavior = std::make_shared<MotionRequest>(uniqueId, textOf(ATTR_ID, element), controller,
                                               scheduler, syncPoints);
  controller->unref();
  return behavior;
}

std::shared_ptr<VisemeRequest> parse_bml_face(const xercesc::DOMElement* element,
                                              const std::string& uniqueId,
                                              const BehaviorSyncPoints& syncPoints,
                                              const std::shared_ptr<BmlRequest>&) {
  const std::string localId = textOf(ATTR_ID, element);
  const float rampUp = xml_utils::xml_parse_float_default(FACE_AVM_RAMPUP, element, 0.25f);
  const float rampDown = xml_utils::xml_parse_float_default(FACE_AVM_RAMPDOWN, element, 0.25f);
  const float duration = xml_utils::xml_parse_float_default(FACE_AVM_DURATION, element, 1.0f);
  // The comparison ignores case, so FACS passes as well as facs.
  if (!equalsIgnoreCase(textOf(ATTR_TYPE, element), "facs")) return nullptr;
  const std::string au = textOf(FACE_AU, element);
  if (au.empty()) {
    xml_utils::xml_parse_error(FACE_AU, element);
    return nullptr;
  }
  // The channel name uses the attribute's text; the number is read only to turn away values of -1
  // and below. An au of -1 ends here, an au of 0 goes on.
  if (xml_utils::xml_parse_float_default(FACE_AU, element, 0.0f) <= -1.0f) return nullptr;
  const std::string side = textOf(FACE_SIDE, element);
  // Unit 12 without a side, or with BOTH, stays au_12; with LEFT it becomes au_12_LEFT. The tests
  // ignore case but the side is appended as the element spells it, so left gives au_12_left. A
  // side that is none of the three drops the behaviour.
  std::string viseme = "au_" + au;
  if (equalsIgnoreCase(side, "LEFT") || equalsIgnoreCase(side, "RIGHT")) {
    viseme += "_" + side;
  } else if (!side.empty() && !equalsIgnoreCase(side, "BOTH")) {
    LOG("WARNING: BML::parse_bml_face(): Please check the side input (LEFT, RIGHT or BOTH)");
    return nullptr;
  }
  // Without their attributes the amount is 0.5, the duration 1 and each ramp 0.25.
  auto behavior = std::make_shared<VisemeRequest>(
      uniqueId, localId, syncPoints, xml_utils::xml_parse_float_default(FACE_AMOUNT, element, 0.5f),
      double(duration), rampUp, rampDown);
  behavior->setVisemeName(viseme);
  return behavior;
}

std::shared_ptr<MeControllerRequest> parse_bml_quickdraw(const xercesc::DOMElement* element,
                                                         const std::string& uniqueId,
                                                         const BehaviorSyncPoints& syncPoints,
                                                         const std::shared_ptr<BmlRequest>& request) {
  AvCharacter* character = actorOf(request);
  const std::string localId = textOf(ATTR_ID, element);
  const XmlString target = toXmlString(textOf(QDRAW_TARGET, element));
  if (target.empty()) return nullptr;
  SkJoint* joint = parse_target(element->getTagName(), target.c_str());
  // parse_target logs its own reason, so a null joint needs no message here.
  if (!joint) return nullptr;
  const std::string anim = xml_utils::xml_parse_string_default(QDRAW_ANIM, element,
                                                               "AdultM_FastDraw001");
  AvMotion* motion = findMotion(anim);
  if (!motion) {
    LOG("BML::parse_bml_quickdraw ERR: unknown motion: \"%s\"", anim.c_str());
    return nullptr;
  }
  MeCtScheduler2* scheduler = character ? character->getMotionScheduler() : nullptr;
  // Target and motion are resolved before this test, so their failures are reported first. Until
  // here the character may still be null; after it, it is not.
  if (!scheduler) {
    LOG("Character %s does not have a motion scheduler, so cannot schedule motion.",
        character ? character->getName().c_str() : "");
    return nullptr;
  }
  // Handed to the controller as read, so a missing attribute reaches set_hold_time as -1. The draw
  // time is treated differently: it is applied only when above 0.
  const float trackDuration =
      xml_utils::xml_parse_float_default(QDRAW_TRACK_DURATION, element, -1.0f);
  const float drawDuration =
      xml_utils::xml_parse_float_default(QDRAW_GUNDRAW_DURATION, element, 0.0f);
  float aimOffset[3] = {0, 0, 0};
  const int aimCount = xml_utils::xml_parse_float(aimOffset, QDRAW_AIM_OFFSET, element);
  // The offset counts only with all three values. One or two are reported as an error, yet the
  // behaviour goes on without an offset; a count of 0 passes silently as not given.
  if (aimCount == 1 || aimCount == 2) xml_utils::xml_parse_error(QDRAW_AIM_OFFSET, element);
  // The fallback is negative because 0 is a value the element may ask for; only 0 and above are
  // passed on.
  const float smooth = xml_utils::xml_parse_float_default(QDRAW_AVM_SMOOTH, element, -1.0f);

  auto* controller = new MeCtQuickDraw();
  controller->ref();
  std::shared_ptr<MeControllerRequest> behavior;
  // Target, times and offset are set only after init has accepted the motion and the character. If
  // it refuses, behavior stays empty and the unref below gives back the reference taken here.
  if (controller->init(motion, character)) {
    controller->set_target_joint(joint, 0, 0, 0);
    controller->set_hold_time(trackDuration);
    // The draw time sets the draw speed and the blend times with it. The controller returns by
    // playing its draw backwards at the same speed, so a holster time has nothing to set.
    if (drawDuration > 0) controller->set_draw_time(drawDuration);
    if (aimCount == 3) controller->set_aim_offset(aimOffset[0], aimOffset[1], aimOffset[2]);
    if (smooth >= 0) controller->set_aim_smoothing(smooth);
    behavior = std::make_shared<MeControllerRequest>(uniqueId, localId, controller, scheduler,
                                                     syncPoints);
  }
  controller->unref();
  return behavior;
}

std::shared_ptr<EventRequest> parse_bml_saccade(const xercesc::DOMElement* element,
                                                const std::string& uniqueId,
                                                const BehaviorSyncPoints& syncPoints,
                                                const std::shared_ptr<BmlRequest>& request) {
  AvCharacter* character = actorOf(request);
  MeCtSaccade* saccade = character ? character->getSaccadeController() : nullptr;
  if (!saccade) {
    LOG("Character %s does not have a saccade controller, so cannot saccade.",
        character ? character->getName().c_str() : "");
    return nullptr;
  }
  const std::string localId = textOf(ATTR_ID, element);
  // 0 counts as not given.
  const auto number = [element](const XMLCh* name) {
    return xml_utils::xml_parse_float_default(name, element, 0.0f);
  };
  // Every saccade element starts by switching saccades and the model on; later steps switch one of
  // them off where the attributes ask for it. These calls act on the character's own controller,
  // so returning empty further down does not take them back.
  saccade->set_saccades_enabled(true);
  saccade->set_use_model(true);
  const float duration = number(SACCADE_AVM_DURATION);
  const float magnitude = number(SACCADE_MAGNITUDE);
  const float direction = number(SACCADE_DIRECTION);
  // One of the three is enough to ask for a single saccade now, and the others get fixed values: a
  // magnitude of 5 alone calls spawn_once(45, 5, 0.03). This path returns straight away, so mode,
  // bins, interval, limit and finish on the same element are not read.
  if (duration != 0 || magnitude != 0 || direction != 0) {
    saccade->set_use_model(false);
    saccade->spawn_once(direction != 0 ? direction : 45.0f, magnitude != 0 ? magnitude : 3.0f,
                        duration != 0 ? duration : 0.03f);
    return std::make_shared<EventRequest>(uniqueId, localId, syncPoints, "", "");
  }
  const std::string mode = textOf(SACCADE_MODE, element);
  if (!mode.empty()) {
    // At most one entry differs from -1, so the maximum is the matching mode, or -1 for an unknown
    // word. For listen the entries are -1, 1, -1 and the result is 1. The match is case-sensitive.
    const int modes[] = {mode == "talk" ? 0 : -1, mode == "listen" ? 1 : -1,
                         mode == "think" ? 2 : -1};
    const int chosen = std::max(modes[0], std::max(modes[1], modes[2]));
    if (chosen < 0) {
      LOG("BML::parse_bml_saccade ERR: this mode not recognized");
      return nullptr;
    }
    saccade->set_mode(chosen);
  }
  const XMLCh* const binNames[] = {SACCADE_AVM_BIN0,   SACCADE_AVM_BIN45,  SACCADE_AVM_BIN90,
                                   SACCADE_AVM_BIN135, SACCADE_AVM_BIN180, SACCADE_AVM_BIN225,
                                   SACCADE_AVM_BIN270, SACCADE_AVM_BIN315};
  // The bins are applied together or not at all: one that is missing or 0 leaves the controller's
  // percentages as they were. The eighth takes part in this test only.
  float bins[8];
  bool allBins = true;
  for (int k = 0; k < 8; ++k) {
    bins[k] = number(binNames[k]);
    allBins = allBins && bins[k] != 0;
  }
  // The last bin is what the first seven leave of 100.
  if (allBins)
    saccade->set_percentage_bins(bins[0], bins[1], bins[2], bins[3], bins[4], bins[5], bins[6]);
  const float mean = number(SACCADE_AVM_MEAN), variant = number(SACCADE_AVM_VARIANT);
  // Mean and variant work as a pair; one of them alone changes nothing.
  if (mean != 0 && variant != 0) saccade->set_interval_parameters(mean, variant);
  const float limit = number(SACCADE_ANGLE_LIMIT);
  if (limit != 0) saccade->set_magnitude_limit(limit);
  const std::string finish = textOf(SACCADE_FINISH, element);
  // Has to come after the switch-on at the top, which would otherwise undo it. Only true and TRUE
  // are accepted; other text gives an empty result while the settings made above stay in place.
  if (finish == "true" || finish == "TRUE") {
    saccade->set_saccades_enabled(false);
  } else if (!finish.empty()) {
    LOG("BML::parse_bml_saccade ERR: this tag not recognized");
    return nullptr;
  }
  // The controller has been changed by now; the event carries the id and sync points that
  // represent this element in the block.
  return std::make_shared<EventRequest>(uniqueId, localId, syncPoints, "", "");
}

std::shared_ptr<MeControllerRequest> parse_bml_constraint(
    const xercesc::DOMElement* element, const std::string& uniqueId,
    const BehaviorSyncPoints& syncPoints, bool /*required*/,
    const std::shared_ptr<BmlRequest>& request, AvScene* /*scene*/) {
  AvCharacter* character = actorOf(request);
  MeCtScheduler2* scheduler = character ? character->getConstraintScheduler() : nullptr;
  if (!scheduler) {
    LOG("Character %s does not have a constraint scheduler, so cannot create constraint.",
        character ? character->getName().c_str() : "");
    return nullptr;
  }
  const std::string handle = textOf(ATTR_AVM_HANDLE, element);
  MeCtConstraint* reused = nullptr;
  if (!handle.empty()) {
    MeControllerTreeRoot* root = character->ct_tree_root();
    // The cast also turns away a controller of another type under this handle. A miss is logged
    // but not fatal: reused stays null and a new controller is created below with this handle, so
    // the first use of a handle takes this path too.
    reused = dynamic_cast<MeCtConstraint*>(root ? root->findControllerByHandle(handle) : nullptr);
    if (!reused) {
      xml_utils::xml_parse_error(ATTR_AVM_HANDLE, element);
      LOG("BML::parse_bml_constraint ERR: Handle: '%s': controller not found.", handle.c_str());
    }
  }
  const XmlString target = toXmlString(textOf(ATTR_TARGET, element));
  // Only an update of an existing controller can do without a target.
  if (!reused && target.empty()) {
    xml_utils::xml_parse_error(ATTR_TARGET, element);
    return nullptr;
  }
  SkJoint* joint = parse_target(element->getTagName(), target.c_str());
  const std::string effector = textOf(CONS_EFFECTOR, element);
  const std::string effectorRoot = textOf(CONS_AVM_EFFECTOR_ROOT, element);
  const std::string rootName = textOf(CONS_AVM_ROOT, element);
  const std::string kind = textOf(CONS_AVM_CONSTRAINT_TYPE, element);
  // A reused controller goes on without a joint; no effector pair is added then, and only its fade
  // times can change.
  if (!joint && !reused) return nullptr;

  const auto number = [element](const XMLCh* name, float byDefault) {
    return xml_utils::xml_parse_float_default(name, element, byDefault);
  };
  // Heading last, roll first.
  const qarn::quat_t turn(qarn::euler_t(number(CONS_ROT_X, 0), number(CONS_ROT_Y, 0),
                                        number(CONS_ROT_Z, 0)));
  // The components are passed with w first. With no angles given this is the identity, 1, 0, 0, 0.
  const GmQuat rotation(float(turn.w), float(turn.x), float(turn.y), float(turn.z));
  const GmVec offset(number(CONS_X, 0), number(CONS_Y, 0), number(CONS_Z, 0));
  // -1 stands for not given, so a reused controller keeps its fade times unless the element names
  // new ones. 0 counts as given and is applied.
  const float fadeIn = number(CONS_AVM_FADE_IN, -1), fadeOut = number(CONS_AVM_FADE_OUT, -1);
  const std::string localId = textOf(ATTR_ID, element);

  MeCtConstraint* controller = reused;
  // Height, handle and root are set at creation only. When a controller is reused, a root named on
  // the updating element has no effect.
  if (!controller) {
    controller = new MeCtConstraint(character->getSkeleton());
    controller->setCharacterHeight(character->getHeight());
    controller->set_handle(handle);
    controller->init(character, rootName);
  }
  // Taken for new and reused controllers alike, so that the unref at the end is matched in both
  // cases and never gives up a reference held elsewhere.
  controller->ref();
  // Both ends are needed for a pair. Without them the request is still made, with the controller's
  // pairs as they were.
  if (joint && !effector.empty()) {
    // A missing type, or one other than rot, constrains the position.
    const int type = equalsIgnoreCase(kind, "rot") ? MeCtConstraint::Rotation
                                                   : MeCtConstraint::Position;
    controller->addEffectorJointPair(effectorRoot, joint, effector, offset, rotation, type);
  }
  if (fadeIn >= 0) controller->setFadeIn(fadeIn);
  if (fadeOut >= 0) controller->setFadeOut(fadeOut);
  auto behavior = std::make_shared<MeControllerRequest>(uniqueId, localId, controller, scheduler,
                                                        syncPoints);
  behavior->persistent = true;
  controller->unref();
  return behavior;
}

}  // namespace BML
