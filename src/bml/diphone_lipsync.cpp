#include "bml/diphone_lipsync.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "gm/double_attribute.h"
#include "gm/kcom_log.h"
#include "gm/string_attribute.h"
#include "scene/av_scene.h"
#include "scene/avm_character.h"
#include "speech/av_diphone.h"
#include "speech/av_diphone_manager.h"
#include "speech/viseme_data.h"

namespace {

// A flat (time, value) array seen as keys; a trailing lone float is no key.
struct Keys {
  const float* data;
  size_t count;
  float time(size_t k) const { return data[2 * k]; }
  float value(size_t k) const { return data[2 * k + 1]; }
};

Keys keysOf(const std::vector<float>& flat) { return {flat.data(), flat.size() / 2}; }

// Non-decreasing times and no NaN among them: what the binary searches below need.
bool isSortedByTime(Keys keys) {
  if (keys.count == 0) return true;
  if (keys.time(0) != keys.time(0)) return false;
  for (size_t k = 1; k < keys.count; ++k)
    if (!(keys.time(k) >= keys.time(k - 1))) return false;
  return true;
}

// The curve's value at t on its segment ending at key j. A segment of no length (two keys at
// one time) has no slope and is never used: the keys around it give the value.
bool segmentValue(Keys curve, size_t j, float t, float& value) {
  const double start = curve.time(j - 1);
  const double length = double(curve.time(j)) - start;
  if (!(length > 0.0)) return false;
  const double v0 = curve.value(j - 1);
  value = float(v0 + (double(curve.value(j)) - v0) * (double(t) - start) / length);
  return true;
}

bool insideSegment(Keys curve, size_t j, float t) {
  return curve.time(j - 1) <= t && t <= curve.time(j);
}

// The larger of the key's own value and the other curve's; a NaN on either side keeps the
// key's own.
float raised(float own, float other) { return other > own ? other : own; }

size_t firstKeyAtOrAfter(Keys keys, float t) {
  size_t lo = 0, hi = keys.count;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (keys.time(mid) < t)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// For a curve sorted by time: the end key of the first segment of some length that holds t,
// or 0 when none does.
size_t firstSegmentHolding(Keys curve, float t) {
  if (curve.count < 2) return 0;
  size_t j = firstKeyAtOrAfter(curve, t);
  if (j == curve.count) return 0;
  if (j > 0) return j;
  if (curve.time(0) != t) return 0;
  // t is the first key's time: the first key after the run of keys at t ends the segment.
  while (j < curve.count && !(curve.time(j) > t)) ++j;
  return j < curve.count ? j : 0;
}

void appendKey(std::vector<float>& out, float time, float value) {
  out.push_back(time);
  out.push_back(value);
}

// The merge as written: every key against every segment, b's keys inserted one by one.
void mergeInInputOrder(Keys a, Keys b, std::vector<float>& out) {
  out.clear();
  if (a.count == 0 || b.count == 0) return;
  std::vector<float> newB(b.count);
  for (size_t k = 0; k < b.count; ++k) {
    newB[k] = b.value(k);
    const float t = b.time(k);
    // From the last segment back, ending once b starts after the segment; the earliest segment
    // holding the key is visited last and gives its value.
    for (size_t j = a.count - 1; j >= 1; --j) {
      if (b.time(0) > a.time(j)) break;
      float value;
      if (insideSegment(a, j, t) && segmentValue(a, j, t, value)) newB[k] = raised(b.value(k), value);
    }
  }
  out.reserve(2 * (a.count + b.count));
  for (size_t k = 0; k < a.count; ++k) {
    const float t = a.time(k);
    float ownValue = a.value(k);
    for (size_t j = 1; j < b.count; ++j) {
      float value;
      if (insideSegment(b, j, t) && segmentValue(b, j, t, value)) {
        ownValue = raised(a.value(k), value);
        break;
      }
    }
    appendKey(out, t, ownValue);
  }
  for (size_t k = 0; k < b.count; ++k) {
    size_t at = 0;
    while (at < out.size() && !(out[at] >= b.time(k))) at += 2;
    const float key[2] = {b.time(k), newB[k]};
    out.insert(out.begin() + std::ptrdiff_t(at), key, key + 2);
  }
}

// The same keys for two curves sorted by time, found by binary search, and the two key lists
// merged in one pass.
void mergeSorted(Keys a, Keys b, std::vector<float>& out) {
  out.clear();
  if (a.count == 0 || b.count == 0) return;
  out.reserve(2 * (a.count + b.count));
  const float bFirst = b.time(0);
  const float bLast = b.time(b.count - 1);
  // Keys of a before b starts are neither raised nor preceded by any key of b.
  size_t nextA = firstKeyAtOrAfter(a, bFirst);
  out.insert(out.end(), a.data, a.data + 2 * nextA);
  auto raisedA = [&](size_t k) {
    const float t = a.time(k);
    float value = a.value(k);
    if (t <= bLast) {
      const size_t j = firstSegmentHolding(b, t);
      float other;
      if (j && segmentValue(b, j, t, other)) value = raised(a.value(k), other);
    }
    return value;
  };
  size_t nextB = 0;
  while (nextB < b.count) {
    const float t = b.time(nextB);
    while (nextA < a.count && a.time(nextA) < t) {
      appendKey(out, a.time(nextA), raisedA(nextA));
      ++nextA;
    }
    // Each key of b goes before the first key at or after its time, which for a run of keys of
    // b at one time is the one inserted before it: the run lands in reverse order.
    size_t runEnd = nextB;
    while (runEnd < b.count && b.time(runEnd) == t) ++runEnd;
    for (size_t k = runEnd; k-- > nextB;) {
      float value = b.value(k);
      const size_t j = firstSegmentHolding(a, t);
      float other;
      if (j && segmentValue(a, j, b.time(k), other)) value = raised(b.value(k), other);
      appendKey(out, b.time(k), value);
    }
    nextB = runEnd;
  }
  for (; nextA < a.count; ++nextA) appendKey(out, a.time(nextA), raisedA(nextA));
}

void mergeInto(Keys a, bool aSorted, Keys b, bool bSorted, std::vector<float>& out) {
  if (aSorted && bSorted)
    mergeSorted(a, b, out);
  else
    mergeInInputOrder(a, b, out);
}

// The sorted part of a curve merged with a sorted curve in place: the keys of a before the
// segment where b starts stay where they are, untouched.
void mergeSortedInPlace(std::vector<float>& a, Keys b, std::vector<float>& scratch) {
  const Keys whole = keysOf(a);
  if (whole.count == 0 || b.count == 0) {
    a.clear();
    return;
  }
  const size_t firstRaised = firstKeyAtOrAfter(whole, b.time(0));
  // The key before keeps the segment that may hold b's first keys.
  const size_t kept = firstRaised > 0 ? firstRaised - 1 : 0;
  mergeSorted({whole.data + 2 * kept, whole.count - kept}, b, scratch);
  a.resize(2 * kept);
  a.insert(a.end(), scratch.begin(), scratch.end());
}

std::string lowerCase(const std::string& text) {
  std::string lower = text;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return lower;
}

// The distinct phoneme names of one utterance, numbered in order of first appearance, in an
// open-addressed table: a pass over a set looks up two names for each of its diphones.
class NameIndex {
 public:
  static constexpr size_t npos = size_t(-1);

  explicit NameIndex(size_t capacity) {
    size_t size = 16;
    while (size < 2 * capacity) size *= 2;
    _slots.assign(size, npos);
    _names.reserve(capacity);
  }

  size_t add(const std::string& name) {
    size_t slot = find(name);
    if (_slots[slot] == npos) {
      _slots[slot] = _names.size();
      _names.push_back(&name);
    }
    return _slots[slot];
  }
  size_t indexOf(const std::string& name) const { return _slots[find(name)]; }
  size_t size() const { return _names.size(); }

 private:
  size_t find(const std::string& name) const {
    // FNV-1a: phoneme names are a few letters.
    uint32_t hash = 2166136261u;
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    const size_t mask = _slots.size() - 1;
    size_t slot = hash & mask;
    while (_slots[slot] != npos && *_names[_slots[slot]] != name) slot = (slot + 1) & mask;
    return slot;
  }

  std::vector<size_t> _slots;
  std::vector<const std::string*> _names;
};

// The diphones of one set between the phonemes of one utterance, by pair: the first diphone of
// a pair in creation order is the one the manager's lookup finds.
class PairTable {
 public:
  PairTable(const std::vector<AvDiphone*>& diphones, const NameIndex& names)
      : _count(names.size()), _table(_count * _count, nullptr) {
    for (AvDiphone* diphone : diphones) {
      if (!diphone) continue;
      const size_t from = names.indexOf(diphone->getFromPhonemeName());
      if (from == NameIndex::npos) continue;
      const size_t to = names.indexOf(diphone->getToPhonemeName());
      if (to == NameIndex::npos) continue;
      AvDiphone*& slot = _table[from * _count + to];
      if (!slot) slot = diphone;
    }
  }

  AvDiphone* at(size_t from, size_t to) const { return _table[from * _count + to]; }

 private:
  size_t _count;
  std::vector<AvDiphone*> _table;
};

std::string diphoneSetOf(const AvmCharacter* character) {
  if (!character) return std::string();
  const auto* set = dynamic_cast<const StringAttribute*>(character->getAttribute("diphoneSetName"));
  return set ? set->getValue() : std::string();
}

float smoothWindowOf(const AvmCharacter* character) {
  if (!character) return 0.0f;
  if (const auto* window =
          dynamic_cast<const DoubleAttribute*>(character->getAttribute("diphoneSmoothWindow")))
    return float(window->getValue());
  return character->getDiphoneSmoothWindow();
}

struct VisemeCurve {
  VisemeData* record;
  bool sorted;
};

}  // namespace

namespace diphone_lipsync_detail {

std::vector<float> mergeCurvesInInputOrder(const std::vector<float>& a,
                                           const std::vector<float>& b) {
  std::vector<float> out;
  mergeInInputOrder(keysOf(a), keysOf(b), out);
  return out;
}

}  // namespace diphone_lipsync_detail

std::vector<float> mergeDiphoneCurves(const std::vector<float>& a, const std::vector<float>& b) {
  std::vector<float> out;
  const Keys ka = keysOf(a), kb = keysOf(b);
  mergeInto(ka, isSortedByTime(ka), kb, isSortedByTime(kb), out);
  return out;
}

void smoothDiphoneCurve(std::vector<float>& keys, const std::vector<float>& phonemeTimes,
                        float window) {
  const size_t count = keys.size() / 2;
  keys.resize(2 * count);
  if (phonemeTimes.size() < 3 || count == 0) return;
  const Keys curve = keysOf(keys);
  const bool sorted = isSortedByTime(curve);
  auto firstAtLeast = [&](float t) -> size_t {
    size_t k = 0;
    if (sorted)
      k = firstKeyAtOrAfter(curve, t);
    else
      while (k < count && !(curve.time(k) >= t)) ++k;
    return k < count ? k : 0;
  };
  auto isPeak = [&](size_t k) {
    return curve.value(k) - curve.value(k - 1) > 0 && curve.value(k) - curve.value(k + 1) > 0;
  };
  std::vector<char> removed(count, 0);
  const float half = window * 0.5f;
  for (size_t i = 1; i + 1 < phonemeTimes.size(); ++i) {
    const float centre = phonemeTimes[i];
    const size_t lo = firstAtLeast(centre - half);
    const size_t hi = firstAtLeast(centre + half);
    size_t previousPeak = 0;
    bool havePeak = false;
    for (size_t k = lo + 1; k < hi; ++k) {
      if (!isPeak(k)) continue;
      if (havePeak)
        for (size_t between = previousPeak + 1; between < k; ++between) removed[between] = 1;
      previousPeak = k;
      havePeak = true;
    }
  }
  size_t kept = 0;
  for (size_t k = 0; k < count; ++k) {
    if (removed[k]) continue;
    keys[2 * kept] = keys[2 * k];
    keys[2 * kept + 1] = keys[2 * k + 1];
    ++kept;
  }
  keys.resize(2 * kept);
}

void processDiphones(std::vector<VisemeData*>* list, float scale, const AvmCharacter* character) {
  if (!list) return;
  std::vector<const VisemeData*> phonemes;
  phonemes.reserve(list->size());
  for (const VisemeData* record : *list)
    if (record) phonemes.push_back(record);

  std::vector<VisemeCurve> merged;
  if (phonemes.size() >= 2) {
    AvDiphoneManager* manager = AvScene::getScene()->getDiphoneManager();
    if (!manager) LOG("ERROR: No diphone sets in this scene: the utterance gets no lip-sync curves.");
    // Pairs are looked up by the phonemes' names in lower case, as the manager does.
    std::vector<std::string> lowered;
    lowered.reserve(phonemes.size());
    for (const VisemeData* record : phonemes) lowered.push_back(lowerCase(record->id));
    NameIndex names(lowered.size());
    std::vector<size_t> nameOf;
    nameOf.reserve(lowered.size());
    for (const std::string& name : lowered) nameOf.push_back(names.add(name));
    static const std::vector<AvDiphone*> kNoDiphones;
    const PairTable pairs(manager ? manager->getDiphones(diphoneSetOf(character)) : kNoDiphones,
                          names);

    const double start = phonemes[0]->time;
    std::vector<float> mapped;
    std::vector<float> scratch;
    for (size_t i = 1; i < phonemes.size(); ++i) {
      const VisemeData& prev = *phonemes[i - 1];
      const VisemeData& cur = *phonemes[i];
      AvDiphone* diphone = pairs.at(nameOf[i - 1], nameOf[i]);
      if (!diphone) continue;
      // Doubles: no finite span or time overflows on the way to the key times.
      const double span = i + 1 < phonemes.size() ? double(phonemes[i + 1]->time) - prev.time
                                                  : 2.0 * (double(cur.time) - prev.time);
      const double offset = double(prev.time) - start;
      for (const auto& entry : diphone->visemeKeys()) {
        const std::string& viseme = entry.first;
        const std::vector<float>& keys = entry.second;
        const size_t count = keys.size() / 2;
        if (count == 0) continue;
        mapped.resize(2 * count);
        for (size_t k = 0; k < count; ++k) {
          mapped[2 * k] = float(keys[2 * k] * span + offset);
          const float weight = float(double(keys[2 * k + 1]) * scale);
          mapped[2 * k + 1] = weight > 1.0f ? 1.0f : weight;
        }
        const Keys curve = keysOf(mapped);
        const bool sorted = isSortedByTime(curve);
        auto same = [&](const VisemeCurve& c) { return c.record->id == viseme; };
        auto found = std::find_if(merged.begin(), merged.end(), same);
        if (found == merged.end()) {
          auto* record = new VisemeData(viseme, 0.0f);
          record->copyCurveData(mapped, int(count), 2);
          merged.push_back({record, sorted});
          continue;
        }
        VisemeData& record = *found->record;
        if (found->sorted && sorted) {
          mergeSortedInPlace(record.floatCurve, curve, scratch);
        } else {
          mergeInInputOrder(keysOf(record.floatCurve), curve, scratch);
          record.floatCurve.swap(scratch);
          found->sorted = false;
        }
        record.numKeys = int(record.floatCurve.size() / 2);
      }
    }
  }

  const float window = smoothWindowOf(character);
  std::vector<float> times;
  if (window > 0.0f) {
    times.reserve(phonemes.size());
    for (const VisemeData* record : phonemes) times.push_back(record->time);
  }
  for (VisemeData* record : *list) delete record;
  list->clear();
  for (VisemeCurve& curve : merged) {
    VisemeData* record = curve.record;
    if (window > 0.0f) {
      smoothDiphoneCurve(record->floatCurve, times, window);
      record->numKeys = int(record->floatCurve.size() / 2);
    }
    list->push_back(record);
  }
}
