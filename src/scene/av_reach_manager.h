#pragma once

#include <map>
#include <memory>
#include <string>

#include "avatera_export.h"
#include "gm/av_referable.h"

class AvReach;
class AvScene;

// The scene's reach set-ups, one per character name. The manager owns them: a set-up replaced
// by a new createReach for its character, or removed, is freed.
class AVATERA_API AvReachManager : public AvReferable {
 public:
  AvReachManager();
  AvReachManager(const AvReachManager&) = delete;
  AvReachManager& operator=(const AvReachManager&) = delete;
  ~AvReachManager();

  // A fresh set-up for the scene's character of that name, replacing any earlier one; null,
  // with a log line, when the scene has no such character.
  AvReach* createReach(const std::string& characterName);
  AvReach* getReach(const std::string& characterName) const;
  int getNumReaches() const { return int(_reaches.size()); }
  // Frees the set-up; one the manager does not hold is left alone.
  void removeReach(AvReach* reach);

  // The scene script lines that recreate the character's set-up, appended to the script; false
  // when the character has none (the scene writer's reach block).
  static bool writeScript(AvScene& scene, const std::string& characterName, std::string& script);

 private:
  std::map<std::string, std::unique_ptr<AvReach>> _reaches;
};
