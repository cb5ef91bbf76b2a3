#pragma once

#include <vector>

#include "avatera_export.h"

class AvmCharacter;
class VisemeData;

// Diphone lip-sync: a timed phoneme list from a speech back-end becomes one weight curve per
// viseme. Curves are flat (time, value, time, value...) float arrays.

// Replaces the records of list (phonemes: id and time) by float-curve records, one per viseme,
// with key times in seconds from the first phoneme: each neighbouring pair contributes the
// curves of its diphone in the character's "diphoneSetName" set, stretched over the pair's span
// (to the next phoneme, or twice the pair's own gap for the last) and their weights scaled by
// scale and capped at 1; a viseme's curves are merged, then smoothed with the character's
// "diphoneSmoothWindow" when it is positive. Pairs the set lacks add nothing, so a list with
// none ends up empty. The records are the list's, as before. A null list does nothing; a null
// character reads as one without a set and without smoothing.
AVATERA_API void processDiphones(std::vector<VisemeData*>* list, float scale,
                                 const AvmCharacter* character);

// Both curves' keys in one curve, each key raised to the other curve's value at its time where
// that is higher (a key outside the other's span keeps its value); at equal times b's key comes
// first. Empty when either is.
AVATERA_API std::vector<float> mergeDiphoneCurves(const std::vector<float>& a,
                                                  const std::vector<float>& b);

// Removes the dips between close peaks: around every inner phoneme time, within half the window
// either side, the keys between two consecutive local maxima go.
AVATERA_API void smoothDiphoneCurve(std::vector<float>& keys, const std::vector<float>& phonemeTimes,
                                    float window);

namespace diphone_lipsync_detail {
// mergeDiphoneCurves without the shortcuts it takes for curves sorted by time, which must give
// the same keys: kept callable so that the fuzz target can hold the two against each other.
AVATERA_API std::vector<float> mergeCurvesInInputOrder(const std::vector<float>& a,
                                                       const std::vector<float>& b);
}  // namespace diphone_lipsync_detail
