/*
 * Builds, queries and writes out the set of motions that make up a face. The setters resolve
 * motion names through the scene's asset manager before they change a stored entry, so an unknown
 * name is logged and leaves the old state. Units and visemes sit in ordered maps, which gives the
 * index-based getters and the saved script a stable ascending order. A unit's left, right and
 * bilateral flags decide which motion slot is read, both by getAUMotion and by saveToString, whose
 * output is again a series of setter calls.
 */
#include "controllers/av_face_definition.h"

#include <fstream>
#include <iterator>

#include "gm/av_attribute_script.h"
#include "gm/gm_number_text.h"
#include "gm/kcom_log.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_scene_services.h"

namespace {

// Without an asset manager the result is null, which the setters treat like an unknown name.
AvMotion* findMotion(const std::string& name) {
  AvAssetManager* assets = AvSceneServices::get()->getAssetManager();
  return assets ? assets->getMotion(name) : nullptr;
}

// Returns a reference, so the null case needs a string that outlives the call. The empty name it
// yields is also what setAU and setViseme accept for an entry without motion.
const std::string& motionName(const SkMotion* motion) {
  static const std::string none;
  return motion ? motion->getName() : none;
}

// Only all-lower and all-upper spellings match: "Left" is refused. Empty counts as both sides
// here, while getAUMotion compares the text itself and rejects an empty side.
bool isBothSides(const std::string& side) { return side.empty() || side == "both" || side == "BOTH"; }
bool isLeftSide(const std::string& side) { return side == "left" || side == "LEFT"; }
bool isRightSide(const std::string& side) { return side == "right" || side == "RIGHT"; }

}  // namespace

AvFaceDefinition::AvFaceDefinition() = default;

AvFaceDefinition::AvFaceDefinition(const std::string& name) : _name(name) {}

// Each unit gets an ActionUnit object of its own, so a later setAU on the copy leaves the source's
// units alone; the viseme and neutral pointers still refer to the same motions.
AvFaceDefinition::AvFaceDefinition(const AvFaceDefinition* source) {
  if (!source) return;
  _neutral = source->_neutral;
  for (const auto& entry : source->_visemes) _visemes[entry.first] = Viseme{entry.second.motion, 1.0f};
  for (const auto& entry : source->_actionUnits)
    _actionUnits[entry.first] = std::make_unique<ActionUnit>(*entry.second);
}

AvFaceDefinition::~AvFaceDefinition() = default;

void AvFaceDefinition::setFaceNeutral(const std::string& name) {
  if (name.empty()) {
    _neutral = nullptr;
  } else {
    AvMotion* motion = findMotion(name);
    if (!motion) {
      LOG("ERROR: Unknown facial neutral motion \"%s\".", name.c_str());
      return;
    }
    _neutral = motion;
  }
  LOG("Face neutral motion is now '%s'.", name.c_str());
}

void AvFaceDefinition::setAU(int num, const std::string& side, const std::string& name) {
  const bool both = isBothSides(side);
  const bool left = isLeftSide(side);
  if (!both && !left && !isRightSide(side)) {
    LOG("Unrecognized side '%s'. Action Unit %d not added.", side.c_str(), num);
    return;
  }
  // The lookup comes before the map is touched, so a refused name neither creates a unit nor
  // alters one.
  SkMotion* motion = nullptr;
  if (!name.empty()) {
    motion = findMotion(name);
    if (!motion) {
      LOG("ERROR: Unknown facial pose \"%s\".", name.c_str());
      return;
    }
  }

  auto found = _actionUnits.find(num);
  if (found == _actionUnits.end()) {
    // Arguments are the left motion, the right motion, then the left, right and bilateral flags. A
    // one-sided unit gets null in the other slot.
    if (both)
      _actionUnits[num] = std::make_unique<ActionUnit>(motion, motion, false, false, true);
    else if (left)
      _actionUnits[num] = std::make_unique<ActionUnit>(motion, nullptr, true, false, false);
    else
      _actionUnits[num] = std::make_unique<ActionUnit>(nullptr, motion, false, true, false);
    return;
  }

  ActionUnit& unit = *found->second;
  if (both) {
    if (unit.is_left() || unit.is_right()) LOG("WARNING: Overwritting au #%d", num);
    // Both slots receive the same motion, which is why readers of a bilateral unit can take it
    // from the left slot alone.
    unit.left_motion(motion);
    unit.right_motion(motion);
    unit.set_sides(false, false, true);
  } else if (left) {
    if (unit.is_left() || unit.is_bilateral()) LOG("WARNING: Overwritting au #%d left", num);
    // Sides add up: a right-only unit given a left motion ends with the flags true, true, false,
    // which getAUSide reports as LEFTRIGHT. A left-only unit keeps its flags, since just the
    // motion changes.
    unit.left_motion(motion);
    // A bilateral unit's right slot keeps its old motion, unread while the right flag is off.
    if (unit.is_right())
      unit.set_sides(true, true, false);
    else if (unit.is_bilateral())
      unit.set_sides(true, false, false);
  } else {
    if (unit.is_right()) LOG("WARNING: Overwritting au #%d right", num);
    unit.right_motion(motion);
    if (unit.is_left())
      unit.set_sides(true, true, false);
    else if (unit.is_bilateral())
      unit.set_sides(false, true, false);
  }
}

ActionUnit* AvFaceDefinition::getAU(int num) const {
  auto found = _actionUnits.find(num);
  return found == _actionUnits.end() ? nullptr : found->second.get();
}

int AvFaceDefinition::getAUNum(int index) const {
  if (index < 0 || index >= getNumAUs()) return -1;
  auto it = _actionUnits.begin();
  // The range check above is needed because advancing a map iterator past its end is undefined.
  // With units 1, 4 and 12, index 2 gives 12.
  std::advance(it, index);
  return it->first;
}

std::vector<int> AvFaceDefinition::getAUNumbers() const {
  std::vector<int> numbers;
  numbers.reserve(_actionUnits.size());
  for (const auto& entry : _actionUnits) numbers.push_back(entry.first);
  return numbers;
}

std::string AvFaceDefinition::getAUSide(int num) const {
  const ActionUnit* unit = getAU(num);
  if (!unit) {
    LOG("AU %d not found.", num);
    return "";
  }
  if (unit->is_bilateral()) return "BOTH";
  if (unit->is_left() && unit->is_right()) return "LEFTRIGHT";
  if (unit->is_left()) return "LEFT";
  return "RIGHT";
}

// A side is answered only if its flag is set, so a bilateral unit asked for LEFT logs and returns
// null although its left slot may hold a motion. A side stored without a motion also gives null,
// but without a log line.
AvMotion* AvFaceDefinition::getAUMotion(int num, const std::string& side) const {
  const ActionUnit* unit = getAU(num);
  if (!unit) {
    LOG("AU %d not found.", num);
    return nullptr;
  }
  if (isLeftSide(side)) {
    if (unit->is_left()) return dynamic_cast<AvMotion*>(unit->left_motion());
    LOG("Action Unit %d does not have a LEFT motion.", num);
  } else if (isRightSide(side)) {
    if (unit->is_right()) return dynamic_cast<AvMotion*>(unit->right_motion());
    LOG("Action Unit %d does not have a RIGHT motion.", num);
  } else if (side == "both" || side == "BOTH") {
    if (unit->is_bilateral()) return dynamic_cast<AvMotion*>(unit->left_motion());
    LOG("Action Unit %d does not have a BOTH motion.", num);
  } else {
    LOG("Use: LEFT, RIGHT, BOTH for Action Unit side.");
  }
  return nullptr;
}

int AvFaceDefinition::getNumAUChannels() const {
  int count = 0;
  // A left-only unit still counts two: a bilateral unit, a left-only one and a left-and-right one
  // give 1 + 2 + 2 = 5.
  for (const auto& entry : _actionUnits) count += entry.second->is_bilateral() ? 1 : 2;
  return count;
}

void AvFaceDefinition::setViseme(const std::string& name, const std::string& motionName) {
  auto found = _visemes.find(name);
  if (found == _visemes.end()) {
    if (motionName.empty()) {
      _visemes[name] = Viseme{nullptr, 0.0f};
      return;
    }
    if (AvMotion* motion = findMotion(motionName))
      _visemes[name] = Viseme{motion, 1.0f};
    else
      LOG("Cannot find viseme named '%s'. Viseme named '%s' not added.", name.c_str(),
          motionName.c_str());
    return;
  }

  Viseme& viseme = found->second;
  if (motionName.empty()) {
    if (!viseme.motion) return;
    // The parameter motionName hides the function of the same name, hence the leading :: in the
    // log calls.
    LOG("Viseme '%s' with motion '%s' replaced with no motion.", name.c_str(),
        ::motionName(viseme.motion).c_str());
    viseme = Viseme{nullptr, 1.0f};
    return;
  }
  AvMotion* motion = findMotion(motionName);
  if (!motion) {
    LOG("Cannot find viseme named '%s'. Viseme named '%s' not added.", name.c_str(),
        motionName.c_str());
    return;
  }
  if (viseme.motion)
    LOG("Viseme '%s' with motion '%s' replaced with motion '%s'.", name.c_str(),
        ::motionName(viseme.motion).c_str(), motionName.c_str());
  else
    LOG("Viseme '%s' without motion now has motion '%s'.", name.c_str(), motionName.c_str());
  // Replacing the whole struct resets the weight to 1, so a caller that wants another weight calls
  // setVisemeWeight after setting the motion.
  viseme = Viseme{motion, 1.0f};
}

void AvFaceDefinition::setVisemeWeight(const std::string& name, float weight) {
  auto found = _visemes.find(name);
  if (found == _visemes.end()) {
    LOG("Viseme '%s' does not exist, cannot set its' weight.", name.c_str());
    return;
  }
  found->second.weight = weight;
  // Large enough for any finite float: the widest has a sign, 39 digits, a point and 6 decimals,
  // 47 characters plus the terminator.
  char number[64];
  gm_snprintf(number, sizeof number, "%f", double(weight));
  LOG("Viseme '%s' now has weight %s", name.c_str(), number);
}

float AvFaceDefinition::getVisemeWeight(const std::string& name) const {
  auto found = _visemes.find(name);
  return found == _visemes.end() ? 0.0f : found->second.weight;
}

SkMotion* AvFaceDefinition::getVisemeMotion(const std::string& name) const {
  auto found = _visemes.find(name);
  return found == _visemes.end() ? nullptr : found->second.motion;
}

const std::string& AvFaceDefinition::getVisemeName(int index) const {
  if (index < 0 || index >= getNumVisemes()) return _emptyString;
  auto it = _visemes.begin();
  std::advance(it, index);
  return it->first;
}

std::vector<std::string> AvFaceDefinition::getVisemeNames() const {
  std::vector<std::string> names;
  names.reserve(_visemes.size());
  for (const auto& entry : _visemes) names.push_back(entry.first);
  return names;
}

// A unit with separate sides is written as a left line and a right line; replayed through setAU,
// the first creates a left-only unit and the second adds the right flag. A missing motion is
// written as the empty name, which the setters accept.
std::string AvFaceDefinition::saveToString() const {
  const std::string variable = avScriptIdentifier(_name + "_Face");
  std::string text = "# face definition " + avScriptComment(_name) + "\n";
  text += "# autogenerated by Avatera\n";
  text += variable + " = scene.createFaceDefinition(" + avScriptString(_name) + ")\n";
  if (_neutral) text += variable + ".setFaceNeutral(" + avScriptString(motionName(_neutral)) + ")\n";
  auto unitLine = [&](int number, const char* side, const SkMotion* motion) {
    text += variable + ".setAU(" + std::to_string(number) + ", \"" + side + "\", " +
            avScriptString(motionName(motion)) + ")\n";
  };
  for (const auto& entry : _actionUnits) {
    const ActionUnit& unit = *entry.second;
    if (unit.is_left()) unitLine(entry.first, "left", unit.left_motion());
    if (unit.is_right()) unitLine(entry.first, "right", unit.right_motion());
    if (unit.is_bilateral()) unitLine(entry.first, "both", unit.left_motion());
  }
  for (const auto& entry : _visemes)
    text += variable + ".setViseme(" + avScriptString(entry.first) + ", " +
            avScriptString(motionName(entry.second.motion)) + ")\n";
  return text;
}

bool AvFaceDefinition::save(const std::string& fileName) const {
  std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
  if (!file) {
    LOG("Problem writing to file %s, face definition was not saved.", fileName.c_str());
    return false;
  }
  file << saveToString();
  // Closing flushes the buffered text, so an error such as a full disk may only show in the stream
  // state tested after it.
  file.close();
  if (!file) {
    LOG("Problem writing to file %s, face definition was not saved.", fileName.c_str());
    return false;
  }
  return true;
}

std::string AvFaceDefinition::actionUnitChannelName(int number, Side side) {
  std::string name = "au_" + std::to_string(number);
  if (side == Side::Left) name += "_left";
  if (side == Side::Right) name += "_right";
  return name;
}
