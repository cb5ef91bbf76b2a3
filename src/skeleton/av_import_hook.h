#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"

class AvMotion;
class SkChannelArray;
class SkMotion;
class SkSkeleton;

// Entry points of the COLLADA and Ogre XML readers. They live in a layer above this one, which
// installs them at start-up; until then a call logs that the format is not available and fails.
// Both readers log their own errors and return false on failure; positions are multiplied by
// scale.
using AvColladaReader = bool (*)(SkSkeleton& skeleton, SkMotion& motion, const std::string& path,
                                 float scale, bool readSkeleton, bool readMotion);
// Appends one new motion per animation; the caller owns them.
using AvOgreSkeletonReader = bool (*)(SkSkeleton& skeleton, std::vector<AvMotion*>& motions,
                                      const std::string& path, float scale, bool readSkeleton,
                                      bool readMotions);

// Rewrites a motion's frames for a skeleton of the COLLADA reader's conventions (positions
// less the joints' offsets, rotations less their pre-rotations), over the channels given.
using AvColladaMotionAdjuster = bool (*)(SkMotion& motion, SkChannelArray& channels,
                                         SkSkeleton& skeleton);

// Each returns the previous reader; null restores the unavailable one.
AVATERA_API AvColladaReader avInstallColladaReader(AvColladaReader reader);
AVATERA_API AvOgreSkeletonReader avInstallOgreSkeletonReader(AvOgreSkeletonReader reader);
AVATERA_API AvColladaMotionAdjuster avInstallColladaMotionAdjuster(AvColladaMotionAdjuster adjuster);

AVATERA_API bool avReadCollada(SkSkeleton& skeleton, SkMotion& motion, const std::string& path, float scale,
                   bool readSkeleton, bool readMotion);
AVATERA_API bool avReadOgreSkeleton(SkSkeleton& skeleton, std::vector<AvMotion*>& motions,
                        const std::string& path, float scale, bool readSkeleton,
                        bool readMotions);
AVATERA_API bool avAdjustMotionToSkeleton(SkMotion& motion, SkChannelArray& channels, SkSkeleton& skeleton);
