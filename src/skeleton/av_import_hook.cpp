/*
 * Routes COLLADA and Ogre XML imports through three replaceable function pointers, so this layer
 * needs no link to the readers. Each pointer begins at a fallback that logs and returns false; an
 * install function swaps it, and the entry points forward their arguments to whatever is set at
 * that moment. The pointers are plain globals without a lock, so finish installing before other
 * threads import.
 */
#include "skeleton/av_import_hook.h"

#include "gm/kcom_log.h"

namespace {

bool colladaUnavailable(SkSkeleton&, SkMotion&, const std::string& path, float, bool, bool) {
  LOG("ERROR: COLLADA import is not available yet; cannot read '%s'.", path.c_str());
  return false;
}

bool ogreUnavailable(SkSkeleton&, std::vector<AvMotion*>&, const std::string& path, float, bool,
                     bool) {
  LOG("ERROR: Ogre XML import is not available yet; cannot read '%s'.", path.c_str());
  return false;
}

bool adjustUnavailable(SkMotion&, SkChannelArray&, SkSkeleton&) {
  LOG("ERROR: COLLADA import is not available yet; cannot adjust a motion to a skeleton.");
  return false;
}

// Function addresses are constant initialisers, so an install made by another file's static
// constructor is not overwritten later. Neither the start values nor the install functions leave
// null here, so the forwarding calls need no check.
AvColladaReader g_colladaReader = &colladaUnavailable;
AvOgreSkeletonReader g_ogreReader = &ogreUnavailable;
AvColladaMotionAdjuster g_colladaAdjuster = &adjustUnavailable;

}  // namespace

AvColladaReader avInstallColladaReader(AvColladaReader reader) {
  // Before the first install this is the fallback, which can be passed back later to restore that
  // state.
  AvColladaReader previous = g_colladaReader;
  g_colladaReader = reader ? reader : &colladaUnavailable;
  return previous;
}

AvOgreSkeletonReader avInstallOgreSkeletonReader(AvOgreSkeletonReader reader) {
  AvOgreSkeletonReader previous = g_ogreReader;
  g_ogreReader = reader ? reader : &ogreUnavailable;
  return previous;
}

AvColladaMotionAdjuster avInstallColladaMotionAdjuster(AvColladaMotionAdjuster adjuster) {
  AvColladaMotionAdjuster previous = g_colladaAdjuster;
  g_colladaAdjuster = adjuster ? adjuster : &adjustUnavailable;
  return previous;
}

bool avReadCollada(SkSkeleton& skeleton, SkMotion& motion, const std::string& path, float scale,
                   bool readSkeleton, bool readMotion) {
  return g_colladaReader(skeleton, motion, path, scale, readSkeleton, readMotion);
}

bool avReadOgreSkeleton(SkSkeleton& skeleton, std::vector<AvMotion*>& motions,
                        const std::string& path, float scale, bool readSkeleton,
                        bool readMotions) {
  return g_ogreReader(skeleton, motions, path, scale, readSkeleton, readMotions);
}

bool avAdjustMotionToSkeleton(SkMotion& motion, SkChannelArray& channels, SkSkeleton& skeleton) {
  return g_colladaAdjuster(motion, channels, skeleton);
}
