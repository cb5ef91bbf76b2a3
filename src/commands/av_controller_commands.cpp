#include "commands/av_controller_commands.h"

#include <algorithm>
#include <string>
#include <vector>

#include "commands/av_command_manager.h"
#include "commands/gm_arg_buffer.h"
#include "commands/gm_arg_number.h"
#include "controllers/me_controller.h"
#include "controllers/me_controller_tree_root.h"
#include "gm/kcom_log.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "scene/av_service.h"
#include "scene/av_skeleton_streamer.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_skeleton.h"

namespace {

enum class CtrlValue { Toggle, On, Off, List };

// The streaming client and its service, both of the networking layer; false, with a log line
// naming the command, when that layer is absent.
bool streaming(const char* command, AvSkeletonStreamer*& streamer, AvService*& service) {
  AvScene* scene = AvScene::getScene();
  streamer = scene->getSkeletonStreamer();
  service = scene->getSlotService(AvSceneSlot::RigcastManager);
  if (streamer && service) return true;
  LOG("%s ERR: no skeleton-streaming service.", command);
  return false;
}

void reconnect(AvSkeletonStreamer& streamer, AvService& service) {
  streamer.close();
  // The service connects again to its host; a failure it reports itself, clearing "enable".
  service.setEnable(true);
  streamer.updateAllActors();
}

}  // namespace

int ctrl_func(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  const std::string name = args.read_token();
  const std::string mode = args.read_token();
  if (mode != "passthrough" && mode != "enable") return -1;
  const std::string valueWord = args.read_token();
  CtrlValue value;
  if (valueWord.empty()) {
    value = CtrlValue::Toggle;
  } else if (valueWord == "true") {
    value = CtrlValue::On;
  } else if (valueWord == "false") {
    value = CtrlValue::Off;
  } else if (valueWord == "status") {
    value = CtrlValue::List;
  } else {
    LOG("Use syntax: ctrl %s enable <true|false|status>, or ctrl %s enable ", name.c_str(),
        name.c_str());
    return -1;
  }
  // Passing through is being disabled.
  if (mode == "passthrough" && (value == CtrlValue::On || value == CtrlValue::Off))
    value = value == CtrlValue::On ? CtrlValue::Off : CtrlValue::On;

  AvScene* scene = AvScene::getScene();
  int count = 0;
  for (const std::string& characterName : scene->getCharacterNames()) {
    AvCharacter* character = scene->getCharacter(characterName);
    MeControllerTreeRoot* root = character ? character->ct_tree_root() : nullptr;
    if (!root) continue;
    for (unsigned i = 0; i < root->countControllers(); ++i) {
      MeController* controller = root->controllerAt(i);
      if (!controller) continue;
      if (value == CtrlValue::List) {
        LOG("[%s] %s = %s", characterName.c_str(), controller->getName().c_str(),
            controller->enabled() ? " true " : " false");
        ++count;
        continue;
      }
      if (name != "*" && name != controller->getName()) continue;
      // Through the "enable" attribute, which the controller mirrors into its flag.
      controller->setBoolAttribute("enable", value == CtrlValue::Toggle ? !controller->enabled()
                                                                       : value == CtrlValue::On);
      ++count;
    }
  }
  return count > 0 ? 0 : -1;
}

int init_character(const std::string& name, const std::string& skeletonFile,
                   const std::string& classType) {
  if (name == "*") {
    LOG("init_character ERR: Invalid AvmCharacter name '%s'\n", name.c_str());
    return -1;
  }
  AvScene* scene = AvScene::getScene();
  if (scene->getCharacter(name)) {
    LOG("init_character ERR: AvmCharacter '%s' EXISTS\n", name.c_str());
    return -1;
  }
  // BML clean-up, the mini brain and the reach states write the name back into commands.
  std::string token;
  if (!gmArgAsToken(name, token)) {
    LOG("init_character ERR: AvmCharacter name '%s' cannot be passed as one command word.",
        name.c_str());
    return -1;
  }
  AvAssetManager* assets = scene->getAssetManager();
  // The skeleton first: a character that cannot have one is not made at all.
  AvSkeleton* skeleton = assets ? assets->createSkeleton(skeletonFile) : nullptr;
  if (skeleton) skeleton->ref();
  if (!skeleton || !skeleton->root()) {
    LOG("init_character ERR: no skeleton '%s' for AvmCharacter '%s'.", skeletonFile.c_str(),
        name.c_str());
    if (skeleton) skeleton->unref();
    return -1;
  }
  AvCharacter* character = scene->createCharacter(name, classType);
  if (!character) {
    skeleton->unref();
    return -1;
  }
  // Most characters have no face definition of their own name: the lookup would log that as
  // a fault at every init.
  const std::vector<std::string> faces = scene->getFaceDefinitionNames();
  AvFaceDefinition* face = std::find(faces.begin(), faces.end(), name) != faces.end()
                               ? scene->getFaceDefinition(name)
                               : nullptr;
  const int result = character->initCharacter(skeleton, face, &scene->getGeneralParameters(),
                                              classType);
  skeleton->unref();
  // A half-built character would answer commands without its controllers.
  if (result != 0) scene->removeCharacter(name);
  return result;
}

int net_reset_func(gmArgBuffer& /*args*/, AvCommandManager* /*manager*/) {
  AvSkeletonStreamer* streamer = nullptr;
  AvService* service = nullptr;
  if (!streaming("net_reset", streamer, service)) return -1;
  reconnect(*streamer, *service);
  return 0;
}

int net_check_func(gmArgBuffer& /*args*/, AvCommandManager* /*manager*/) {
  AvSkeletonStreamer* streamer = nullptr;
  AvService* service = nullptr;
  if (!streaming("net_check", streamer, service)) return -1;
  if (!streamer->isOpen()) reconnect(*streamer, *service);
  return 0;
}

int net_func(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  const std::string keyword = args.read_token();
  // Both switch the whole service: bones and world offsets are not streamed apart.
  if (!gmArgEqualsIgnoringCase(keyword, "boneupdates") &&
      !gmArgEqualsIgnoringCase(keyword, "worldoffsetupdates"))
    return 1;
  const std::string valueWord = args.read_token();
  int value = 0;
  if (!gmParseArgInt(valueWord, value)) {
    LOG("net ERR: %s needs 0 or 1, not '%s'.", keyword.c_str(), valueWord.c_str());
    return -1;
  }
  AvSkeletonStreamer* streamer = nullptr;
  AvService* service = nullptr;
  if (!streaming("net", streamer, service)) return -1;
  service->setEnable(value != 0);
  return 0;
}

void registerControllerCommands(AvCommandManager& manager) {
  manager.insert("ctrl", ctrl_func);
  manager.insert("net_reset", net_reset_func);
  manager.insert("net_check", net_check_func);
  manager.insert("net", net_func);
}
