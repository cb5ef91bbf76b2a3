#pragma once

#include <iosfwd>
#include <string>

#include "avatera_export.h"

class SkChannelArray;
class SkMotion;
class SkSkeleton;

// Reader of the ASF/AMC motion-capture pair: the ASF file describes the skeleton as bones
// (direction, length, axis frame, degrees of freedom) and their hierarchy; the AMC file lists
// each bone's degree-of-freedom values frame by frame.
class AVATERA_API ParserASFAMC {
 public:
  // Reads the ASF stream into the skeleton and, when the AMC stream is good, the AMC stream into
  // the motion. Lengths (offsets, root position, translations) are multiplied by scale; angles
  // never are. False, with a log line, when the ASF stream is not good, on an ASF syntax error
  // and on an AMC file that is malformed or cut short; what was read before stays.
  static bool parse(std::ifstream& amcFile, SkSkeleton& skeleton, SkMotion& motion,
                    std::ifstream& asfFile, float scale);

  // Posture index of one AMC value: "tx", "ty", "tz" (any case) the float of the bone's XPos,
  // YPos, ZPos channel; "rx", "ry", "rz" the first, second, third float of its Quat channel;
  // -1 for any other name or a channel the array lacks.
  static int getMotionChannelId(const std::string& boneName, const std::string& channelName,
                                SkChannelArray& channels);
};
