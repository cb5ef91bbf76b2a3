/*
 * Turns a gesture element into a motion controller for the character's motion scheduler, and
 * lengthens the hold after the stroke where the block's timing asks for it. Parsing takes the
 * motion by name or through a gesture map, may shift the sync points, builds hold motions and
 * binds the result to a new controller. Realizing compares the points with the bound motion's own
 * times and may bind a longer motion to that same controller before the base class takes over.
 * Both stages bind through one function, so they choose between whole body and upper body by the
 * same test.
 */
#include "bml/gesture_request.h"

#include <cmath>
#include <sstream>

#include <xercesc/dom/DOMElement.hpp>

#include "bml/av_gesture_map.h"
#include "bml/av_gesture_map_manager.h"
#include "bml/behavior_scheduler.h"
#include "bml/bml_request.h"
#include "bml/bml_xml_constants.h"
#include "controllers/me_ct_scheduler2.h"
#include "gm/gm_vec.h"
#include "gm/kcom_log.h"
#include "gm/xml_utils.h"
#include "scene/av_character.h"
#include "scene/av_character_steering.h"
#include "scene/av_scene.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_joint.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/av_stroke_hold.h"
#include "synthesis/me_ct_motion.h"
#include "synthesis/me_ct_param_animation.h"

namespace BML {

namespace {

// Seconds; a tenth of a frame at 120 frames per second.
constexpr double kShortestHold = 1e-3;

std::string textOf(const XMLCh* name, const xercesc::DOMElement* element,
                   const std::string& byDefault = std::string()) {
  return xml_utils::xml_parse_string_default(name, element, byDefault);
}

// Runs of whitespace count as one separator, so empty or blank text gives an empty list rather
// than one empty name.
std::vector<std::string> splitAtBlanks(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream stream(text);
  std::string word;
  while (stream >> word) words.push_back(word);
  return words;
}

// Null for an empty name as well as for a motion that isn't loaded, so an optional attribute can
// be passed straight in.
AvMotion* loadedMotion(const std::string& name) {
  AvAssetManager* assets = AvScene::getScene()->getAssetManager();
  return assets && !name.empty() ? assets->getMotion(name) : nullptr;
}

// The motion the character stands in: that of the last motion track of its posture scheduler.
std::string currentPosture(AvCharacter* character) {
  // Each track with a motion overwrites the result, which leaves the last one in list order.
  // Tracks of other controllers are passed over, and the name stays empty when no track has a
  // motion.
  MeCtScheduler2* postures = character->getPostureScheduler();
  if (!postures) return std::string();
  std::string posture;
  for (const MeCtScheduler2::TrackPtr& track : postures->track_list())
    if (auto* motion = dynamic_cast<MeCtMotion*>(track->animation_ct()))
      if (motion->motion()) posture = motion->motion()->getName();
  return posture;
}

// The controller keeps a motion it plays; the motions built here have no other owner.
void releaseBuilt(AvMotion* built) {
  if (built) built->retire();
}

}  // namespace

GestureRequest::GestureRequest(const std::string& uniqueId, const std::string& localId,
                               MeCtMotion* motion, MeCtScheduler2* scheduler,
                               const BehaviorSyncPoints& syncPoints,
                               const std::vector<std::string>& gestureList,
                               const std::string& noiseJoints, float noiseScale,
                               float noiseFrequency, int priority, int emotion)
    : MeControllerRequest(uniqueId, localId, motion, scheduler, syncPoints),
      priority(priority),
      gestureList(gestureList),
      emotion(emotion),
      noiseJoints(noiseJoints),
      noiseScale(noiseScale),
      noiseFrequency(noiseFrequency) {
  // The transition pass moves a gesture's points one by one.
  if (auto constant = std::dynamic_pointer_cast<BehaviorSchedulerConstantSpeed>(getScheduler()))
    constant->uniformSpeed = false;
}

// Null when the request has no controller or one of another type; realize_impl then skips the hold
// and goes straight to the base class.
MeCtMotion* GestureRequest::getMotionController() const {
  return dynamic_cast<MeCtMotion*>(_controller);
}

// Binds the motion to the upper body alone while something else moves the legs, so that a gesture
// doesn't override walking; otherwise to the whole body. The result is false when the controller
// can't be initialised, and callers must check it.
bool bindGestureMotion(MeCtMotion* controller, AvMotion* motion, AvCharacter* character,
                       const BmlRequest* request) {
  AvScene* scene = AvScene::getScene();
  AvCharacterSteering* steering = scene->getCharacterSteering();
  bool legsBusy = false;
  if (steering && character && steering->hasSteerAgent(character->getName())) {
    // The block's own locomotion behaviour counts even though the character may not be moving yet:
    // the gesture is bound before that movement starts.
    if (request)
      for (const BehaviorRequestPtr& behavior : request->behaviors)
        legsBusy = legsBusy || (behavior && behavior->getLocalId() == "locomotion");
    MeCtParamAnimation* locomotion = character->getParamAnimationController();
    legsBusy = legsBusy || (locomotion && !locomotion->isIdle());
  }
  AvSkeleton* skeleton = character ? character->getSkeleton() : nullptr;
  if (legsBusy && skeleton)
    return controller->init(skeleton->getUpperBodyJointNames(), motion, character);
  return controller->init(motion, character, 0.0, 1.0);
}

std::shared_ptr<GestureRequest> parse_bml_gesture(const xercesc::DOMElement* element,
                                                  const std::string& uniqueId,
                                                  BehaviorSyncPoints& syncPoints,
                                                  const std::shared_ptr<BmlRequest>& request) {
  // The caller's sync points are changed in place further down, so the request built from them
  // sees the shifted times.
  AvCharacter* character = request ? request->actor : nullptr;
  if (!character) return nullptr;
  const std::string name = textOf(ATTR_NAME, element);
  const std::string localId = textOf(ATTR_ID, element);
  const std::string lexeme = textOf(GESTURE_LEXEME, element);
  const std::string type = textOf(ATTR_TYPE, element);
  const std::string hand = textOf(GESTURE_MODE, element);
  const std::string style = textOf(GESTURE_AVM_STYLE, element);
  const std::string emotionText = textOf(GESTURE_EMOTION, element, "neutral");
  // Text other than "sad" or "angry" counts as neutral.
  const int emotion = emotionText == "sad" ? 1 : emotionText == "angry" ? 2 : 0;
  const float prestrokeHold =
      xml_utils::xml_parse_float_default(GESTURE_PRESTROKE_HOLD, element, -1.0f);
  const float poststrokeHold =
      xml_utils::xml_parse_float_default(GESTURE_POSTSTROKE_HOLD, element, -1.0f);
  const std::string idleName =
      textOf(GESTURE_POSTSTROKE_HOLD_IDLEMOTION, element);
  const std::string noiseJoints = textOf(GESTURE_AVM_JOINT_RANGE, element);
  const float noiseScale =
      xml_utils::xml_parse_float_default(GESTURE_AVM_SCALE, element, 0.02f);
  const float noiseFrequency =
      xml_utils::xml_parse_float_default(GESTURE_AVM_FREQUENCY, element, 0.03f);
  int priority = 0;
  xml_utils::xml_parse_int(&priority, GESTURE_PRIORITY, element);

  // An emotion's own map comes first; a character that names none for it falls back to its general
  // "gestureMap".
  std::string mapName;
  if (emotion == 2) mapName = character->getStringAttribute("gestureMapEmphatic");
  if (emotion == 1) mapName = character->getStringAttribute("gestureMapMeek");
  if (mapName.empty()) mapName = character->getStringAttribute("gestureMap");

  // A name in the element bypasses the map, and the gesture list then stays empty. Otherwise the
  // list holds the candidates for this lexeme, type, hand, style and posture, and it is kept in
  // the request after one has been chosen.
  std::string animation = name;
  std::vector<std::string> gestureList;
  if (animation.empty()) {
    AvGestureMapManager* maps = AvScene::getScene()->getGestureMapManager();
    AvGestureMap* map = maps ? maps->getGestureMap(mapName) : nullptr;
    if (!map) {
      LOG("WARNING: BML::parse_bml_gesture(): gesture map for character %s doesn't exist.",
          character->getName().c_str());
      return nullptr;
    }
    const std::string posture = currentPosture(character);
    gestureList = map->getGestureListByInfo(lexeme, type, hand, style, posture);
    animation = map->chooseGesture(gestureList, type, hand, posture,
                                   character->getStringAttribute("gesturePolicy"));
    if (animation.empty()) {
      LOG("Could not find animation for: %s %s %s %s %s", lexeme.c_str(), type.c_str(),
          hand.c_str(), style.c_str(), posture.c_str());
      return nullptr;
    }
    LOG("bml_gesture gesture retrieval: %s", animation.c_str());
  }
  MeCtScheduler2* scheduler = character->getMotionScheduler();
  if (!scheduler) {
    LOG("Character %s does not have a motion scheduler, so cannot schedule motion.",
        character->getName().c_str());
    return nullptr;
  }
  AvMotion* motion = loadedMotion(animation);
  if (!motion) {
    LOG("WARNING: BML::parse_bml_gesture(): behavior \"%s\": name=\"%s\" not loaded; ignoring "
        "behavior.",
        uniqueId.c_str(), animation.c_str());
    return nullptr;
  }

  // The block leaves the gesture less time from stroke to relax than its motion needs: relax
  // (and end with it) move so that the motion plays out.
  const double motionSpan =
      motion->getTimeRelax() < 0 || motion->getTimeStroke() < 0
          ? -1.0
          : motion->getTimeRelax() - motion->getTimeStroke();
  SyncPointPtr stroke = syncPoints.standard(3), relax = syncPoints.standard(5),
               end = syncPoints.standard(6);
  // With the motion's stroke at 0.8 and relax at 1.5 the span is 0.7. A block that puts stroke at
  // 2.0 and relax at 2.5 gives 0.5, so relax moves to 2.7 and end shifts by the same 0.2, which
  // keeps the distance between them.
  if (stroke && relax) {
    const double given = double(relax->offset()) - double(stroke->offset());
    if (given > 0 && given < motionSpan) {
      const float extra = float(motionSpan - given);
      relax->setOffset(relax->offset() + extra);
      if (end) end->setOffset(end->offset() + extra);
    }
  }

  auto* controller = new MeCtMotion();
  // This function's own reference keeps the controller alive until the unref at the end. By then a
  // request that was made holds its own; if none was made, that unref drops the reference taken
  // here.
  controller->ref();
  controller->setName(uniqueId + " " + motion->getName());
  AvMotion* played = motion;
  AvMotion* prestroke = nullptr;
  AvMotion* poststroke = nullptr;
  if (prestrokeHold > 0) played = prestroke = buildPrestrokeHoldMotion(*motion, prestrokeHold);
  // A block that times relax or stroke end itself sets the length of the hold by those points, and
  // realize_impl works it out from them. The hold attribute is then ignored, so the two can't add
  // up.
  const bool timedAfterStroke =
      element->hasAttribute(SYNC_ATTR_RELAX) || element->hasAttribute(SYNC_ATTR_STROKE_END);
  if (poststrokeHold > 0 && !timedAfterStroke) {
    // Built on the motion played so far, so a hold before the stroke is carried into this one.
    poststroke = buildPoststrokeHoldMotion(*played, poststrokeHold, splitAtBlanks(noiseJoints),
                                           noiseScale, noiseFrequency, loadedMotion(idleName));
    if (poststroke) poststroke->setMotionSkeletonName(motion->getMotionSkeletonName());
    played = poststroke;
  }
  std::shared_ptr<GestureRequest> behavior;
  // The bind comes before the request is made, because the request takes its timing from a
  // controller that must already have its motion. A failed bind leaves the result null.
  if (played && bindGestureMotion(controller, played, character, request.get()))
    behavior = std::make_shared<GestureRequest>(uniqueId, localId, controller, scheduler,
                                                syncPoints, gestureList, noiseJoints, noiseScale,
                                                noiseFrequency, priority, emotion);
  // Released after the bind, when the controller has taken its own hold on the motion it plays.
  releaseBuilt(poststroke);
  releaseBuilt(prestroke);
  controller->unref();
  return behavior;
}

void GestureRequest::realize_impl(const std::shared_ptr<BmlRequest>& request, AvScene* scene) {
  // A filtered gesture returns before the base class is reached, so it is never put on the
  // scheduler here.
  if (filtered) return;
  MeCtMotion* controller = getMotionController();
  auto* motion = controller ? dynamic_cast<AvMotion*>(controller->motion()) : nullptr;
  if (motion) {
    const double motionRelax = motion->getTimeRelax(), motionStrokeEnd = motion->getTimeStrokeEnd();
    // The time the block leaves between stroke end and relax, less what the motion itself uses
    // there. Points at 2.0 and 3.5 with motion times of 1.0 and 1.4 give 1.5 - 0.4, a hold of 1.1
    // s. A negative result means the block leaves less than the motion uses, and no hold is built.
    const double hold = (behav_syncs.standardTime(5) - behav_syncs.standardTime(4)) -
                        (motionRelax - motionStrokeEnd);
    // Rounding of the key times leaves differences far below a frame: no hold for those.
    if (hold > kShortestHold) {
      // Noise settings stored with the motion replace those the request was made with, each one
      // separately.
      if (motion->hasMetaData("noise_joints")) noiseJoints = motion->getMetaDataString("noise_joints");
      if (motion->hasMetaData("noise_scale"))
        noiseScale = float(motion->getMetaDataDouble("noise_scale"));
      if (motion->hasMetaData("noise_frequency"))
        noiseFrequency = float(motion->getMetaDataDouble("noise_frequency"));
      AvMotion* held = buildPoststrokeHoldMotion(*motion, float(hold), splitAtBlanks(noiseJoints),
                                                 noiseScale, noiseFrequency, nullptr);
      if (held) {
        held->setMotionSkeletonName(motion->getMotionSkeletonName());
        AvCharacter* character = request ? request->actor : nullptr;
        // The controller now plays a longer motion, so the timing derived from the old one no
        // longer fits and is rebuilt. This must happen before the base class realizes the request;
        // after a failed bind the earlier timing stays.
        if (bindGestureMotion(controller, held, character, request.get()))
          setScheduler(buildSchedulerForController(controller));
        releaseBuilt(held);
      }
    }
  }
  MeControllerRequest::realize_impl(request, scene);
}

}  // namespace BML
