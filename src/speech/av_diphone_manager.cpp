/*
 * Stores diphones per named set and writes them back out as script statements that rebuild them.
 * Creating and finding both lower-case the names and then go through getDiphones, which makes the
 * set on first use. The writer reads the same sets and emits calls to createDiphone and addKey, so
 * running its output repeats the steps that filled the manager.
 */
#include "speech/av_diphone_manager.h"

#include "gm/av_attribute_script.h"
#include "gm/kcom_log.h"
#include "scene/av_scene.h"
#include "speech/av_diphone.h"

namespace {

std::string lowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

}  // namespace

AvDiphoneManager::~AvDiphoneManager() {
  // Entries that callers put in through getDiphones are deleted here too; a null entry is
  // harmless.
  for (auto& set : _diphoneSets)
    for (AvDiphone* diphone : set.second) delete diphone;
}

AvDiphone* AvDiphoneManager::createDiphone(const std::string& fromPhoneme,
                                           const std::string& toPhoneme, const std::string& set) {
  const std::string from = lowerCase(fromPhoneme);
  const std::string to = lowerCase(toPhoneme);
  // Searching before creating keeps a pair unique within its set: "Ah" to "W" and "ah" to "w" give
  // the same diphone.
  if (AvDiphone* existing = getDiphone(from, to, set)) {
    LOG("Diphone set %s already contain diphone pair %s to %s, return existing one.", set.c_str(),
        from.c_str(), to.c_str());
    return existing;
  }
  auto* diphone = new AvDiphone(from, to);
  getDiphones(set).push_back(diphone);
  return diphone;
}

std::vector<AvDiphone*>& AvDiphoneManager::getDiphones(const std::string& set) {
  return _diphoneSets[set];
}

AvDiphone* AvDiphoneManager::getDiphone(const std::string& fromPhoneme,
                                        const std::string& toPhoneme, const std::string& set) {
  const std::string from = lowerCase(fromPhoneme);
  const std::string to = lowerCase(toPhoneme);
  // The null test is needed because the list is open to callers; with duplicate pairs, the
  // earliest entry wins.
  for (AvDiphone* diphone : getDiphones(set))
    if (diphone && diphone->getFromPhonemeName() == from && diphone->getToPhonemeName() == to)
      return diphone;
  return nullptr;
}

int AvDiphoneManager::getNumDiphones(const std::string& set) {
  return int(getDiphones(set).size());
}

std::vector<std::string> AvDiphoneManager::getDiphoneMapNames() const {
  std::vector<std::string> names;
  names.reserve(_diphoneSets.size());
  for (const auto& set : _diphoneSets) names.push_back(set.first);
  return names;
}

const std::vector<std::string>& AvDiphoneManager::getCommonPhonemes() const {
  // Built on the first call and shared by all managers. The spellings are mixed case, while stored
  // diphones carry lower-case names.
  static const std::vector<std::string> phonemes = {
      "_",  "Ah", "Aa", "Ao", "Eh", "Er", "Ih", "W", "Ow", "Aw", "Oy",
      "Ay", "H",  "R",  "L",  "Z",  "Sh", "Th", "F", "D",  "KG", "BMP"};
  return phonemes;
}

void AvDiphoneManager::installInScene(AvScene& scene) {
  scene.setDiphoneManager(new AvDiphoneManager);
}

void AvDiphoneManager::uninstallFromScene(AvScene& scene) { delete scene.getDiphoneManager(); }

void avWriteDiphoneSets(AvScene& scene, std::string& script) {
  AvDiphoneManager* manager = scene.getDiphoneManager();
  if (!manager) return;
  // A scene without diphones asks for no manager: its script then runs where scripts cannot
  // reach diphone sets.
  bool any = false;
  // These names come from the map itself, so asking for their counts adds no set.
  for (const std::string& set : manager->getDiphoneMapNames())
    any = any || manager->getNumDiphones(set) > 0;
  if (!any) return;
  script += "diphoneMapManager = scene.getDiphoneManager()\n";
  for (const std::string& set : manager->getDiphoneMapNames()) {
    for (AvDiphone* diphone : manager->getDiphones(set)) {
      if (!diphone) continue;
      // The script variable is rebound for each diphone, so the addKey lines must follow their own
      // createDiphone line.
      script += "diphone = diphoneMapManager.createDiphone(" +
                avScriptString(diphone->getFromPhonemeName()) + ", " +
                avScriptString(diphone->getToPhonemeName()) + ", " + avScriptString(set) + ")\n";
      for (const std::string& viseme : diphone->getVisemeNames()) {
        const std::vector<float>& keys = diphone->getKeys(viseme);
        const std::string call = "diphone.addKey(" + avScriptString(viseme) + ", ";
        // Keys 0, 0.2, 0.5, 1 give two calls; a trailing unpaired value is left out.
        for (size_t k = 0; k + 1 < keys.size(); k += 2)
          script += call + avScriptNumber(keys[k]) + ", " + avScriptNumber(keys[k + 1]) + ")\n";
        script += '\n';
      }
    }
  }
}
