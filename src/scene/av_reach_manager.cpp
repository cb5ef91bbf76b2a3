/*
 * Keeps one reach set-up per character name and writes a set-up back out as script lines. The
 * pointers handed out are borrowed: they last until the entry is replaced or removed, or the
 * manager is destroyed. Writing reads through the same getters that scripts use.
 */
#include "scene/av_reach_manager.h"

#include "gm/av_attribute_script.h"
#include "gm/kcom_log.h"
#include "scene/av_character.h"
#include "scene/av_reach.h"
#include "scene/av_scene.h"
#include "skeleton/av_motion.h"

AvReachManager::AvReachManager() = default;

AvReachManager::~AvReachManager() = default;

AvReach* AvReachManager::createReach(const std::string& characterName) {
  AvCharacter* character = AvScene::getScene()->getCharacter(characterName);
  if (!character) {
    LOG("Character named %s does not exist.", characterName.c_str());
    return nullptr;
  }
  // Reached only once the character is known, so a failed call leaves an earlier set-up in place.
  // The assignment frees the old set-up, and pointers to it become invalid.
  std::unique_ptr<AvReach>& entry = _reaches[characterName];
  entry = std::make_unique<AvReach>(character);
  return entry.get();
}

AvReach* AvReachManager::getReach(const std::string& characterName) const {
  auto it = _reaches.find(characterName);
  return it == _reaches.end() ? nullptr : it->second.get();
}

// The map is keyed by name, so the pointer has to be searched for; returning straight after the
// erase avoids using the dead iterator.
void AvReachManager::removeReach(AvReach* reach) {
  for (auto it = _reaches.begin(); it != _reaches.end(); ++it) {
    if (it->second.get() != reach) continue;
    _reaches.erase(it);
    return;
  }
}

// The order of lines matters when the script is run: creation first, then interpolator type and
// motions, and build last, because it trains on what was added before it.
bool AvReachManager::writeScript(AvScene& scene, const std::string& characterName,
                                 std::string& script) {
  AvReachManager* manager = scene.getReachManager();
  AvReach* reach = manager ? manager->getReach(characterName) : nullptr;
  if (!reach) return false;
  auto line = [&script](const std::string& text) { script += text + "\n"; };
  auto motion = [](AvMotion* m) { return "scene.getMotion(" + avScriptString(m->getName()) + ")"; };
  line("reach = scene.getReachManager().createReach(" + avScriptString(characterName) + ")");
  line("reach.setInterpolatorType(" + avScriptString(reach->getInterpolatorType()) + ")");
  for (const char* side : {"left", "right"})
    for (const std::string& name : reach->getMotionNames(side))
      line(std::string("reach.addMotion(\"") + side + "\", scene.getMotion(" +
           avScriptString(name) + "))");
  // Pairs each script setter with the getter that supplies its motion; a null motion writes no
  // line.
  const struct {
    const char* setter;
    AvMotion* (AvReach::*getter)(const std::string&) const;
  } handMotions[] = {{"setPointHandMotion", &AvReach::getPointHandMotion},
                     {"setGrabHandMotion", &AvReach::getGrabHandMotion},
                     {"setReleaseHandMotion", &AvReach::getReleaseHandMotion},
                     {"setReachHandMotion", &AvReach::getReachHandMotion}};
  for (const auto& hand : handMotions)
    for (const char* side : {"left", "right"})
      if (AvMotion* m = (reach->*hand.getter)(side))
        line(std::string("reach.") + hand.setter + "(\"" + side + "\", " + motion(m) + ")");
  line("reach.build(scene.getCharacter(" + avScriptString(characterName) + "))");
  return true;
}
