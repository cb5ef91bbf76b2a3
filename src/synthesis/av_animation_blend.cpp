/*
 * Edits and exports blend states whose motions are looked up by name in the asset store. Adding a
 * motion extends the parallel lists of motions, keys, key tags and parameters together, and
 * removal shrinks them together, since one index addresses them all. Correspondence points are
 * then added across all motions at once, so motions must come first. saveToString writes the same
 * order of steps as a script: alignments, motions with parameters, points, then triangles or
 * tetrahedrons.
 */
#include "synthesis/av_animation_blend.h"

#include <algorithm>

#include "gm/av_attribute_script.h"
#include "gm/kcom_log.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_motion_event.h"
#include "skeleton/av_scene_services.h"

namespace {

AvAssetManager* assetStore() { return AvSceneServices::get()->getAssetManager(); }

// A scene without an asset manager looks the same to callers as a store without the motion: both
// give null.
AvMotion* storedMotion(const std::string& name) {
  AvAssetManager* assets = assetStore();
  return assets ? assets->getMotion(name) : nullptr;
}

// The script variable of a state: its name with "State" appended, at signs dropped and dots
// spelt "dot" ("walk.fast" gives "walkdotfastState").
std::string scriptVariable(const std::string& name) {
  std::string variable;
  for (char ch : name) {
    if (ch == '@') continue;
    if (ch == '.')
      variable += "dot";
    else
      variable += ch;
  }
  return avScriptIdentifier(variable + "State");
}

}  // namespace

AvAnimationBlend::AvAnimationBlend() = default;

AvAnimationBlend::AvAnimationBlend(const std::string& name) : PABlend(name) {}

AvAnimationBlend::AvAnimationBlend(const std::string& name, const std::string& dimension)
    : PABlend(name), _dimension(dimension) {}

std::string AvAnimationBlend::getMotion(int index) const { return getMotionName(index); }

std::vector<double> AvAnimationBlend::getCorrespondencePoints(int index) const {
  if (index < 0 || index >= int(getKeys().size())) return {};
  return getKeys()[size_t(index)];
}

void AvAnimationBlend::setCorrespondencePoints(int motion, int key, double value) {
  if (motion < 0 || key < 0 || getKeys().empty() || key >= getNumKeys() ||
      motion >= getNumMotions() || motion >= int(getKeys().size()))
    return;
  std::vector<double>& motionKeys = keys()[size_t(motion)];
  // The key count tested above is that of the first motion; this motion's own list may be shorter.
  if (key >= int(motionKeys.size())) return;
  motionKeys[size_t(key)] = value;
  unwrapKeys();
}

// Motions

bool AvAnimationBlend::addSkMotion(const std::string& name) {
  AvMotion* motion = storedMotion(name);
  if (!motion) {
    LOG("AvAnimationBlend add sk motion failure, %s doesn't exist", name.c_str());
    return false;
  }
  // As many keys as the other motions, spread over the motion: the last interval is twice as
  // long as the others, so that the last key lands on the motion's end.
  const int count = getNumKeys();
  const float duration = motion->duration();
  std::vector<double> motionKeys;
  motionKeys.reserve(size_t(count));
  if (count == 1) motionKeys.push_back(0.0);
  if (count >= 2) {
    // A motion of length 2 with 4 keys gets 0, 0.5 and 1 here and 2 from the line below. With 2
    // keys the loop gives just 0, and the motion's length follows.
    for (int k = 0; k <= count - 2; ++k) motionKeys.push_back(double(duration * k / count));
    motionKeys.push_back(duration);
  }
  // Keys are kept parallel to the motions even when a copied state had fewer lists.
  keys().resize(motions().size());
  // The key lists were brought to the old motion count just before, so the motion and its keys
  // land at the same index.
  motions().push_back(motion);
  keys().push_back(std::move(motionKeys));
  // The new motion is already counted, hence the minus one: older motions without a map get an
  // empty one, and the next line adds the new motion's map.
  _keyTags.resize(motions().size() - 1);
  _keyTags.emplace_back();
  parameters().push_back(GmVec());
  return true;
}

void AvAnimationBlend::removeSkMotion(const std::string& name) {
  int index = -1;
  for (size_t i = 0; i < motions().size() && index < 0; ++i)
    if (motions()[i]->getName() == name) index = int(i);
  if (index < 0) {
    LOG("AvAnimationBlend delete motion failure, %s doesn't exist", name.c_str());
    return;
  }
  removeParameter(name);
  // The tag list grows only in addSkMotion and getKeyTagMap, so it can be shorter than the motion
  // list.
  if (index < int(_keyTags.size())) _keyTags.erase(_keyTags.begin() + index);
  eraseMotionAt(index);
}

void AvAnimationBlend::removeMotion(const std::string& name) {
  if (!storedMotion(name))
    LOG("No motion named %s found, cannot remove from state %s.", name.c_str(),
        getName().c_str());
}

void AvAnimationBlend::removeMotionFromState(const std::string& name) {
  // The class name is needed here: a plain call would reach the override in the dimension class,
  // which calls this method again without end.
  AvAnimationBlend::removeMotion(name);
  removeSkMotion(name);
}

SkMotion* AvAnimationBlend::getSkMotion(const std::string& name) const {
  for (SkMotion* motion : getMotions())
    if (motion->getName() == name) return motion;
  LOG("Error: AvAnimationBlend::getSkMotion(): %s doesn't exist", name.c_str());
  return nullptr;
}

// The motion goes in with zero parameters and then gets its own by name. When the store lacks it,
// the method stops before setParameter, so no motion already in the state is touched.
bool AvAnimationBlend1D::addMotion(const std::string& name, float x) {
  if (!addSkMotion(name)) return false;
  setParameter(name, double(x));
  return true;
}

bool AvAnimationBlend2D::addMotion(const std::string& name, float x, float y) {
  if (!addSkMotion(name)) return false;
  setParameter(name, double(x), double(y));
  return true;
}

bool AvAnimationBlend3D::addMotion(const std::string& name, float x, float y, float z) {
  if (!addSkMotion(name)) return false;
  setParameter(name, double(x), double(y), double(z));
  return true;
}

// The triangles refer to motions by name, so they are removed separately; otherwise they would go
// on naming a motion the state has lost.
void AvAnimationBlend2D::removeMotion(const std::string& name) {
  removeMotionFromState(name);
  removeTriangles(name);
}

void AvAnimationBlend3D::removeMotion(const std::string& name) {
  removeMotionFromState(name);
  removeTetrahedrons(name);
}

// Correspondence points

void AvAnimationBlend::addCorrespondencePoints(const std::vector<std::string>& motionNames,
                                               const std::vector<double>& points) {
  // All checks come before the first change, so a refused call leaves the keys as they were. This
  // one also guarantees that keys().front() below exists.
  if (getNumMotions() == 0) {
    LOG("Add motions before add correspondence points for state");
    return;
  }
  if (int(motionNames.size()) != getNumMotions()) {
    LOG("Add correspondence points error, input motion number is not the same with that when "
        "adding motions");
    return;
  }
  for (size_t i = 0; i < motionNames.size(); ++i)
    if (motionNames[i] != getMotionName(int(i))) {
      LOG("Add correspondence points error, input motion names are not in the same order with "
          "that when adding motions");
      return;
    }
  if (points.size() != motionNames.size()) {
    LOG("Add correspondence points error, input motion number is not the same with points "
        "number!");
    return;
  }
  keys().resize(motions().size());
  // One position for every motion, found on the first: key k stays the same moment of the
  // cycle in all of them.
  const std::vector<double>& first = keys().front();
  // With first keys 0, 0.5, 1 and points 0.3 and 0.4, the position is 1, so a second motion with
  // keys 0, 0.8, 2 becomes 0, 0.4, 0.8, 2. A point equal to a key goes before it, and one beyond
  // them all goes at the end. The position is fixed before the loop, because the first insertion
  // changes the list it was found in.
  const size_t position =
      size_t(std::find_if(first.begin(), first.end(), [&](double key) { return key >= points[0]; }) -
             first.begin());
  for (size_t i = 0; i < points.size(); ++i) {
    std::vector<double>& motionKeys = keys()[i];
    // A motion with fewer keys than the position gets its point at the end of its list, as an
    // iterator past the end would be undefined.
    motionKeys.insert(motionKeys.begin() + std::ptrdiff_t(std::min(position, motionKeys.size())),
                      points[i]);
  }
  unwrapKeys();
}

// One index is dropped from every motion's list, so the remaining keys still correspond; a list
// too short to have that key is left alone.
void AvAnimationBlend::removeCorrespondencePoints(int key) {
  if (key < 0 || getKeys().empty() || key >= getNumKeys()) return;
  for (std::vector<double>& motionKeys : keys())
    if (key < int(motionKeys.size())) motionKeys.erase(motionKeys.begin() + key);
}

bool AvAnimationBlend::validateState() {
  if (_validated) return true;
  keys().resize(motions().size());
  for (size_t i = 0; i < motions().size(); ++i) {
    std::vector<double>& motionKeys = keys()[i];
    // Only an empty list is filled, so keys already set are kept: a motion of length 1.5 without
    // keys gets 0 and 1.5.
    if (motionKeys.empty()) motionKeys = {0.0, double(motions()[i]->duration())};
  }
  _validated = true;
  return true;
}

// Events

void AvAnimationBlend::addEvent(const std::string& motionName, double time,
                                const std::string& type, const std::string& parameters,
                                bool onceOnly) {
  auto* event = new AvMotionEvent;
  event->setTime(time);
  event->setIsOnceOnly(onceOnly);
  event->setEnabled(true);
  event->setType(type);
  event->setParameters(parameters);
  event->setMotionName("");
  // The state takes the event over only when it has the named motion; otherwise the event still
  // belongs to this method.
  if (!addEventToMotion(motionName, event)) delete event;
}

void AvAnimationBlend::removeEvent(int index) {
  EventList& list = events();
  if (index < 0 || index >= int(list.size())) return;
  // The list holds plain pointers and owns the events, so each is deleted before its entry goes. A
  // pointer obtained from getEvent is dead after this.
  delete list[size_t(index)].first;
  list.erase(list.begin() + index);
}

AvMotionEvent* AvAnimationBlend::getEvent(int index) const {
  if (index < 0 || index >= getNumEvents()) return nullptr;
  return getEvents()[size_t(index)].first;
}

void AvAnimationBlend::removeAllEvents() {
  for (auto& entry : events()) delete entry.first;
  events().clear();
}

// Key tags and skeleton

void AvAnimationBlend::addKeyTagValue(const std::string& motionName, int tagType,
                                      const std::string& tagName, double value) {
  // A tag type or name not seen before is created on the spot, and repeated values are kept in the
  // order they were added.
  if (KeyTagMap* tags = getKeyTagMap(motionName)) (*tags)[tagType][tagName].push_back(value);
}

AvAnimationBlend::KeyTagMap* AvAnimationBlend::getKeyTagMap(const std::string& motionName) {
  // Gives every motion a map before the search. The pointer returned leads into this vector, so it
  // should not be kept across the adding or removing of motions.
  _keyTags.resize(motions().size());
  for (size_t i = 0; i < motions().size(); ++i)
    if (motions()[i]->getName() == motionName) return &_keyTags[i];
  return nullptr;
}

void AvAnimationBlend::setBlendSkeleton(const std::string& name) {
  AvAssetManager* assets = assetStore();
  // An unknown name leaves the skeleton chosen earlier in place.
  if (assets && assets->getSkeleton(name)) _blendSkeleton = name;
}

// Script export

std::string AvAnimationBlend::saveToString() {
  const std::string& name = getName();
  std::string text;
  text += "# blend " + avScriptComment(name) + "\n";
  text += "# autogenerated by Avatera\n\n";
  text += "blendManager = scene.getBlendManager()\n\n";
  text += "# align motions first if needed\n";
  for (SkMotion* motion : getMotions()) {
    auto* stored = dynamic_cast<AvMotion*>(motion);
    // An index of 0 means the motion is not aligned; motions that are no AvMotion carry no index
    // and are passed over too.
    if (!stored || stored->getAlignIndex() == 0) continue;
    const int align = stored->getAlignIndex();
    text += "alignmotion = scene.getMotion(" + avScriptString(stored->getName()) + ")\n";
    // The sign picks the end and the size is the argument: 3 writes alignToBegin(3), -3 writes
    // alignToEnd(3). Widening before the negation keeps the lowest int from overflowing.
    if (align > 0)
      text += "alignmotion.alignToBegin(" + std::to_string(align) + ")\n";
    else
      text += "alignmotion.alignToEnd(" + std::to_string(-static_cast<long long>(align)) + ")\n";
  }

  const int dimension = scriptDimension();
  if (dimension < 0) return text;
  const std::string variable = scriptVariable(name);
  const std::string dimensionText = std::to_string(dimension);
  text += "\n" + variable + " = blendManager.createBlend" + dimensionText + "D(" +
          avScriptString(name) + ")\n";

  // The script uses this one list both to add the motions and to add the points, which meets the
  // demand of addCorrespondencePoints for the same names in the same order.
  text += "\nmotions = StringVec()\n";
  for (SkMotion* motion : getMotions())
    text += "motions.append(" + avScriptString(motion->getName()) + ")\n";

  static const char* const kAxes[] = {"X", "Y", "Z"};
  text += "\n";
  for (int axis = 0; axis < dimension; ++axis)
    text += std::string("params") + kAxes[axis] + " = DoubleVec()\n";
  // Read by index: a state holding one motion twice keeps each copy's own parameters.
  for (int m = 0; dimension > 0 && m < getNumMotions(); ++m) {
    const GmVec parameters = getVec(m);
    const std::string comment = avScriptComment(getMotionName(m));
    for (int axis = 0; axis < dimension; ++axis)
      text += std::string("params") + kAxes[axis] + ".append(" +
              avScriptNumber(double(parameters[axis])) + ") # " + comment + " " + kAxes[axis] +
              "\n";
  }
  // The tab makes the call the body of the Python loop. A 2-D state passes paramsX[i] and
  // paramsY[i] after the motion, a 0-D state the motion alone.
  text += "for i in range(0, len(motions)):\n\t" + variable + ".addMotion(motions[i]";
  for (int axis = 0; axis < dimension; ++axis)
    text += std::string(", params") + kAxes[axis] + "[i]";
  text += ")\n";

  text += "\n";
  for (int k = 0; k < getNumKeys(); ++k) {
    const std::string points = "points" + std::to_string(k);
    text += points + " = DoubleVec()\n";
    for (int m = 0; m < getNumMotions(); ++m) {
      // A motion lacking this key is written as 0, because every points list needs one entry per
      // motion; addCorrespondencePoints refuses a list of another length.
      const bool has = m < int(getKeys().size()) && k < int(getKeys()[size_t(m)].size());
      const double key = has ? getKeys()[size_t(m)][size_t(k)] : 0.0;
      text += points + ".append(" + avScriptNumber(key) + ") # " +
              avScriptComment(getMotionName(m)) + " " + std::to_string(k) + "\n";
    }
    text += variable + ".addCorrespondencePoints(motions, " + points + ")\n";
  }

  // Triangles name motions, so they are written after the script has added them; tetrahedrons
  // follow the same rule below.
  if (dimension == 2) {
    text += "\n";
    for (const TriangleInfo& t : getTriangles())
      text += variable + ".addTriangle(" + avScriptString(t.motion1) + ", " +
              avScriptString(t.motion2) + ", " + avScriptString(t.motion3) + ")\n";
  }
  if (dimension == 3) {
    text += "\n";
    for (const TetrahedronInfo& t : getTetrahedrons())
      text += variable + ".addTetrahedron(" + avScriptString(t.motion1) + ", " +
              avScriptString(t.motion2) + ", " + avScriptString(t.motion3) + ", " +
              avScriptString(t.motion4) + ")\n";
  }
  return text;
}
