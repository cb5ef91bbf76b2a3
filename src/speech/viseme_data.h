#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"

// One viseme (or, in the lists the diphone pass reads, one phoneme) that a speech back-end hands
// to the speech behaviour, in one of four forms told apart by the flags:
// - plain: a weight at a moment (no flag);
// - trapezoid: a weight held for duration with ramps (isTrapezoidMode);
// - curve text: weight 1 following the keys in curveInfo, four numbers a key, the first being
//   the key's time (isCurveMode);
// - float curve: weight 1 following floatCurve, numKeys keys of floatsPerKey floats, each
//   (time, value, zeros...) in seconds from the start of the utterance (isFloatCurveMode).
// Times are seconds from the start of the utterance. A record belongs to whoever holds the list
// it is in, which deletes it through the virtual destructor.
class AVATERA_API VisemeData {
 public:
  // Plain form.
  VisemeData(const std::string& id, float weight, float time);
  // Float-curve form, empty until copyCurveData fills it.
  VisemeData(const std::string& id, float time);
  // Trapezoid form.
  VisemeData(const std::string& id, float weight, float time, float duration, float rampIn,
             float rampOut);
  // Curve-text form: duration is the time of the last key, read from the text; a text too short
  // for numKeys keys is logged and leaves duration 0.
  VisemeData(const std::string& id, int numKeys, const std::string& curveInfo);
  virtual ~VisemeData();

  // Replaces floatCurve by numKeys keys of source, floatsPerKey floats each, keeping the first
  // two floats (time, value) of every key and zeroing the rest. A stride below 2, a negative
  // count or a source shorter than the keys it should hold is logged, and only the complete
  // keys are taken (none for a bad stride or count); false then.
  bool copyCurveData(const std::vector<float>& source, int numKeys, int floatsPerKey);

  std::string id;
  float weight = 0.0f;
  float time = 0.0f;
  float duration = 0.0f;
  int numKeys = 0;
  std::string curveInfo;
  bool isCurveMode = false;
  bool isTrapezoidMode = false;
  bool isFloatCurveMode = false;
  float rampIn = 0.0f;
  float rampOut = 0.0f;
  std::vector<float> floatCurve;
  int floatsPerKey = 0;
};
