/*
 * Collects example motions for a character's hands and reaches, trains its reach engines on them
 * and plays them back. Adding looks a motion up by name in the scene's asset manager and puts it,
 * paired with a reach type, into one of the character's sets. Building passes the reach set to the
 * engines, and playing turns an indexed example into a BML command line that goes back through the
 * command manager.
 */
#include "commands/av_character_reach_commands.h"

#include <string>

#include "commands/av_command_manager.h"
#include "commands/gm_arg_buffer.h"
#include "commands/gm_arg_number.h"
#include "gm/kcom_log.h"
#include "gm/xml_escape.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "synthesis/me_ct_reach_engine.h"

namespace {

// The interpolator the command trains the engines with.
const char* const kTrainingInterpolator = "Inverse";

// Any word but the four names counts as the right arm, as does a missing one.
int readReachType(const std::string& word) {
  static const struct {
    const char* name;
    int type;
  } kTypes[] = {{"Right", MeCtReachEngine::Right},
                {"Left", MeCtReachEngine::Left},
                {"RightJump", MeCtReachEngine::RightJump},
                {"LeftJump", MeCtReachEngine::LeftJump}};
  // Case is ignored, so "leftjump" gives LeftJump, while "Lefty" matches no entry and ends as
  // Right.
  for (const auto& entry : kTypes)
    if (gmArgEqualsIgnoringCase(word, entry.name)) return entry.type;
  return MeCtReachEngine::Right;
}

// The motion and the reach type that follow in the arguments; false with a log line.
bool readMotionAndType(gmArgBuffer& args, SkMotion*& motion, int& type) {
  const std::string motionName = args.read_token();
  const std::string typeWord = args.read_token();
  AvAssetManager* assets = AvScene::getScene()->getAssetManager();
  // A missing asset manager is reported like an unknown motion. On success the motion is never
  // null; on failure the type is left untouched.
  motion = assets ? assets->getMotion(motionName) : nullptr;
  if (!motion) {
    LOG("AvmCharacter::parse_character_command ERR: motion '%s' not found", motionName.c_str());
    return false;
  }
  type = readReachType(typeWord);
  return true;
}

int playReachMotion(AvCharacter& character, gmArgBuffer& args, AvCommandManager* manager) {
  const std::string& name = character.getName();
  int index = 0;
  if (!gmReadArgInt(args, "char " + name + " reachmotion play", "index", index)) return -1;
  SkMotion* motion = character.getReachMotion(index);
  // An index that yields no motion plays nothing and is not an error.
  if (!motion) return 0;
  // The names go into a command word and an attribute value: quoted and escaped, or refused.
  std::string nameToken, posture;
  if (!gmArgAsToken(name, nameToken) || !xml_utils::xml_escape(motion->getName(), posture)) {
    LOG("char %s reachmotion play ERR: motion '%s' cannot be named in a BML request.",
        name.c_str(), motion->getName().c_str());
    return -1;
  }
  // Without a manager from the caller, the scene's own one runs the request.
  AvCommandManager* commands = manager ? manager : AvScene::getScene()->getCommandManager();
  if (commands) {
    // Unescaped, a quote in the motion's name would end the attribute early, and a space in the
    // character's name would split it into two words.
    const std::string line = "bml char " + nameToken + " <body posture=\"" + posture + "\"/>";
    // The request runs nested inside this command and counts toward the manager's nesting limit.
    // Its result is not passed on.
    commands->execute(line.c_str());
  }
  return 0;
}

}  // namespace

int characterHandMotion(AvCharacter& character, gmArgBuffer& args, AvCommandManager*, bool) {
  const std::string kind = args.read_token();
  // The kind only selects which set receives the motion; an unknown kind returns 1 before the
  // motion is looked up.
  AvmCharacter::HandMotionSet* motions = nullptr;
  if (kind == "grabhand")
    motions = &character.getGrabHandMotions();
  else if (kind == "reachhand")
    motions = &character.getReachHandMotions();
  else if (kind == "releasehand")
    motions = &character.getReleaseHandMotions();
  else
    return 1;
  SkMotion* motion = nullptr;
  int type = 0;
  if (!readMotionAndType(args, motion, type)) return -1;
  motions->insert({type, motion});
  return 0;
}

int characterReachMotion(AvCharacter& character, gmArgBuffer& args, AvCommandManager* manager,
                         bool) {
  const std::string& name = character.getName();
  const std::string form = args.read_token();
  if (form == "add") {
    SkMotion* motion = nullptr;
    int type = 0;
    if (!readMotionAndType(args, motion, type)) return -1;
    character.addReachMotion(type, motion);
    return 0;
  }
  if (form == "list") {
    for (const auto& entry : character.getReachMotionSet())
      LOG("%s", entry.second->getName().c_str());
    return 0;
  }
  if (form == "build") {
    // Without this check the loop below would do nothing and still report success.
    if (character.getReachEngines().empty()) {
      LOG("character %s, reach engine is not initialized.", name.c_str());
      return -1;
    }
    // Each engine gets the whole set, whatever type the motions were added under.
    for (const auto& entry : character.getReachEngines())
      entry.second->updateMotionExamples(character.getReachMotionSet(), kTrainingInterpolator);
    return 0;
  }
  if (form == "play") return playReachMotion(character, args, manager);
  // Reached for a missing form as well as an unknown one. The result is -1, not 1, because the
  // usage line has already answered the command.
  LOG("Use: char %s reachmotion add <motion> <reach type> | list | build | play <index>",
      name.c_str());
  return -1;
}
