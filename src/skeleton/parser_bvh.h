#pragma once

#include <iosfwd>
#include <string>

#include "avatera_export.h"

class GmInput;
class SkMotion;
class SkSkeleton;

// Reader of BVH (Biovision Hierarchy) files: a joint hierarchy with offsets and channel lists,
// then one line of numbers per frame, in the file's length units and in degrees.
class AVATERA_API ParserBVH {
 public:
  // Reads the whole file into an empty skeleton (named name) and an empty motion for it. Each
  // joint's rotation channels become one Quat channel; only the root keeps position values,
  // stored relative to its offset. Offsets and root positions are multiplied by scale. Frames
  // whose index lies outside firstFrame..lastFrame are skipped. False, with a log line, on a
  // structural error, a bad number or a file cut short; what was read before stays.
  static bool parse(SkSkeleton& skeleton, SkMotion& motion, std::string name,
                    std::ifstream& file, float scale, int firstFrame = -1,
                    int lastFrame = 2000000);

  // Reads the rest of a BVH text whose HIERARCHY word has been read already into the motion
  // only: every file channel stays a one-float channel (Euler angles in radians, positions
  // unscaled). False, with a log line, on malformed or truncated text.
  static bool parseMotion(GmInput& in, SkMotion& motion);
};
