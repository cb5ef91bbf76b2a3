#pragma once

#include <map>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/av_referable.h"

class AvDiphone;
class AvScene;

// The scene's named diphone sets, listed by name, each a list of diphones in creation order.
// The manager owns every diphone in its lists and deletes them when it is destroyed (at the
// scene's cleanup): pointers handed out stay valid until then. A list reached through
// getDiphones is the manager's own; a diphone put into it becomes the manager's.
//
// Phoneme names are compared in lower case (ASCII, whatever the locale): the manager stores
// them so, and a diphone built elsewhere with upper-case names is never found. Looking up a
// set that does not exist creates it empty.
class AVATERA_API AvDiphoneManager : public AvReferable {
 public:
  AvDiphoneManager() = default;
  AvDiphoneManager(const AvDiphoneManager&) = delete;
  AvDiphoneManager& operator=(const AvDiphoneManager&) = delete;
  ~AvDiphoneManager();

  // The set's diphone of that pair, made when there is none (the existing one is logged).
  AvDiphone* createDiphone(const std::string& fromPhoneme, const std::string& toPhoneme,
                           const std::string& set);
  std::vector<AvDiphone*>& getDiphones(const std::string& set);
  // Null when the set has no such pair.
  AvDiphone* getDiphone(const std::string& fromPhoneme, const std::string& toPhoneme,
                        const std::string& set);
  int getNumDiphones(const std::string& set);
  int getNumDiphoneMap() const { return int(_diphoneSets.size()); }
  std::vector<std::string> getDiphoneMapNames() const;
  // The 22 phonemes diphone sets are built over, silence ("_") first.
  const std::vector<std::string>& getCommonPhonemes() const;

  // The scene extension of the diphone slot.
  static void installInScene(AvScene& scene);
  static void uninstallFromScene(AvScene& scene);

 private:
  std::map<std::string, std::vector<AvDiphone*>> _diphoneSets;
};

// The lip-syncing statements of a saved scene: when there is any diphone, the line binding
// "diphoneMapManager", then for every set and diphone its createDiphone call and one addKey
// call per key, names as escaped literals.
AVATERA_API void avWriteDiphoneSets(AvScene& scene, std::string& script);
