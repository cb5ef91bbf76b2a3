/*
 * Resolves the target text of a behaviour to a joint or a pawn of the scene. parse_target accepts
 * exactly one word, derives an object and a joint name from it and searches that object's
 * skeleton; text that fits nothing is logged and gives null. parse_target_pawn shares the
 * splitting into words but uses just the first one and logs nothing.
 */
#include "bml/bml_target.h"

#include <string>
#include <vector>

#include "bml/bml_text.h"
#include "gm/kcom_log.h"
#include "scene/av_character.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "skeleton/av_skeleton.h"

namespace BML {

namespace {

// Null and blank text both give an empty list.
std::vector<std::string> targetTokens(const XMLCh* value) {
  std::vector<std::string> tokens;
  const std::string text = value ? toNarrow(value) : std::string();
  size_t at = 0;
  while (at < text.size()) {
    const size_t begin = text.find_first_not_of(" \t\r\n", at);
    // Reached when only blanks remain, as after the last word of "a b ".
    if (begin == std::string::npos) break;
    size_t end = text.find_first_of(" \t\r\n", begin);
    if (end == std::string::npos) end = text.size();
    tokens.push_back(text.substr(begin, end - begin));
    at = end;
  }
  return tokens;
}

SkJoint* findJoint(AvPawn* pawn, const std::string& joint) {
  AvSkeleton* skeleton = pawn ? pawn->getSkeleton() : nullptr;
  return skeleton ? skeleton->search_joint(joint) : nullptr;
}

}  // namespace

SkJoint* parse_target(const XMLCh* tagName, const XMLCh* value) {
  const std::vector<std::string> tokens = targetTokens(value);
  const std::string tag = tagName ? toNarrow(tagName) : std::string();
  // Three words are taken for a point in space and logged as not implemented; other counts, 0
  // included, are logged as wrong.
  if (tokens.size() != 1) {
    LOG("WARNING: BML::parse_target(): %s <%s target=\"x, y, z\" ... />.  Behavior ignored.",
        tokens.size() == 3 ? "Unimplented" : "Invalid token count in", tag.c_str());
    return nullptr;
  }
  AvScene* scene = AvScene::getScene();
  const std::string& token = tokens[0];
  std::string name = token, joint;
  AvPawn* pawn = nullptr;
  // The first colon separates object and joint: "ball:top" asks for joint top of ball. Without a
  // colon the kind of object chooses the joint, and characters are tested first.
  const size_t colon = token.find(':');
  if (colon == std::string::npos) {
    if (scene->getCharacter(name)) {
      joint = "eyeball_left";
    } else if (scene->getPawn(name)) {
      joint = "world_offset";
    } else {
      LOG("WARNING: BML::parse_target(): Gaze: Unknown target \"%s\". (TODO: Query DVX.) "
          "Behavior ignored.",
          name.c_str());
      return nullptr;
    }
    pawn = scene->getPawn(name);
  } else {
    name = token.substr(0, colon);
    joint = token.substr(colon + 1);
    pawn = scene->getPawn(name);
    // A pawn may have a colon in its own name.
    if (!pawn && (pawn = scene->getPawn(token))) joint = "world_offset";
    if (!pawn) {
      LOG("WARNING: BML::parse_target(): Gaze: Unknown object id \"%s\". (TODO: Query DVX.) "
          "Behavior ignored.",
          name.c_str());
      return nullptr;
    }
  }
  if (SkJoint* found = findJoint(pawn, joint)) return found;
  // A character always has its root to look at.
  if (scene->getCharacter(name)) return findJoint(pawn, "world_offset");
  LOG("WARNING: BML::parse_target(): Gaze: Target \"%s\" does not have joint \"%s\". Behavior "
      "ignored.",
      name.c_str(), joint.c_str());
  return nullptr;
}

AvPawn* parse_target_pawn(const XMLCh* value) {
  const std::vector<std::string> tokens = targetTokens(value);
  if (tokens.empty()) return nullptr;
  return AvScene::getScene()->getPawn(tokens[0]);
}

}  // namespace BML
