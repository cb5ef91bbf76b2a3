/*
 * Reads and changes settings that hold for the whole scene, and logs the names of what is in it.
 * The handlers look up the scene themselves and keep no state here: the policy is a scene
 * attribute and the scales belong to the asset manager. Both scale commands run through
 * globalScaleCommand, which is told by a member pointer which setter to call.
 * registerSceneSettingCommands binds the handlers to their words.
 */
#include "commands/av_scene_setting_commands.h"

#include <string>

#include "commands/av_command_manager.h"
#include "commands/gm_arg_buffer.h"
#include "commands/gm_arg_number.h"
#include "gm/kcom_log.h"
#include "scene/av_scene.h"
#include "skeleton/av_asset_manager.h"

namespace {

// "skscale" and "skmscale": exactly one strict number, handed to the asset manager's setter.
int globalScaleCommand(gmArgBuffer& args, const char* name,
                       void (AvAssetManager::*setter)(double)) {
  // Counted before the first read, because reading uses words up. No value fails without a
  // message; more than one logs the usage.
  const int count = args.calc_num_tokens();
  if (count == 0) return -1;
  if (count > 1) {
    LOG("Use: %s <value>", name);
    return -1;
  }
  const char* word = args.read_token();
  double value = 0.0;
  // The setter is reached only after this parse and the asset manager check, so a failed line
  // leaves the scale as it was.
  if (!gmParseArgDouble(word, value)) {
    LOG("%s ERR: '%s' is not a number. Use: %s <value>", name, word, name);
    return -1;
  }
  AvScene* scene = AvScene::getScene();
  AvAssetManager* assets = scene ? scene->getAssetManager() : nullptr;
  if (!assets) {
    LOG("%s ERR: no asset manager.", name);
    return -1;
  }
  (assets->*setter)(value);
  return 0;
}

}  // namespace

int syncPolicyCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  const std::string word = args.read_token();
  AvScene* scene = AvScene::getScene();
  if (!scene) return -1;
  // No word means a query, which also needs the scene because the policy is read from it.
  if (word.empty()) {
    if (scene->getBoolAttribute("delaySpeechIfNeeded")) {
      LOG("Behavior policy is 'delay'. Behaviors will be offset to a future time to make sure "
          "that all behaviors are executed in full.");
    } else {
      LOG("Behavior policy is 'nodelay'. Behaviors that are calculated to start in the past "
          "will be partially executed.");
    }
    return 0;
  }
  if (word == "delay" || word == "nodelay") {
    // Any other word was ruled out above, so false here can only mean "nodelay".
    scene->setBoolAttribute("delaySpeechIfNeeded", word == "delay");
    return 0;
  }
  LOG("Usage: syncpolicy <delay|nodelay>");
  return -1;
}

int skeletonScaleCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  return globalScaleCommand(args, "skscale", &AvAssetManager::setGlobalSkeletonScale);
}

int motionScaleCommand(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  return globalScaleCommand(args, "skmscale", &AvAssetManager::setGlobalMotionScale);
}

int charactersCommand(gmArgBuffer& /*args*/, AvCommandManager* /*manager*/) {
  AvScene* scene = AvScene::getScene();
  // Having no scene is an empty list here, not a failure as it is in syncPolicyCommand.
  if (!scene) return 0;
  for (const std::string& name : scene->getCharacterNames()) LOG("%s", name.c_str());
  return 0;
}

int pawnsCommand(gmArgBuffer& /*args*/, AvCommandManager* /*manager*/) {
  AvScene* scene = AvScene::getScene();
  if (!scene) return 0;
  for (const std::string& name : scene->getPawnNames()) {
    // The pawn names can include characters, so a name that also finds a character is left out.
    if (!scene->getCharacter(name)) LOG("%s", name.c_str());
  }
  return 0;
}

void registerSceneSettingCommands(AvCommandManager& manager) {
  manager.insert("syncpolicy", syncPolicyCommand);
  manager.insert("characters", charactersCommand);
  manager.insert("pawns", pawnsCommand);
  manager.insert("skscale", skeletonScaleCommand);
  manager.insert("skmscale", motionScaleCommand);
}
