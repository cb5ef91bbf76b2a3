/*
 * Maps descriptions of gestures to the names of the motions that show them. addGestureMapping
 * appends records, getGestureListByInfo filters them in the order they were added, and
 * chooseGesture picks one name from the result. Motions are held by name only and looked up in the
 * current scene's assets when needed, so a mapping may name a motion that is not loaded.
 */
#include "bml/av_gesture_map.h"

#include <cstdlib>
#include <ctime>

#include "bml/bml_text.h"
#include "gm/kcom_log.h"
#include "scene/av_scene.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"

namespace {

// An empty query field asks for nothing.
bool fieldMatches(const std::string& field, const std::string& query) {
  // A query of "both" accepts "BOTH", and an empty query accepts any field, even an empty one.
  return query.empty() || BML::equalsIgnoreCase(field, query);
}

AvMotion* loadedMotion(const std::string& name) {
  // Gives null when there is no scene or no asset manager, which callers treat like a motion that
  // is not loaded.
  AvScene* scene = AvScene::peekScene();
  AvAssetManager* assets = scene ? scene->getAssetManager() : nullptr;
  return assets ? assets->getMotion(name) : nullptr;
}

}  // namespace

// Seeds the C library's generator, which the whole program shares, so creating a map also restarts
// the sequence for other users of rand.
AvGestureMap::AvGestureMap() { std::srand(unsigned(std::time(nullptr))); }

// Delegating to the default constructor means that a named map seeds the generator too.
AvGestureMap::AvGestureMap(const std::string& name) : AvGestureMap() { setName(name); }

void AvGestureMap::addGestureMapping(const std::string& animation, const std::string& lexeme,
                                     const std::string& type, const std::string& hand,
                                     const std::string& style, const std::string& posture) {
  _mappings.push_back(GestureInfo{animation, lexeme, type, hand, style, posture});
  // The mark is set only if the motion is loaded now; loading it later does not set it through
  // this map.
  if (AvMotion* motion = loadedMotion(animation)) motion->setUsageKind(2);
}

std::vector<std::string> AvGestureMap::getGestureListByInfo(const std::string& lexeme,
                                                            const std::string& type,
                                                            const std::string& hand,
                                                            const std::string& style,
                                                            const std::string& posture) const {
  std::vector<std::string> animations;
  // All five fields must match. A motion mapped twice with fitting fields is listed twice, which
  // doubles its chance under the "random" policy.
  for (const GestureInfo& info : _mappings)
    if (fieldMatches(info.lexeme, lexeme) && fieldMatches(info.type, type) &&
        fieldMatches(info.hand, hand) && fieldMatches(info.style, style) &&
        fieldMatches(info.posture, posture))
      animations.push_back(info.animation);
  return animations;
}

std::string AvGestureMap::getGestureByInfo(const std::string& lexeme, const std::string& type,
                                           const std::string& hand, const std::string& style,
                                           const std::string& posture,
                                           const std::string& policy) const {
  // The lexeme and style matter only to the filter; type, hand and posture are passed on for the
  // log message.
  return chooseGesture(getGestureListByInfo(lexeme, type, hand, style, posture), type, hand,
                       posture, policy);
}

std::string AvGestureMap::chooseGesture(const std::vector<std::string>& animations,
                                        const std::string& type, const std::string& hand,
                                        const std::string& posture,
                                        const std::string& policy) const {
  if (animations.empty()) {
    LOG("Gesture %s cannot find gesture with type %s, posture %s, hand %s.", getName().c_str(),
        type.c_str(), posture.c_str(), hand.c_str());
    return std::string();
  }
  // With three candidates, a random value of 7 picks index 1. Any policy other than exactly
  // "random" takes the match that was added first.
  if (policy == "random") return animations[size_t(std::rand()) % animations.size()];
  return animations.front();
}

const AvGestureMap::GestureInfo& AvGestureMap::getGestureByIndex(int index) const {
  if (index < 0 || index >= getNumMappings()) {
    LOG("Index %d out of range of gesture map.", index);
    // The method returns a reference, so a bad index needs a lasting object to refer to, not a
    // temporary.
    return _empty;
  }
  return _mappings[size_t(index)];
}

std::string AvGestureMap::getGestureAnimation(int index) const {
  // The same range test as above, but the result is a copy, so an empty string can stand for a bad
  // index.
  if (index < 0 || index >= getNumMappings()) {
    LOG("Index %d out of range of gesture map.", index);
    return std::string();
  }
  return _mappings[size_t(index)].animation;
}

void AvGestureMap::validate() const {
  // Only writes to the log: nothing is removed or returned, and a missing motion does not stop the
  // loop.
  for (const GestureInfo& info : _mappings) {
    LOG("Gesture: motion='%s' idle='%s' lexeme='%s', type='%s', hand='%s', style='%s'",
        info.animation.c_str(), info.posture.c_str(), info.lexeme.c_str(), info.type.c_str(),
        info.hand.c_str(), info.style.c_str());
    if (!loadedMotion(info.animation))
      LOG("WARNING: Animation '%s' is not loaded.", info.animation.c_str());
    // The posture is looked up as a motion name too, that of the idle the gesture belongs to.
    if (!loadedMotion(info.posture))
      LOG("WARNING: Idle '%s' is not loaded.", info.posture.c_str());
  }
}
