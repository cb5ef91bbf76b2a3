#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "bml/behavior_request.h"

class AvCharacter;
class AvMotion;

namespace BML {

// What a block with speech tells the character's nonverbal-behaviour generator: five parallel
// lists, entry i of each describing one gesture or one group's head movement. Times are
// seconds from the report's time.
struct AVATERA_API SpeechGestureReport {
  std::vector<std::string> names;    // group texts
  std::vector<std::string> types;    // "gesture" or "head"
  std::vector<float> times;          // ready time (gesture) or earliest start (head), relative
  std::vector<std::string> targets;  // "<character>:l_wrist" or ":r_wrist"; empty for heads
  std::vector<std::string> values;   // the chosen wrist's average speed; empty for heads
};

// The entry of a grouped gesture played from motion, with the wrist that moves faster (the
// right one on equal speeds). Binds the motion to the character's skeleton first. False, with
// nothing appended or bound, when the character lacks either wrist joint or the group is empty.
AVATERA_API bool appendGestureEntry(AvCharacter& character, const std::string& group,
                                    float relativeReady, AvMotion& motion,
                                    SpeechGestureReport& report);

// One head entry per group (ascending group text) holding a head nod, at the group's earliest
// start relative to t0; behaviours without a group text take no part.
AVATERA_API void appendHeadEntries(const std::vector<BehaviorRequestPtr>& behaviors, float t0,
                                   SpeechGestureReport& report);

}  // namespace BML
