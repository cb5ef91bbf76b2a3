#pragma once

#include <map>
#include <string>
#include <utility>

#include "avatera_export.h"
#include "gm/av_referable.h"

class AvRetarget;
class AvSceneServices;

// The scene's retargets, one per ordered pair (source skeleton name, target skeleton name).
class AVATERA_API AvRetargetManager : public AvReferable {
 public:
  AvRetargetManager();
  AvRetargetManager(const AvRetargetManager&) = delete;
  AvRetargetManager& operator=(const AvRetargetManager&) = delete;
  // Deletes the retargets it holds.
  ~AvRetargetManager();

  // Null with a log line when the pair exists. The caller runs initRetarget.
  AvRetarget* createRetarget(const std::string& sourceName, const std::string& targetName);
  AvRetarget* getRetarget(const std::string& sourceName, const std::string& targetName) const;

  // Creates a manager and hands it to the services unless they hold one; returns the one they
  // hold. The scene calls it at start-up.
  static AvRetargetManager* install(AvSceneServices& services);
  // Deletes the services' manager and clears their slot; the scene calls it at
  // clean-up.
  static void uninstall(AvSceneServices& services);

 private:
  // Compares name pairs by reference as well, so that motion playback, which asks every frame,
  // looks a pair up without copying the names.
  struct NamePairLess {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return a.first < b.first || (!(b.first < a.first) && a.second < b.second);
    }
  };
  using NamePairRef = std::pair<const std::string&, const std::string&>;

  std::map<std::pair<std::string, std::string>, AvRetarget*, NamePairLess> _retargets;
};
