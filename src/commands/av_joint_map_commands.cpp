/*
 * Builds joint maps and applies them to skeletons and motions held by the scene's asset manager.
 * "setmap" fills a map one pair at a time, creating it when needed; the other commands only use
 * maps that already exist. "skeletonmap" and "motionmap" are one template, driven by a constant
 * record of member pointers and message words. "motionmapdir" finds the motions below a directory
 * and issues a "motionmap" command line for each, so it depends on that command being registered
 * with the manager it uses.
 */
#include "commands/av_joint_map_commands.h"

#include <string>
#include <vector>

#include "commands/av_command_manager.h"
#include "commands/gm_arg_buffer.h"
#include "gm/kcom_log.h"
#include "scene/av_scene.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_joint_map.h"
#include "skeleton/av_joint_map_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"

namespace {

AvJointMapManager* sceneJointMaps() {
  AvScene* scene = AvScene::getScene();
  return scene ? scene->getJointMapManager() : nullptr;
}

AvAssetManager* sceneAssets() {
  AvScene* scene = AvScene::getScene();
  return scene ? scene->getAssetManager() : nullptr;
}

// Null covers both a missing manager and an unknown name; the callers report the two alike.
AvJointMap* findJointMap(const std::string& name) {
  AvJointMapManager* maps = sceneJointMaps();
  return maps ? maps->getJointMap(name) : nullptr;
}

// What "skeletonmap" and "motionmap" apply a map to, and the words of their messages.
template <class Asset>
struct JointMapTarget {
  const char* usage;
  const char* assetNotFound;  // "Cannot find <this> <name>."
  const char* mapWord;        // "joint map" or "bone map"
  const char* assetWord;      // "skeleton" or "motion"
  // Member pointers choose the lookup and the map's operation for the asset type, so a further
  // kind of asset needs only another constant of this type.
  Asset* (AvAssetManager::*find)(const std::string& name);
  void (AvJointMap::*apply)(Asset* asset);
};

const JointMapTarget<AvSkeleton> kSkeletonTarget = {
    "Use: skeletonmap <skeleton> <mapname>", "skeleton named", "joint map", "skeleton",
    &AvAssetManager::getSkeleton, &AvJointMap::applySkeleton};
const JointMapTarget<AvMotion> kMotionTarget = {
    "Use: motionmap <motion> <mapname>", "motion name", "bone map", "motion",
    &AvAssetManager::getMotion, &AvJointMap::applyMotion};

// <asset> <map>: the map applied to the registered asset itself.
template <class Asset>
int applyJointMapCommand(gmArgBuffer& args, const JointMapTarget<Asset>& target) {
  // The asset is checked before the map word is read: an unknown asset gives -1 even when the map
  // is left out, while a known asset without a map logs the usage and gives 0.
  const std::string assetName = args.read_token();
  if (assetName == "help") {
    LOG("%s", target.usage);
    return 0;
  }
  AvAssetManager* assets = sceneAssets();
  Asset* asset = assets ? (assets->*target.find)(assetName) : nullptr;
  if (!asset) {
    LOG("Cannot find %s %s.", target.assetNotFound, assetName.c_str());
    return -1;
  }
  const std::string mapName = args.read_token();
  if (mapName.empty()) {
    LOG("%s", target.usage);
    return 0;
  }
  // Looked up only, never created, so a mistyped map name fails instead of applying an empty map.
  AvJointMap* map = findJointMap(mapName);
  if (!map) {
    LOG("Cannot find %s name '%s'.", target.mapWord, mapName.c_str());
    return -1;
  }
  (map->*target.apply)(asset);
  LOG("Applied %s %s to %s %s.", target.mapWord, mapName.c_str(), target.assetWord,
      assetName.c_str());
  return 0;
}

}  // namespace


int setMapCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  const std::string mapName = args.read_token();
  if (mapName == "help") {
    LOG("Use: setmap <mapname> <from> <to>");
    return 0;
  }
  const std::string from = args.read_token();
  const std::string to = args.read_token();
  // Tested before the map is fetched, so an incomplete command cannot leave an empty map behind.
  if (from.empty() || to.empty()) {
    LOG("Use: setmap <mapname> <from> <to>");
    return -1;
  }
  AvJointMapManager* maps = sceneJointMaps();
  if (!maps) {
    LOG("setmap ERR: the scene has no joint-map manager.");
    return -1;
  }
  AvJointMap* map = maps->getJointMap(mapName);
  if (!map) map = maps->createJointMap(mapName);
  if (!map) {
    LOG("setmap ERR: cannot create joint map '%s'.", mapName.c_str());
    return -1;
  }
  map->setMapping(from, to);
  LOG("Mapping %s -> %s on joint map %s", from.c_str(), to.c_str(), mapName.c_str());
  return 0;
}

int skeletonMapCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  return applyJointMapCommand<AvSkeleton>(args, kSkeletonTarget);
}

int motionMapCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  return applyJointMapCommand<AvMotion>(args, kMotionTarget);
}

int motionMapDirCommand(gmArgBuffer& args, AvCommandManager* manager) {
  const std::string directory = args.read_token();
  if (directory.empty() || directory == "help") {
    LOG("Use: motionmapdir <directory> <map>");
    return 0;
  }
  const std::string mapName = args.read_token();
  if (mapName.empty()) {
    LOG("Use: motionmapdir <directory> <map>");
    return 0;
  }
  // Checked once here, so an unknown map gives a single error rather than one for each motion
  // found.
  if (!findJointMap(mapName)) {
    LOG("Cannot find joint map name '%s'.", mapName.c_str());
    return -1;
  }
  std::string mapToken;
  // The names travel inside a command line that is split into words again, so each must first be
  // put in a form that reads back as one word.
  if (!gmArgAsToken(mapName, mapToken)) {
    LOG("motionmapdir ERR: joint map name '%s' cannot be passed as one command word.",
        mapName.c_str());
    return -1;
  }
  AvScene* scene = AvScene::getScene();
  // The manager that runs this command is preferred, so the nested commands go to the same one;
  // the scene's manager serves calls made without any.
  AvCommandManager* commands = manager ? manager : (scene ? scene->getCommandManager() : nullptr);
  if (!commands) {
    LOG("motionmapdir ERR: no command manager.");
    return -1;
  }
  // All names are collected before the first command runs, so the loop does not depend on what
  // those commands change.
  std::vector<std::string> motions;
  if (!avFindMotionsBelowDirectory(directory, motions)) return -1;
  // Through "motionmap", so that its messages report each motion (and a host may replace it).
  for (const std::string& name : motions) {
    std::string motionToken;
    if (!gmArgAsToken(name, motionToken)) {
      LOG("motionmapdir ERR: motion name '%s' cannot be passed as one command word; joint map "
          "%s not applied to it.",
          name.c_str(), mapName.c_str());
      // Only this motion is left out; the others are still mapped.
      continue;
    }
    // For the motion walk and the map m this runs "motionmap walk m". Its result is not collected,
    // so the 0 below says only that the commands were issued.
    commands->execute(("motionmap " + motionToken + " " + mapToken).c_str());
  }
  return 0;
}

void registerJointMapCommands(AvCommandManager& manager) {
  manager.insert("setmap", setMapCommand);
  // This word must stay the same as the one motionMapDirCommand writes into its command lines.
  manager.insert("motionmap", motionMapCommand);
  manager.insert("motionmapdir", motionMapDirCommand);
  manager.insert("skeletonmap", skeletonMapCommand);
}
