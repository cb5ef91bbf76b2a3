/*
 * Keeps each viseme's flat curve in time order as keys arrive, so readers can take it pair by pair
 * without sorting.
 */
#include "speech/av_diphone.h"

AvDiphone::AvDiphone(const std::string& fromPhoneme, const std::string& toPhoneme)
    : _fromPhoneme(fromPhoneme), _toPhoneme(toPhoneme) {}

AvDiphone::~AvDiphone() { clean(); }

void AvDiphone::addKey(const std::string& viseme, float time, float weight) {
  std::vector<float>& keys = getKeys(viseme);
  // Steps over whole pairs: with keys at 0 and 0.5, another at 0.5 lands at index 4.
  size_t at = 0;
  while (at < keys.size() && !(keys[at] > time)) at += 2;
  // An odd-length list, possible through getKeys, can overshoot by one.
  if (at > keys.size()) at = keys.size();
  const float key[2] = {time, weight};
  keys.insert(keys.begin() + std::ptrdiff_t(at), key, key + 2);
}

std::vector<float>& AvDiphone::getKeys(const std::string& viseme) { return _visemeKeys[viseme]; }

std::vector<std::string> AvDiphone::getVisemeNames() const {
  std::vector<std::string> names;
  names.reserve(_visemeKeys.size());
  for (const auto& entry : _visemeKeys) names.push_back(entry.first);
  return names;
}

void AvDiphone::clean() { _visemeKeys.clear(); }
