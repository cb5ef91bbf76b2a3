/*
 * Bridges differing signatures: one wrapper swaps skeleton and motion into the order the COLLADA
 * parser takes, the other answers true whenever the fitting returns, since its hook takes a bool
 * function. The Ogre parser fits its hook unwrapped.
 */
#include "assets/av_assets_layer.h"

#include "assets/parser_ogre_skeleton.h"
#include "assets/parser_open_collada.h"
#include "skeleton/av_import_hook.h"

namespace {

bool readCollada(SkSkeleton& skeleton, SkMotion& motion, const std::string& path, float scale,
                 bool readSkeleton, bool readMotion) {
  return ParserOpenCOLLADA::parse(motion, skeleton, path, scale, readSkeleton, readMotion);
}

bool adjustMotion(SkMotion& motion, SkChannelArray& channels, SkSkeleton& skeleton) {
  ParserOpenCOLLADA::adjustMotionToSkeleton(motion, channels, skeleton);
  return true;
}

}  // namespace

void avInstallAssetsLayer() {
  avInstallColladaReader(&readCollada);
  avInstallOgreSkeletonReader(&ParserOgreSkeleton::parse);
  avInstallColladaMotionAdjuster(&adjustMotion);
}
