/*
 * Fills viseme records in their several forms, where the constructor chosen sets the flag that
 * tells readers which fields count. Curve text is only scanned for its last key's time, while
 * float curves arrive in a second step through copyCurveData.
 */
#include "speech/viseme_data.h"

#include <cstdint>

#include "gm/gm_number_text.h"
#include "gm/kcom_log.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

VisemeData::VisemeData(const std::string& id, float weight, float time)
    : id(id), weight(weight), time(time) {}

VisemeData::VisemeData(const std::string& id, float time)
    : id(id), weight(1.0f), time(time), isFloatCurveMode(true) {}

VisemeData::VisemeData(const std::string& id, float weight, float time, float duration,
                       float rampIn, float rampOut)
    : id(id),
      weight(weight),
      time(time),
      duration(duration),
      isTrapezoidMode(true),
      rampIn(rampIn),
      rampOut(rampOut) {}

// Counts the words between blanks without converting them, except the one that starts the last
// key. With 3 keys that is word 8, so "0 0 0 0 0.5 1 0 0 1.2 0 0 0" gives a duration of 1.2.
VisemeData::VisemeData(const std::string& id, int numKeys, const std::string& curveInfo)
    : id(id), weight(1.0f), numKeys(numKeys), curveInfo(curveInfo), isCurveMode(true) {
  if (numKeys <= 0) return;
  // The last key's time is its first number, the token at 4 x (numKeys - 1); 64 bits, since a
  // key count from a file may be anything.
  const int64_t lastKeyToken = 4 * (int64_t(numKeys) - 1);
  int64_t tokens = 0;
  const char* lastKeyTime = nullptr;
  const char* c = curveInfo.c_str();
  while (*c) {
    while (isBlank(*c)) ++c;
    if (!*c) break;
    if (tokens == lastKeyToken) lastKeyTime = c;
    ++tokens;
    while (*c && !isBlank(*c)) ++c;
  }
  if (tokens == 0) return;
  if (lastKeyTime) {
    duration = float(gm_atof(lastKeyTime));
  } else {
    LOG("Curve %s is not properly created - insufficient number of keys (%d) - expected %d.",
        id.c_str(), int(tokens / 4), numKeys);
  }
}

VisemeData::~VisemeData() = default;

// The old curve is cleared first, so source must not be this record's own floatCurve.
bool VisemeData::copyCurveData(const std::vector<float>& source, int keyCount, int stride) {
  floatCurve.clear();
  // Tested before the division below, which a stride of 0 would break.
  if (stride < 2 || keyCount < 0) {
    LOG("ERROR: Curve %s: %d keys of %d floats cannot be copied.", id.c_str(), keyCount, stride);
    numKeys = 0;
    floatsPerKey = stride < 2 ? 0 : stride;
    return false;
  }
  bool complete = true;
  const size_t available = source.size() / size_t(stride);
  // Ten floats at a stride of 4 hold 2 complete keys; asked for 3, the record takes 2 and the call
  // returns false.
  if (size_t(keyCount) > available) {
    LOG("ERROR: Curve %s holds %d complete keys of %d floats, not %d; the rest is left out.",
        id.c_str(), int(available), stride, keyCount);
    keyCount = int(available);
    complete = false;
  }
  numKeys = keyCount;
  floatsPerKey = stride;
  floatCurve.reserve(size_t(keyCount) * size_t(stride));
  for (int k = 0; k < keyCount; ++k) {
    const size_t first = size_t(k) * size_t(stride);
    floatCurve.push_back(source[first]);
    floatCurve.push_back(source[first + 1]);
    floatCurve.insert(floatCurve.end(), size_t(stride - 2), 0.0f);
  }
  return complete;
}
