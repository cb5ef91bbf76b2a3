// The walk of a <bml> block: one behaviour per element, "required" groups, the speech-first
// rule, generated ids and the progress events of feedback mode.
#include "bml/bml_document_parser.h"

#include <sstream>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/util/XMLString.hpp>

#include "bml/bml_exception.h"
#include "bml/bml_gaze.h"
#include "bml/bml_locomotion.h"
#include "bml/bml_reach.h"
#include "bml/bml_processor.h"
#include "bml/bml_tag_parsers.h"
#include "bml/bml_xml_constants.h"
#include "bml/event_request.h"
#include "bml/gesture_request.h"
#include "bml/interrupt_behavior.h"
#include "bml/motion_request.h"
#include "bml/viseme_request.h"
#include "bml/speech_request.h"
#include "bml/controller_request.h"
#include "bml/gaze_request.h"
#include "bml/parameterized_animation_request.h"
#include "controllers/me_ct_noise_controller.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "synthesis/me_ct_motion.h"
#include "synthesis/me_ct_param_animation.h"
#include "gm/kcom_log.h"
#include "gm/xml_escape.h"
#include "gm/xml_utils.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"

namespace BML {

namespace {

// Exact, case-sensitive comparison, whereas the type and enable values further down go through
// equalsIgnoreCase.
bool is(const XMLCh* tag, const XMLCh* name) { return xercesc::XMLString::equals(tag, name); }

// Stream extraction skips runs of white space, so " a  b " gives the two words a and b, and an
// empty text gives an empty list.
std::vector<std::string> splitWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream stream(text);
  std::string word;
  while (stream >> word) words.push_back(word);
  return words;
}

}  // namespace

// Changes the actor's noise controller at once, while the block is being parsed, not when a sync
// point is reached. The EventRequest it returns carries the ids and sync points with empty text in
// its last two arguments; it gives parseBML a behaviour to register, so the element does not count
// as failed.
std::shared_ptr<EventRequest> parse_bml_noise(const xercesc::DOMElement* element,
                                              const std::string& uniqueId,
                                              const BehaviorSyncPoints& syncPoints,
                                              const std::shared_ptr<BmlRequest>& request,
                                              AvScene* /*scene*/) {
  // A null request, a request without an actor and an actor without the controller all end in the
  // same log line, with an empty name when there is no actor.
  AvCharacter* character = request ? request->actor : nullptr;
  MeCtNoiseController* noise = character ? character->getNoiseController() : nullptr;
  if (!noise) {
    LOG("Character %s does not have a noise controller, so cannot generate Perlin Noise.",
        character ? character->getName().c_str() : "");
    return nullptr;
  }
  const std::string localId = xml_utils::xml_parse_string_default(ATTR_ID, element, "");
  const std::vector<std::string> joints =
      splitWords(xml_utils::xml_parse_string_default(NOISE_AVM_JOINT_RANGE, element, ""));
  double scale = 0.02, frequency = 0.03;
  xml_utils::xml_parse_double(&scale, NOISE_AVM_SCALE, element);
  xml_utils::xml_parse_double(&frequency, NOISE_AVM_FREQUENCY, element);
  noise->set_joint_noise(joints, float(scale), float(frequency));
  // The flag is inverted: "true" clears ignore and "false" sets it. Any other text, or no
  // attribute, leaves the controller's current state alone, so an element can change the joints
  // without switching the noise on or off.
  const std::string enable = xml_utils::xml_parse_string_default(NOISE_ENABLE, element, "");
  if (equalsIgnoreCase(enable, "true")) noise->setIgnore(false);
  if (equalsIgnoreCase(enable, "false")) noise->setIgnore(true);
  return std::make_shared<EventRequest>(uniqueId, localId, syncPoints, "", "");
}

// Builds a PostureRequest around a looping motion controller; the posture attribute is the name
// under which the asset manager is asked for the motion. A missing posture, motion or posture
// scheduler is logged and gives null. These checks all come before the controller is allocated, so
// their returns have nothing to release.
std::shared_ptr<BehaviorRequest> Processor::parse_bml_body(
    const xercesc::DOMElement* element, const std::string& uniqueId,
    const BehaviorSyncPoints& syncPoints, const std::shared_ptr<BmlRequest>& request,
    AvScene* scene) {
  AvCharacter* character = request ? request->actor : nullptr;
  const std::string localId = xml_utils::xml_parse_string_default(ATTR_ID, element, "");
  const std::string posture = xml_utils::xml_parse_string_default(ATTR_POSTURE, element, "");
  if (posture.empty()) {
    LOG("WARNING: BML::Processor::parse_bml_body(): <body> missing posture = attribute; "
        "ignoring <body>.");
    return nullptr;
  }
  AvAssetManager* assets = scene ? scene->getAssetManager() : nullptr;
  AvMotion* motion = assets ? assets->getMotion(posture) : nullptr;
  if (!motion) {
    LOG("WARNING: BML::Processor::parse_bml_body(): <body>: posture=\"%s\" not loaded; ignoring "
        "<body>.",
        posture.c_str());
    return nullptr;
  }
  if (!character || !character->getPostureScheduler()) {
    LOG("Character %s does not have posture scheduler.",
        character ? character->getName().c_str() : "");
    return nullptr;
  }
  // The reference taken here belongs to this method and is given back by unref() at the end,
  // whether or not init succeeded. A return added between the two would leak the controller.
  auto* controller = new MeCtMotion();
  controller->ref();
  controller->setName(motion->getName());
  const bool bound = controller->init(motion, character);
  // Looping: the posture holds until something replaces it.
  controller->loop(true);
  std::shared_ptr<PostureRequest> behavior;
  // When init fails, behavior stays null, which parseBML treats like any other element that failed
  // to parse.
  if (bound) {
    behavior = std::make_shared<PostureRequest>(uniqueId, localId, controller, 1.0, character,
                                                syncPoints);
    behavior->persistent = true;
  }
  controller->unref();
  return behavior;
}

// Chooses the request by the type attribute, compared without regard to case. The nodding kinds
// become a NodRequest, each with its own defaults, while "parameterized" works through a
// controller of the character. The head scheduler is checked before the type is read, so every
// type needs it, "parameterized" included.
std::shared_ptr<BehaviorRequest> Processor::parse_bml_head(
    const xercesc::DOMElement* element, const std::string& uniqueId,
    const BehaviorSyncPoints& syncPoints, const std::shared_ptr<BmlRequest>& request,
    AvScene* scene) {
  AvCharacter* character = request ? request->actor : nullptr;
  if (!character || !character->getHeadScheduler()) {
    LOG("Character %s does not have a head scheduler, so cannot access head movements.",
        character ? character->getName().c_str() : "");
    return nullptr;
  }
  const std::string tag = toNarrow(element->getTagName());
  const std::string localId = xml_utils::xml_parse_string_default(ATTR_ID, element, "");
  const std::string type = xml_utils::xml_parse_string_default(ATTR_TYPE, element, "");
  if (type.empty()) {
    LOG("WARNING: BML::Processor::parse_bml_head(): <%s> BML tag missing type= attribute.",
        tag.c_str());
    return nullptr;
  }
  const auto number = [element](const XMLCh* name, float byDefault) {
    return xml_utils::xml_parse_float_default(name, element, byDefault);
  };
  const char* const opening = "WARNING: BML::Processor::parse_bml_head(): ";
  // For the log lines only.
  const auto headText = [&] { return "<" + tag + " type=\"" + type + "\""; };
  // -1 means that none of the three types matched; the test below relies on NOD, SHAKE and TOSS
  // being zero or greater.
  int nodType = -1;
  if (equalsIgnoreCase(type, "nod")) nodType = NodRequest::NOD;
  if (equalsIgnoreCase(type, "shake")) nodType = NodRequest::SHAKE;
  if (equalsIgnoreCase(type, "toss")) nodType = NodRequest::TOSS;
  // These three types share one argument list: repeats, velocity, amount, smooth. The numbers are
  // positional floats, so swapping two of them would still compile.
  if (nodType >= 0) {
    return std::make_shared<NodRequest>(uniqueId, localId, nodType, number(HEAD_REPEATS, 1.0f),
                                        number(HEAD_VELOCITY, 1.0f), number(HEAD_AMOUNT, 0.5f),
                                        number(HEAD_AVM_SMOOTH, 0.5f), character, syncPoints);
  }
  if (equalsIgnoreCase(type, "wiggle")) {
    return std::make_shared<NodRequest>(
        uniqueId, localId, NodRequest::WIGGLE, number(HEAD_AVM_PERIOD, 0.5f),
        number(HEAD_AMOUNT, 0.5f), number(HEAD_AVM_SMOOTH, 0.5f), number(HEAD_AVM_WARP, 1.0f),
        number(HEAD_AVM_ACCEL, 1.5f), character, syncPoints);
  }
  // Takes the same first five numbers as wiggle and adds pitch and decay. The warp default
  // differs: 0.5 here, 1.0 for wiggle.
  if (equalsIgnoreCase(type, "waggle")) {
    return std::make_shared<NodRequest>(
        uniqueId, localId, NodRequest::WAGGLE, number(HEAD_AVM_PERIOD, 0.5f),
        number(HEAD_AMOUNT, 0.5f), number(HEAD_AVM_SMOOTH, 0.5f), number(HEAD_AVM_WARP, 0.5f),
        number(HEAD_AVM_ACCEL, 1.5f), number(HEAD_AVM_PITCH, 1.0f), number(HEAD_AVM_DECAY, 0.5f),
        character, syncPoints);
  }
  if (equalsIgnoreCase(type, "orient")) {
    const std::string target = xml_utils::xml_parse_string_default(ATTR_TARGET, element, "");
    const std::string direction = xml_utils::xml_parse_string_default(HEAD_DIRECTION, element, "");
    if (!target.empty()) {
      LOG("%sUnimplemented: %s> using a target.  Ignoring behavior.", opening,
          headText().c_str());
      return nullptr;
    }
    if (direction.empty()) {
      LOG("%sUnimplemented: %s> requires a target or a direction attribute.  Ignoring behavior.",
          opening, headText().c_str());
      return nullptr;
    }
    for (const char* known : {"RIGHT", "LEFT", "UP", "DOWN", "ROLLRIGHT", "ROLLLEFT"}) {
      if (equalsIgnoreCase(direction, known)) {
        LOG("%sUnimplemented: %s> using a direction=\"%s\".  Ignoring behavior.", opening,
            headText().c_str(), known);
        return nullptr;
      }
    }
    LOG("%sUnrecognized direction \"%s\" in %s>.  Ignoring behavior.", opening,
        direction.c_str(), headText().c_str());
    return nullptr;
  }
  if (equalsIgnoreCase(type, "parameterized")) {
    const std::string stateName =
        xml_utils::xml_parse_string_default(HEAD_AVM_STATE_NAME, element, "");
    // The actor is looked up again by name, so it must be in the scene under that name. A null
    // scene takes the same path as an unknown name.
    AvCharacter* named = scene ? scene->getCharacter(character->getName()) : nullptr;
    if (!named) {
      LOG("parse_bml_states ERR: cannot find character with name %s.",
          character->getName().c_str());
      return nullptr;
    }
    MeCtParamAnimation* controller = named->getHeadParamAnimationController();
    if (!controller) {
      LOG("parse_bml_states ERR: cannot find head_param_anim_ct inside character %s.",
          named->getName().c_str());
      return nullptr;
    }
    // Zeroed first, so that all three hold a defined value even if an absent attribute stores
    // nothing.
    double x = 0, y = 0, duration = 0;
    xml_utils::xml_parse_double(&x, HEAD_X, element);
    xml_utils::xml_parse_double(&y, HEAD_Y, element);
    xml_utils::xml_parse_double(&duration, HEAD_AVM_DURATION, element);
    return std::make_shared<ParameterizedAnimationRequest>(uniqueId, localId, controller,
                                                           stateName, x, y, duration, syncPoints);
  }
  // headText() stops after the quote that closes the type, so the format string itself adds the
  // closing bracket, here as in the messages above.
  LOG("%s%s>: Unknown type value, ignore command", opening, headText().c_str());
  return nullptr;
}

// Takes each child element through the same steps: settle the local id, number it, build the
// unique id, read the sync points, call the parser for its tag, then register the result. A null
// result is skipped, or raises BmlException when required is set. Behaviours registered before
// such a throw are not taken back here.
void Processor::parseBML(xercesc::DOMElement* bml, const BmlRequestPtr& request, AvScene* scene,
                         int& behaviorCounter, bool required) {
  for (xercesc::DOMNode* node = xml_utils::getFirstChildElement(bml); node;
       node = xml_utils::getNextElement(node)) {
    // The cast relies on the two xml_utils helpers yielding element nodes only.
    auto* child = static_cast<xercesc::DOMElement*>(node);
    const XMLCh* tag = child->getTagName();
    // The group element takes no number itself, and its children go on with the same counter,
    // passed by reference. A speech that opens a group at the top of the block therefore still
    // gets number 1 and is accepted. Siblings after the group keep the caller's required value.
    if (is(tag, TAG_REQUIRED)) {
      parseBML(child, request, scene, behaviorCounter, true);
      continue;
    }
    std::string localId = xml_utils::xml_parse_string_default(ATTR_ID, child, "");
    const std::string tagName = toNarrow(tag);
    // Progress events refer to a behaviour by its local id, so feedback mode gives one to each
    // element without it: tag head and generated number 7 make head7. The id is also written back
    // to the element, because parsers such as parse_bml_head read the attribute again for
    // themselves.
    if (_feedback && localId.empty()) {
      localId = tagName + std::to_string(nextGeneratedId());
      const XmlString wide = toXmlString(localId.substr(0, 511));
      child->setAttribute(ATTR_ID, wide.c_str());
      // Set for a generated id of any tag, not just speech; each one replaces the one before.
      request->localSpeechId = localId;
    }
    // Counted before the tag is examined, so unrecognized elements use up a number too. After one
    // of them a speech gets number 2 and is refused.
    ++behaviorCounter;
    const std::string uniqueId = request->buildUniqueId(tagName, localId, behaviorCounter);
    BehaviorSyncPoints syncPoints;
    syncPoints.parseStandardSyncPoints(child, uniqueId, request);

    BehaviorRequestPtr behavior;
    if (is(tag, TAG_AVM_SPEECH) || is(tag, TAG_SPEECH)) {
      // The refusal leaves behavior null, so a late speech is only logged in an ordinary block but
      // throws inside a required group.
      if (behaviorCounter != 1) {
        LOG("ERROR: BML <%s> must be first behavior.", tagName.c_str());
        LOG("\t(unique_id \"%s\".", uniqueId.c_str());
      } else if (std::shared_ptr<SpeechRequest> speech =
                     parse_bml_speech(child, uniqueId, syncPoints, request, scene)) {
        // The block waits for the back-end's answer, which names the speech by its key.
        request->speech_request = speech;
        // The key joins the actor with the speech's own request id, so it can be built only once
        // parse_bml_speech has returned a request.
        registerSpeech(buildSpeechKey(request->actor, speech->getSpeechRequestId()), speech,
                       request);
        behavior = speech;
      }
    } else if (is(tag, TAG_BODY) || is(tag, TAG_TORSO)) {
      behavior = parse_bml_body(child, uniqueId, syncPoints, request, scene);
    } else if (is(tag, TAG_HEAD)) {
      behavior = parse_bml_head(child, uniqueId, syncPoints, request, scene);
    } else if (is(tag, TAG_AVM_NOISE)) {
      behavior = parse_bml_noise(child, uniqueId, syncPoints, request, scene);
    } else if (is(tag, TAG_EVENT) || is(tag, TAG_AVM_EVENT)) {
      behavior = parse_bml_event(child, uniqueId, syncPoints, required, request, scene);
    } else if (is(tag, TAG_ANIMATION) || is(tag, TAG_AVM_ANIMATION)) {
      behavior = parse_bml_animation(child, uniqueId, syncPoints, request);
    } else if (is(tag, TAG_FACE)) {
      behavior = parse_bml_face(child, uniqueId, syncPoints, request);
    } else if (is(tag, TAG_AVM_QUICKDRAW)) {
      behavior = parse_bml_quickdraw(child, uniqueId, syncPoints, request);
    } else if (is(tag, TAG_SACCADE)) {
      behavior = parse_bml_saccade(child, uniqueId, syncPoints, request);
    } else if (is(tag, TAG_AVM_CONSTRAINT)) {
      behavior = parse_bml_constraint(child, uniqueId, syncPoints, required, request, scene);
    } else if (is(tag, TAG_AVM_INTERRUPT)) {
      behavior = parse_bml_interrupt(child, uniqueId, syncPoints, required, request, scene);
    } else if (is(tag, TAG_GESTURE)) {
      behavior = parse_bml_gesture(child, uniqueId, syncPoints, request);
    } else if (is(tag, TAG_PARAM)) {
      behavior = parse_bml_param(child, uniqueId, syncPoints, required, request, scene);
    } else if (is(tag, TAG_AVM_STATES) || is(tag, TAG_BLEND)) {
      behavior = parse_bml_states(child, uniqueId, syncPoints, required, request, scene);
    } else if (is(tag, TAG_LOCOMOTION)) {
      behavior = parse_bml_locomotion(child, uniqueId, syncPoints, request, scene);
    } else if (is(tag, TAG_GAZE)) {
      behavior = parse_bml_gaze(child, uniqueId, syncPoints, required, request, scene);
    } else if (is(tag, TAG_AVM_REACH)) {
      behavior = parse_bml_bodyreach(child, uniqueId, syncPoints, required, request, scene);
    } else if (is(tag, TAG_AVM_GRAB)) {
      behavior = parse_bml_grab(child, uniqueId, syncPoints, required, request, scene);
    } else {
      // Every other tag (those whose behaviours are not realized yet among them).
      LOG("WARNING: BML::Processor::parseBML(): <%s> BML tag unrecognized or unsupported.",
          tagName.c_str());
    }

    // From here on a null behavior is the only sign of failure, whichever parser ran and whatever
    // it logged.
    if (behavior) {
      behavior->setGroup(xml_utils::xml_parse_string_default(ATTR_GROUP, child, ""));
      request->registerBehavior(toXmlString(localId), behavior);
      // Comes after registerBehavior because the events refer back to this behaviour through
      // request, by its local id.
      if (_feedback) addProgressEvents(behavior, request, scene);
    } else if (required) {
      // A third element with tag head and id h1 is reported with that tag, that id and #3; without
      // an id, the id part is left out.
      std::string text = "Required behavior <" + tagName;
      if (!localId.empty()) text += " id=\"" + localId + "\"";
      text += "> (behavior #" + std::to_string(behaviorCounter) + ") failed to parse.";
      throw BmlException(text);
    }
  }
}

// Adds up to seven events to the request, one for each standard sync point of behavior, by writing
// the XML of an event element and passing it through parse_bml_event like one from a document.
// They are registered directly and not through parseBML, so they neither raise the behaviour
// counter nor get progress events of their own.
void Processor::addProgressEvents(const BehaviorRequestPtr& behavior,
                                  const BmlRequestPtr& request, AvScene* scene) {
  // The ids come from the document and the message: escaped, a quote or an ampersand in one
  // of them cannot break the event's own markup.
  std::string actor, message, local;
  if (!xml_utils::xml_escape(request->actorId, actor) ||
      !xml_utils::xml_escape(request->msgId, message) ||
      !xml_utils::xml_escape(behavior->getLocalId(), local)) {
    LOG("WARNING: BML::Processor::parseBML(): behavior \"%s\": its ids cannot be written as "
        "XML; no progress events.",
        behavior->getUniqueId().c_str());
    // Only the events are given up; the behaviour itself was registered by the caller and stays.
    return;
  }
  for (int k = 0; k < kStandardSyncPointCount; ++k) {
    const std::string name = toNarrow(standardSyncPointName(k));
    // For actor a, message m, local id h1 and the point ready, the parsed message reads: avm
    // triggerevent bmlstatus "syncpointprogress a m:h1 ready $time", and stroke is h1:ready. The
    // inner quotes are written as entities because a plain one would end the message attribute.
    const std::string xml =
        "<avm:event message=\"avm triggerevent bmlstatus &quot;syncpointprogress " + actor + " " +
        message + ":" + local + " " + name + " $time&quot;\" stroke=\"" + local + ":" + name +
        "\"/>";
    xercesc::DOMDocument* doc = xml_utils::parseMessageXmlText(_parser, xml.c_str());
    xercesc::DOMElement* root = doc ? doc->getDocumentElement() : nullptr;
    // A text that does not parse costs only this sync point; the loop goes on with the next.
    if (!root) {
      LOG("WARNING: BML::Processor::parseBML(): behavior \"%s\": progress event for %s could not "
          "be built; skipped.",
          behavior->getUniqueId().c_str(), name.c_str());
      continue;
    }
    // The sync-point name as suffix keeps the seven ids of one behaviour apart.
    const std::string eventId = behavior->getUniqueId() + "_" + name;
    BehaviorSyncPoints points;
    points.parseStandardSyncPoints(root, eventId, request);
    // Passed as not required and registered under an empty name, so it does not compete with the
    // behaviour's own local id. A null event is left out without affecting the rest.
    if (BehaviorRequestPtr event = parse_bml_event(root, eventId, points, false, request, scene))
      request->registerBehavior(XmlString(), event);
  }
}

}  // namespace BML
