#pragma once

#include <map>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/av_referable.h"

// How the face moves across the step from one phoneme to the next: per viseme, a weight curve
// over normalised time (0 at the first phoneme, 1 at the end of the pair's span), kept as a
// flat (time, weight, time, weight...) list sorted by time. Visemes are listed by name.
class AVATERA_API AvDiphone : public AvReferable {
 public:
  AvDiphone() = default;
  // The names are kept as given; the manager gives them lower-cased.
  AvDiphone(const std::string& fromPhoneme, const std::string& toPhoneme);
  ~AvDiphone();

  // Inserted before the first key that is later, so a key at an existing time goes after it.
  void addKey(const std::string& viseme, float time, float weight);
  // The viseme's list, made empty for a viseme not there yet.
  std::vector<float>& getKeys(const std::string& viseme);
  std::vector<std::string> getVisemeNames() const;
  // Every viseme's keys, by name, without making any.
  const std::map<std::string, std::vector<float>>& visemeKeys() const { return _visemeKeys; }
  int getNumVisemes() const { return int(_visemeKeys.size()); }
  const std::string& getFromPhonemeName() const { return _fromPhoneme; }
  const std::string& getToPhonemeName() const { return _toPhoneme; }
  // Removes every viseme and its keys.
  void clean();

 private:
  std::string _fromPhoneme;
  std::string _toPhoneme;
  std::map<std::string, std::vector<float>> _visemeKeys;
};
