/*
 * Builds a gaze request from a gaze element. Per-key data is gathered first, into a set of records
 * indexed by key, and reaches the controller only after the key range is known, because the walk
 * that writes bias, blend and limits runs from the lowest to the highest key of that range. A
 * controller found by its handle keeps its joints and priority, while target, speed, smoothing,
 * key data and offset are applied to found and new controllers alike. The controller is held by a
 * reference of its own until the request exists.
 */
#include "bml/bml_gaze.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <vector>

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/util/XMLString.hpp>

#include "bml/bml_attribute_text.h"
#include "bml/bml_gaze_defaults.h"
#include "bml/bml_request.h"
#include "bml/bml_target.h"
#include "bml/bml_text.h"
#include "bml/bml_xml_constants.h"
#include "bml/gaze_request.h"
#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_gaze.h"
#include "gm/kcom_log.h"
#include "gm/xml_utils.h"
#include "scene/av_character.h"

namespace BML {

namespace {

// pitch up, pitch down, heading, roll of each key when a description gives no limit.
const float kDefaultLimits[4][4] = {
    {-15.0f, 15.0f, 30.0f, 10.0f},
    {-6.0f, 6.0f, 15.0f, 5.0f},
    {-45.0f, 45.0f, 90.0f, 35.0f},
    {-35.0f, 35.0f, 40.0f, 0.0f},
};
// The first joint of each key, the one a priority key names.
const int kFirstJointOfKey[4] = {MeCtGaze::Spine1, MeCtGaze::Spine3, MeCtGaze::Spine4,
                                 MeCtGaze::EyeballLeft};

// An integer and nothing else, blanks around it allowed.
bool readInteger(const std::string& text, int& value) {
  // strtol skips leading blanks by itself but leaves trailing ones, hence the loop below: "3 "
  // gives 3, "3x" fails on the 'x'. errno is cleared first because strtol sets it on overflow and
  // does not reset it on success. The int range is tested separately since long may be wider. On
  // failure value is left untouched.
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(begin, &end, 10);
  if (end == begin || errno == ERANGE || parsed < std::numeric_limits<int>::min() ||
      parsed > std::numeric_limits<int>::max())
    return false;
  while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
  if (*end != '\0') return false;
  value = int(parsed);
  return true;
}

// Returns the record already there or makes one with the default values. A second element for the
// same key therefore changes just the attributes it carries. The key must be 0 to 3, as the array
// index is not checked.
Gaze::KeyData& recordFor(Gaze::KeyDataSet& keys, int key) {
  if (!keys[key]) keys[key] = std::make_unique<Gaze::KeyData>();
  return *keys[key];
}

void writeBias(MeCtGaze& gaze, int key, const Gaze::KeyData& data) {
  gaze.set_bias(key, data.pitch, data.heading, data.roll);
}

void writeLimits(MeCtGaze& gaze, int key, const Gaze::KeyData& data) {
  // Guards the table index, which has four rows.
  if (key < 0 || key > 3) return;
  const float* limits = kDefaultLimits[key];
  // Heading and roll limits come straight from the table, as key data has no fields for them. A
  // pitch limit of 0 counts as given; a negative one selects the table's value.
  gaze.set_limit(key, data.pitch_max >= 0.0f ? data.pitch_max : limits[0],
                 data.pitch_min >= 0.0f ? data.pitch_min : limits[1], limits[2], limits[3]);
}

void interpolateBias(MeCtGaze& gaze, int fromKey, int toKey, const Gaze::KeyData& from,
                     const Gaze::KeyData& to) {
  // Each angle is passed with its value at both ends, so the controller can fill the keys from
  // fromKey to toKey.
  gaze.set_bias_pitch(fromKey, toKey, from.pitch, to.pitch);
  gaze.set_bias_heading(fromKey, toKey, from.heading, to.heading);
  gaze.set_bias_roll(fromKey, toKey, from.roll, to.roll);
}

// Keys without data between two that have it take their bias from the span's interpolation,
// when both ends ask for it.
void applyKeyData(MeCtGaze& gaze, Gaze::KeyDataSet& keys, int low, int high) {
  // Both ends of the range need a record, as the walk below starts at one and finishes at the
  // other. An end without data gets the defaults: no bias, blend 1, built-in limits.
  recordFor(keys, low);
  if (!keys[high])
    recordFor(keys, high);
  else if (high == MeCtGaze::KeyEyes)
    keys[high]->roll = 0.0f;  // the eyes do not roll
  // With a single key there is no span to interpolate, so its own values are written directly.
  if (low >= high) {
    writeBias(gaze, low, *keys[low]);
    gaze.set_blend(low, keys[low]->blend);
    writeLimits(gaze, low, *keys[low]);
    return;
  }
  // Walks the keys that have data, handling each span when its far end is found. With range 0 to 3
  // and data on 0 and 2, key 1 is skipped, span 0 to 2 is written, then span 2 to 3 after the
  // loop. Data on keys outside the range is not applied.
  const Gaze::KeyData* current = keys[low].get();
  int currentKey = low;
  for (int j = low + 1; j < high; ++j) {
    const Gaze::KeyData* next = keys[j].get();
    if (!next) continue;
    if (current->interpolate_bias && next->interpolate_bias)
      interpolateBias(gaze, currentKey, j, *current, *next);
    else
      writeBias(gaze, currentKey, *current);
    // Blend and limits belong to the key itself, so they are written whether or not the bias was
    // interpolated. Keys skipped for lack of data get neither.
    gaze.set_blend(currentKey, current->blend);
    writeLimits(gaze, currentKey, *current);
    current = next;
    currentKey = j;
  }
  // The last span is closed here because the loop stops before high, whose record is sure to exist
  // by now.
  const Gaze::KeyData& last = *keys[high];
  if (current->interpolate_bias && last.interpolate_bias) {
    interpolateBias(gaze, currentKey, high, *current, last);
  } else {
    // Without interpolation both ends are written: no later span starts at high, so nothing else
    // would set its bias.
    writeBias(gaze, currentKey, *current);
    writeBias(gaze, high, last);
  }
  gaze.set_blend(currentKey, current->blend);
  gaze.set_blend(high, last.blend);
  writeLimits(gaze, currentKey, *current);
  writeLimits(gaze, high, last);
}

// A text shorter than the prefix fails at its terminating zero, so nothing beyond its end is read.
bool startsWith(const XMLCh* text, const char* prefix) {
  for (; *prefix; ++prefix, ++text)
    if (*text != XMLCh(*prefix)) return false;
  return true;
}

}  // namespace

namespace Gaze {

void parse_key_data(const xercesc::DOMElement* element, KeyData& data) {
  readFloatAttribute(GAZE_KEY_PITCH, element, data.pitch);
  readFloatAttribute(GAZE_KEY_HEADING, element, data.heading);
  readFloatAttribute(GAZE_KEY_ROLL, element, data.roll);
  readFloatAttribute(GAZE_KEY_BLEND, element, data.blend);
  readFloatAttribute(GAZE_KEY_PITCH_MIN, element, data.pitch_min);
  readFloatAttribute(GAZE_KEY_PITCH_MAX, element, data.pitch_max);
  // An empty value reads as false, since index 0 of an empty string is the zero character. "true"
  // and "T" give true, "1" gives false; without the attribute the field keeps its value.
  std::string interpolate;
  if (xml_utils::xml_parse_string(&interpolate, GAZE_KEY_INTERPOLATE_BIAS, element))
    data.interpolate_bias = interpolate[0] == 't' || interpolate[0] == 'T';
}

// Works in two passes: the first stores the direct key elements and picks one description, the
// second reads that description. Its keys thus win wherever it stands among the children. The keys
// given may already hold records, which are updated in place.
bool parse_children(const xercesc::DOMElement* element, KeyDataSet& keys) {
  bool read = false;
  const xercesc::DOMElement* description = nullptr;
  // Starting at -1 means a description needs level 0 or higher to be chosen.
  int bestLevel = -1;
  for (xercesc::DOMNode* node = xml_utils::getFirstChildElement(element); node;
       node = xml_utils::getNextElement(node)) {
    const auto* child = static_cast<const xercesc::DOMElement*>(node);
    const XMLCh* tagText = child->getTagName();
    const std::string tag = toNarrow(tagText);
    if (!xercesc::XMLString::equals(tagText, GAZE_DESCRIPTION)) {
      if (!startsWith(tagText, "avm:")) {
        LOG("WARNING: Unrecognized <%s ../> inside element gaze behavior.  Ignoring element.\n",
            tag.c_str());
        continue;
      }
      // Skips the four characters of "avm:", as key names are looked up without the prefix.
      const int key = MeCtGaze::key_index(tag.c_str() + 4);
      if (key < 0) {
        LOG("WARNING: Unrecognized <%s ../> element inside gaze behavior.  Ignoring element.",
            tag.c_str());
        continue;
      }
      // Set even for an element without attributes, so the caller then applies default values to
      // the key.
      read = true;
      if (keys[key])
        LOG("WARNING: BML::Gaze::parse_children(..): Gaze joint element \"%s\" overwriting "
            "existing KeyData.",
            tag.c_str());
      parse_key_data(child, recordFor(keys, key));
      continue;
    }
    std::string level;
    // A description of another type or without a level is passed over without a warning.
    if (!equalsIgnoreCase(stringAttribute(ATTR_TYPE, child), toNarrow(GAZE_VNQ_AVM)) ||
        !xml_utils::xml_parse_string(&level, GAZE_LEVEL, child))
      continue;
    int value = 0;
    if (!readInteger(level, value)) {
      LOG("WARNING: Invalid level number \"%s\" in gaze description.", level.c_str());
      continue;
    }
    // Strictly greater, so the first of equal levels stays: levels 1, 3, 3 select the second
    // description.
    if (value > bestLevel) {
      bestLevel = value;
      description = child;
    }
  }
  if (description) {
    for (xercesc::DOMNode* node = xml_utils::getFirstChildElement(description); node;
         node = xml_utils::getNextElement(node)) {
      const auto* child = static_cast<const xercesc::DOMElement*>(node);
      const std::string tag = toNarrow(child->getTagName());
      // Inside a description the key names carry no prefix, so the whole tag is looked up.
      const int key = MeCtGaze::key_index(tag.c_str());
      if (key < 0) {
        LOG("WARNING: Unrecognized <%s ../> element inside \"qel:avm\" typed gaze description "
            "level.  Ignoring element.",
            tag.c_str());
        continue;
      }
      read = true;
      if (keys[key])
        LOG("WARNING: BML::Gaze::parse_children(..): Gaze description \"%s\" overwriting "
            "existing KeyData.",
            tag.c_str());
      parse_key_data(child, recordFor(keys, key));
    }
  }
  return read;
}

}  // namespace Gaze

// Resolves controller, target, key range, speeds, smoothing and fade before it creates or changes
// any controller, so the early returns leave nothing half made. Unusable optional attributes are
// logged and replaced by fallbacks rather than failing the request.
std::shared_ptr<GazeRequest> parse_bml_gaze(const xercesc::DOMElement* element,
                                            const std::string& uniqueId,
                                            const BehaviorSyncPoints& syncPoints,
                                            bool /*required*/,
                                            const std::shared_ptr<BmlRequest>& request,
                                            AvScene* /*scene*/) {
  AvCharacter* character = request ? request->actor : nullptr;
  MeCtScheduler2* scheduler = character ? character->getGazeScheduler() : nullptr;
  if (!scheduler) {
    LOG("Character %s does not have a gaze scheduler, so cannot use gaze.",
        character ? character->getName().c_str() : "");
    return nullptr;
  }
  const XMLCh* tagText = element->getTagName();
  const std::string tag = toNarrow(tagText);

  const std::string handle = stringAttribute(ATTR_AVM_HANDLE, element);
  // Stays null when the handle is unknown or belongs to another kind of controller, as the cast
  // then fails; a new gaze is made under that handle in both cases.
  MeCtGaze* reused = nullptr;
  if (!handle.empty()) {
    if (MeControllerTreeRoot* tree = character->ct_tree_root())
      reused = dynamic_cast<MeCtGaze*>(tree->findControllerByHandle(handle));
  }

  const std::string target = stringAttribute(ATTR_TARGET, element);
  if (!reused && target.empty())
    LOG("WARNING: BML::parse_bml_gaze(): <%s> BML tag missing target= attribute.", tag.c_str());
  float point[3] = {0.0f, 0.0f, 0.0f};
  const bool pointGiven = !stringAttribute(GAZE_AVM_TARGET_POS, element).empty();
  if (pointGiven) xml_utils::xml_parse_float(point, GAZE_AVM_TARGET_POS, element);
  SkJoint* targetJoint = nullptr;
  if (!target.empty()) targetJoint = parse_target(tagText, toXmlString(target).c_str());
  // A found controller may go without a target, so a later element can change just its speed, bias
  // or fade. When both a joint and a point are given, the joint is used.
  if (!targetJoint && !reused && !pointGiven) return nullptr;

  Gaze::KeyDataSet keys;
  const bool keyDataRead = Gaze::parse_children(element, keys);

  // The full range is the fallback, and it is also what a found controller's key data is applied
  // over.
  int low = MeCtGaze::KeyBack, high = MeCtGaze::KeyEyes;
  std::string range;
  if (xml_utils::xml_parse_string(&range, GAZE_AVM_JOINT_RANGE, element)) {
    if (reused) {
      LOG("WARNING: BML::parse_bml_gaze(..): Gaze joints cannot be reassigned.");
    } else {
      const std::vector<std::string> tokens = splitBlanks(range);
      if (tokens.empty()) {
        LOG("ERROR: No valid tokens in <gaze ../> behavior attribute %s",
            toNarrow(GAZE_AVM_JOINT_RANGE).c_str());
      } else {
        // The first valid token replaces the full range and later ones widen it, in any order:
        // keys 3 then 1 give low 1, high 3. If no token is valid, the full range stays.
        bool first = true;
        for (const std::string& token : tokens) {
          const int key = MeCtGaze::key_index(token.c_str());
          if (key < 0) {
            LOG("WARNING: BML::parse_bml_gaze(..): Invalid joint range token \"%s\".",
                token.c_str());
            continue;
          }
          if (first) {
            low = high = key;
            first = false;
          } else if (key < low) {
            low = key;
          } else if (key > high) {
            high = key;
          }
        }
      }
    }
  }

  // Unless named, the highest key of the range has priority. A named key is clamped into the
  // range: with range 1 to 2, key 3 becomes 2, and an unknown name, whose index is negative,
  // becomes 1.
  int priority = high;
  std::string priorityName;
  if (xml_utils::xml_parse_string(&priorityName, GAZE_AVM_PRIORITY_JOINT, element)) {
    if (reused) {
      LOG("WARNING: BML::parse_bml_gaze(..): Priority joint cannot be reassigned.\n");
    } else {
      priority = MeCtGaze::key_index(priorityName.c_str());
      if (priority < low) {
        priority = low;
        LOG("WARNING: BML::parse_bml_gaze(..): Invalid priority key attribute\"%s\".\n",
            priorityName.c_str());
      }
      if (priority > high) {
        priority = high;
        LOG("WARNING: BML::parse_bml_gaze(..): Invalid priority key attribute\"%s\".\n",
            priorityName.c_str());
      }
    }
  }

  // Speeds are settled in rising precedence: process default, then the character's own attribute,
  // then the element's speed list. Smoothing has no character attribute in between.
  float headSpeed = Gaze::default_head_speed();
  float eyeSpeed = Gaze::default_eyeball_speed();
  if (character->getAttribute("gaze.speedNeck"))
    headSpeed = saturatedFloat(character->getDoubleAttribute("gaze.speedNeck"));
  if (character->getAttribute("gaze.speedEyes"))
    eyeSpeed = saturatedFloat(character->getDoubleAttribute("gaze.speedEyes"));
  float lumbar = Gaze::default_lumbar_smoothing();
  float cervical = Gaze::default_cervical_smoothing();
  float eyeSmoothing = Gaze::default_eyeball_smoothing();
  const float timeHint = floatAttribute(GAZE_AVM_TIME_HINT, element, -1.0f);

  const std::string speedText = stringAttribute(GAZE_AVM_JOINT_SPEED, element);
  // One value sets the head and leaves the eyes as they were; two set head and eyes. With three,
  // the first two are added for the head and the third is for the eyes: "100 200 400" gives 300
  // and 400. Values after the third are ignored with a warning.
  const std::vector<std::string> speeds = splitBlanks(speedText);
  if (!speeds.empty()) {
    if (timeHint > 0.0f) {
      xml_utils::xml_parse_error(GAZE_AVM_JOINT_SPEED, element);
      LOG("WARNING: speed not supported with time-hint attribute set");
    }
    // Speeds of 0 or less are the caller's to give: the controller then holds the joint.
    if (speeds.size() == 1) {
      headSpeed = textToFloat(speedText);
    } else if (speeds.size() == 2) {
      headSpeed = textToFloat(speeds[0]);
      eyeSpeed = textToFloat(speeds[1]);
    } else {
      // Added as doubles, so two large floats cannot overflow before the sum is brought back to a
      // float.
      headSpeed = saturatedFloat(double(textToFloat(speeds[0])) + double(textToFloat(speeds[1])));
      eyeSpeed = textToFloat(speeds[2]);
      if (speeds.size() > 3) {
        xml_utils::xml_parse_error(GAZE_AVM_JOINT_SPEED, element);
        LOG("WARNING: expecting 1, 2, or 3 values");
      }
    }
  }

  const std::vector<std::string> smoothing =
      splitBlanks(stringAttribute(GAZE_AVM_SPEED_SMOOTHING, element));
  // All or nothing: any count other than three leaves the three defaults in place, with a warning
  // unless the list is empty.
  if (smoothing.size() == 3) {
    lumbar = textToFloat(smoothing[0]);
    cervical = textToFloat(smoothing[1]);
    eyeSmoothing = textToFloat(smoothing[2]);
  } else if (!smoothing.empty()) {
    xml_utils::xml_parse_error(GAZE_AVM_SPEED_SMOOTHING, element);
    LOG("WARNING: expecting 3 smooth values");
  }

  const float fadeOut = floatAttribute(GAZE_AVM_FADE_OUT, element, -1.0f);
  const float fadeIn = floatAttribute(GAZE_AVM_FADE_IN, element, -1.0f);
  // An interval of 0 means no fade. It stays 0 when neither time is positive, and also when both
  // are, since the two directions contradict each other. Direction 0 is out, 1 is in.
  float fadeInterval = 0.0f;
  int fadeDirection = 0;
  if (fadeOut > 0.0f) {
    if (fadeIn > 0.0f) {
      LOG("WARNING: fade in and out cannot be both valid");
    } else {
      fadeInterval = fadeOut;
      fadeDirection = 0;
    }
  } else if (fadeIn > 0.0f) {
    fadeInterval = fadeIn;
    fadeDirection = 1;
  }

  MeCtGaze* gaze = reused;
  if (!gaze) {
    // The priority joint is set after init, which gives the controller its key range; priority was
    // clamped to that same range above.
    gaze = new MeCtGaze();
    gaze->set_handle(handle);
    // A fade by handle finds the gaze again by its name.
    if (!handle.empty()) gaze->setName(handle);
    gaze->init(low, high, character);
    gaze->set_priority_joint(kFirstJointOfKey[priority]);
  }
  // Held until the request takes its own reference: nothing below frees a fresh controller.
  gaze->ref();

  if (targetJoint)
    gaze->set_target_joint(targetJoint, 0.0f, 0.0f, 0.0f);
  else if (pointGiven)
    gaze->set_target(point[0], point[1], point[2]);

  if (timeHint > 0.0f)
    gaze->set_time_hint(timeHint);
  else
    gaze->set_speed(headSpeed, eyeSpeed);
  // Smoothing is applied with a time hint as well as with speeds. The time hint, when positive,
  // takes the place of the speeds, including those in the element.
  gaze->set_smooth(lumbar, cervical, eyeSmoothing);
  // Skipped when no key element was read, so a found controller keeps the bias, blend and limits
  // it has.
  if (keyDataRead) applyKeyData(*gaze, keys, low, high);

  // Takes effect only together with a direction, as the offset call below is the one place that
  // uses it.
  const float roll = floatAttribute(GAZE_AVM_ROLL, element, 0.0f);
  const std::vector<std::string> direction = splitBlanks(stringAttribute(GAZE_DIRECTION, element));
  if (!direction.empty()) {
    // Angles grow clockwise from UP in steps of 45 degrees, and the words must match in upper
    // case. RIGHT without an angle attribute gives an offset of 30 degrees toward 90.
    static const struct {
      const char* name;
      float angle;
    } kDirections[] = {{"UP", 0.0f},      {"UPRIGHT", 45.0f},   {"RIGHT", 90.0f},
                       {"DOWNRIGHT", 135.0f}, {"DOWN", 180.0f}, {"DOWNLEFT", 225.0f},
                       {"LEFT", 270.0f},  {"UPLEFT", 315.0f}};
    float directionAngle = 0.0f;
    const std::string& word = direction[0];
    if (word == "POLAR") {
      if (direction.size() > 1) directionAngle = textToFloat(direction[1]);
    } else {
      bool known = false;
      for (const auto& entry : kDirections) {
        if (word == entry.name) {
          directionAngle = entry.angle;
          known = true;
        }
      }
      // An unknown word does not cancel the offset: the angle stays 0, the same as UP.
      if (!known) LOG("WARNING: direction '%s' not recognized", word.c_str());
    }
    gaze->set_offset_polar(directionAngle, floatAttribute(GAZE_ANGLE, element, 30.0f), roll);
  }

  auto behavior = std::make_shared<GazeRequest>(uniqueId, stringAttribute(ATTR_ID, element), gaze,
                                                scheduler, syncPoints);
  // Gives back the reference taken above; from here the request's own reference keeps the
  // controller alive.
  gaze->unref();
  behavior->fadeInterval = fadeInterval;
  behavior->fadeDirection = fadeDirection;
  behavior->persistent = true;
  return behavior;
}

}  // namespace BML
