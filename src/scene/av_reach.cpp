/*
 * Edits and reads the reach motions of one character on behalf of scripts. Each call finds the
 * character by name, turns the side into a reach type and then works on the sets kept by the
 * character, so this object holds no motions itself. A missing character or an unknown side ends
 * the call early. Motions must be in the sets before build, which passes them to the engines.
 */
#include "scene/av_reach.h"

#include "gm/kcom_log.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "skeleton/av_motion.h"
#include "synthesis/me_ct_reach_engine.h"
#include "synthesis/reach_context.h"

namespace {

const char* const kSideMessage = "Please use 'LEFT' or 'RIGHT'";

int sideType(const std::string& side) { return MeCtReachEngine::getReachType(side); }

}  // namespace

AvReach::AvReach() = default;

// The flag tells a set-up made without a character from one whose character has an empty name.
AvReach::AvReach(AvCharacter* character)
    : _characterName(character ? character->getName() : std::string()),
      _hasCharacter(character != nullptr) {}

AvCharacter* AvReach::getCharacter() const {
  if (!_hasCharacter) return nullptr;
  AvScene* scene = AvScene::peekScene();
  return scene ? scene->getCharacter(_characterName) : nullptr;
}

// Checks run in the order character, side, motion: the first two failures are logged, while a null
// motion is ignored silently.
void AvReach::changeMotion(bool add, const std::string& side, AvMotion* motion) {
  AvCharacter* character = getCharacter();
  if (!character) {
    LOG("No character present, motion %s was not %s reach.",
        motion ? motion->getName().c_str() : "", add ? "added to" : "removed from");
    return;
  }
  const int type = sideType(side);
  if (type < 0) {
    LOG("%s", kSideMessage);
    return;
  }
  if (!motion) return;
  if (add)
    character->addReachMotion(type, motion);
  else
    character->removeReachMotion(type, motion);
}

// Counts over all sides: two left examples and one right example give 3.
int AvReach::getNumMotions() const {
  AvCharacter* character = getCharacter();
  return character ? int(character->getReachMotionSet().size()) : 0;
}

std::vector<std::string> AvReach::getMotionNames(const std::string& side) const {
  std::vector<std::string> names;
  AvCharacter* character = getCharacter();
  const int type = sideType(side);
  if (!character || type < 0) return names;
  // Only the side's own motions: a saved scene names each motion under its side, and loading it
  // must not give every example to both arms.
  for (const auto& entry : character->getReachMotionSet())
    if (entry.first == type && entry.second) names.push_back(entry.second->getName());
  return names;
}

// The member pointer picks which of the four hand sets is changed, so the public setters differ
// only in the getter they pass.
void AvReach::setHandMotion(SetOf set, const std::string& side, AvMotion* motion) {
  AvCharacter* character = getCharacter();
  if (!character) return;
  const int type = sideType(side);
  if (type < 0) {
    LOG("%s", kSideMessage);
    return;
  }
  // Inserting never replaces an earlier motion of the side; the getter goes on answering with the
  // first in set order.
  if (motion) (character->*set)().insert({type, motion});
}

AvMotion* AvReach::getHandMotion(SetOf set, const std::string& side) const {
  AvCharacter* character = getCharacter();
  const int type = sideType(side);
  if (!character || type < 0) return nullptr;
  // The set's motions have a more general type, so one that is not an AvMotion comes back as null.
  return dynamic_cast<AvMotion*>(AvmCharacter::findHandMotion((character->*set)(), type));
}

void AvReach::setPointHandMotion(const std::string& side, AvMotion* motion) {
  setHandMotion(&AvmCharacter::getPointHandMotions, side, motion);
}
void AvReach::setGrabHandMotion(const std::string& side, AvMotion* motion) {
  setHandMotion(&AvmCharacter::getGrabHandMotions, side, motion);
}
void AvReach::setReleaseHandMotion(const std::string& side, AvMotion* motion) {
  setHandMotion(&AvmCharacter::getReleaseHandMotions, side, motion);
}
void AvReach::setReachHandMotion(const std::string& side, AvMotion* motion) {
  setHandMotion(&AvmCharacter::getReachHandMotions, side, motion);
}
AvMotion* AvReach::getPointHandMotion(const std::string& side) const {
  return getHandMotion(&AvmCharacter::getPointHandMotions, side);
}
AvMotion* AvReach::getGrabHandMotion(const std::string& side) const {
  return getHandMotion(&AvmCharacter::getGrabHandMotions, side);
}
AvMotion* AvReach::getReleaseHandMotion(const std::string& side) const {
  return getHandMotion(&AvmCharacter::getReleaseHandMotions, side);
}
AvMotion* AvReach::getReachHandMotion(const std::string& side) const {
  return getHandMotion(&AvmCharacter::getReachHandMotions, side);
}

// Engines must exist before the loop can train them, hence the set-up call first.
void AvReach::build(AvCharacter* /*character*/) {
  AvCharacter* own = getCharacter();
  if (!own) return;
  own->setupReachEngines();
  for (const auto& entry : own->getReachEngines())
    entry.second->updateMotionExamples(own->getReachMotionSet(), _interpolatorType);
}

bool AvReach::isPawnAttached(const std::string& pawnName) const {
  AvCharacter* character = getCharacter();
  if (!character) return false;
  // A held pawn is recorded with the arm that holds it.
  for (const auto& entry : character->getReachEngines()) {
    // The name counts only while a pawn is attached, so a name left in the context after a release
    // does not match.
    ReachContext* context = entry.second->getContext();
    if (context && context->effector.getAttachedPawn() &&
        context->effector.attachedPawnName == pawnName)
      return true;
  }
  return false;
}
