#include "bml/bml_target.h"

#include <string>
#include <vector>

#include "bml/bml_attribute_text.h"
#include "bml/bml_text.h"
#include "gm/kcom_log.h"
#include "scene/av_character.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"

namespace BML {

namespace {

SkJoint* worldOffsetOf(AvPawn* pawn) {
  AvSkeleton* skeleton = pawn->getSkeleton();
  return skeleton ? skeleton->search_joint("world_offset") : nullptr;
}

}  // namespace

SkJoint* parse_target(const XMLCh* tagName, const XMLCh* value) {
  const std::string text = value ? toNarrow(value) : std::string();
  const std::vector<std::string> tokens = splitBlanks(text);
  AvScene* scene = AvScene::getScene();
  if (tokens.size() == 1 && scene) {
    const std::string& token = tokens[0];
    std::string name = token;
    std::string jointName;
    AvPawn* pawn = nullptr;
    const size_t colon = token.find(':');
    if (colon == std::string::npos) {
      if (AvCharacter* character = scene->getCharacter(name)) {
        pawn = character;
        jointName = "eyeball_left";
      } else if ((pawn = scene->getPawn(name)) != nullptr) {
        jointName = "world_offset";
      } else {
        LOG("WARNING: BML::parse_target(): Gaze: Unknown target \"%s\". (TODO: Query DVX.) "
            "Behavior ignored.\n",
            name.c_str());
        return nullptr;
      }
    } else {
      name = token.substr(0, colon);
      jointName = token.substr(colon + 1);
      if ((pawn = scene->getPawn(name)) == nullptr) {
        if ((pawn = scene->getPawn(token)) != nullptr) {
          jointName = "world_offset";
        } else {
          LOG("WARNING: BML::parse_target(): Gaze: Unknown object id \"%s\". (TODO: Query "
              "DVX.) Behavior ignored.\n",
              name.c_str());
          return nullptr;
        }
      }
    }
    AvSkeleton* skeleton = pawn->getSkeleton();
    if (skeleton) {
      if (SkJoint* joint = skeleton->search_joint(jointName)) return joint;
    }
    if (scene->getCharacter(name)) return worldOffsetOf(pawn);
    LOG("WARNING: BML::parse_target(): Gaze: Target \"%s\" does not have joint \"%s\". Behavior "
        "ignored.",
        name.c_str(), jointName.c_str());
    return nullptr;
  }
  const std::string tag = tagName ? toNarrow(tagName) : std::string();
  const std::string tail = tag + " target=\"" + text + "\" ... />.  Behavior ignored.";
  if (tokens.size() == 3) {
    LOG("WARNING: BML::parse_target(): Unimplented <%s", tail.c_str());
  } else {
    LOG("WARNING: BML::parse_target(): Invalid token count in <%s", tail.c_str());
  }
  return nullptr;
}

AvPawn* parse_target_pawn(const XMLCh* value) {
  const std::vector<std::string> tokens = splitBlanks(value ? toNarrow(value) : std::string());
  AvScene* scene = AvScene::getScene();
  if (tokens.empty() || !scene) return nullptr;
  return scene->getPawn(tokens[0]);
}

}  // namespace BML
