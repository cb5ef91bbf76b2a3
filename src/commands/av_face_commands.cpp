/*
 * Fills and prints face definitions, the tables that tie action units, visemes and a neutral pose
 * to motions. Both entry points first settle which definition is meant, through
 * readDefinitionAndWord, and then pass the rest of the argument buffer to the handler for the next
 * word. The handlers read on from where the buffer stands, so the order of reads is the command
 * syntax. The setting side creates a missing definition and checks motion names against the asset
 * manager, while the printing side only looks definitions up and fails with -1 when there is none.
 */
#include "commands/av_face_commands.h"

#include <cstdio>
#include <string>

#include "commands/av_command_manager.h"
#include "commands/gm_arg_buffer.h"
#include "commands/gm_arg_number.h"
#include "controllers/action_unit.h"
#include "controllers/av_face_definition.h"
#include "gm/kcom_log.h"
#include "scene/av_scene.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"

namespace {

// The definition addressed when the command does not begin with "char <name>".
const char* const kDefaultDefinition = "_default_";
const char* const kSetAuSyntax = "set face au <unit-number> [left|right] <motion-name>";
const char* const kSetVisemeSyntax = "set face viseme <viseme symbol> <motion-name>";

// The first word, after "char <name>" when given, and the definition it addresses; false (with
// the log line) for "char" without a name.
bool readDefinitionAndWord(gmArgBuffer& args, std::string& definition, std::string& word) {
  // "char ann au 12 smile" gives the definition "ann" and the word "au", leaving "12 smile" in the
  // buffer; "au 12 smile" gives "_default_" and the same word. The word may come back empty, which
  // the callers answer with their syntax lines.
  definition = kDefaultDefinition;
  word = args.read_token();
  if (word != "char") return true;
  definition = args.read_token();
  if (definition.empty()) {
    LOG("Character name needed. Use: set face char <name> <au|viseme|neutral> <skmfile>");
    return false;
  }
  word = args.read_token();
  return true;
}

// Looks the definition up before creating it, so repeated "set face" commands add to the same
// definition.
AvFaceDefinition* definitionCreatingIt(const std::string& name) {
  AvScene* scene = AvScene::getScene();
  AvFaceDefinition* definition = scene->getFaceDefinition(name);
  return definition ? definition : scene->createFaceDefinition(name);
}

AvMotion* findMotion(const std::string& name) {
  AvAssetManager* assets = AvScene::getScene()->getAssetManager();
  return assets ? assets->getMotion(name) : nullptr;
}

// A motion word that names no motion fails the command rather than leaving the entry as it was
// behind a success.
bool knownMotionOrNone(const std::string& motion) {
  // No motion word at all passes too, and the setter then receives an empty name.
  if (motion.empty() || findMotion(motion)) return true;
  LOG("ERROR: Unknown motion \"%s\".", motion.c_str());
  return false;
}

// Unit numbers read as a stream does: "3abc" is unit 3.
bool readUnitNumber(const std::string& word, int& number) {
  // Numbers start at 1, so "0" and "-2" are refused even though they parse. On failure the error
  // is already logged and the caller only returns.
  if (gmParseArgLeadingInt(word, number) && number >= 1) return true;
  LOG("ERROR: Invalid action unit number \"%s\".", word.c_str());
  return false;
}

// Only all-lower and all-upper spellings count. "Left" is therefore taken for a motion name by
// set_face_au.
bool isSideWord(const std::string& word) {
  return word == "left" || word == "right" || word == "LEFT" || word == "RIGHT";
}

// The label carries its own trailing blank ("Left "), so an empty one leaves no gap in the line.
void logMotionLine(int number, const char* label, const SkMotion* motion) {
  if (motion)
    LOG("Action Unit #%d: %sSkMotion \"%s\".", number, label, motion->getName().c_str());
  else
    LOG("Action Unit #%d: %sSkMotion is NULL.", number, label);
}

}  // namespace

int set_face_au(const std::string& definitionName, gmArgBuffer& args) {
  const std::string numberWord = args.read_token();
  if (numberWord.empty()) {
    LOG("Syntax: %s", kSetAuSyntax);
    return 0;
  }
  int number = 0;
  if (!readUnitNumber(numberWord, number)) return -1;
  // Two words are read before it is known whether a side was given. "12 left smile" gives side
  // "left" and motion "smile"; "12 smile" first gives side "smile" and an empty motion, which the
  // branch below puts right.
  std::string side = args.read_token();
  std::string motion = args.read_token();
  if (!isSideWord(side)) {
    // No side: the word is the motion, and the one after it is not used.
    motion = side;
    side.clear();
  }
  // The definition is created before the motion is checked, so a command refused for an unknown
  // motion can still leave a new definition behind.
  AvFaceDefinition* definition = definitionCreatingIt(definitionName);
  if (!knownMotionOrNone(motion)) return -1;
  definition->setAU(number, side, motion);
  return 0;
}

int set_face_viseme(const std::string& definitionName, gmArgBuffer& args) {
  const std::string symbol = args.read_token();
  if (symbol.empty()) {
    LOG("Syntax: %s", kSetVisemeSyntax);
    return 0;
  }
  AvFaceDefinition* definition = definitionCreatingIt(definitionName);
  const std::string motion = args.read_token();
  if (!knownMotionOrNone(motion)) return -1;
  definition->setViseme(symbol, motion);
  return 0;
}

// Dispatches on the word after the optional character. The handlers' results are passed on
// unchanged, so a bare "set face au" logs its syntax and gives 0.
int set_face_func(gmArgBuffer& args, AvCommandManager*) {
  std::string definitionName, word;
  if (!readDefinitionAndWord(args, definitionName, word)) return -1;
  if (word.empty() || word == "help") {
    LOG("Syntax:");
    LOG("\t%s", kSetAuSyntax);
    LOG("\t%s", kSetVisemeSyntax);
    return 0;
  }
  if (word == "au") return set_face_au(definitionName, args);
  if (word == "viseme") return set_face_viseme(definitionName, args);
  if (word == "neutral") {
    const std::string motionName = args.read_token();
    AvFaceDefinition* definition = definitionCreatingIt(definitionName);
    // Without a motion word the command succeeds: the definition exists from here on and its
    // neutral pose is not touched.
    if (motionName.empty()) return 0;
    AvMotion* motion = findMotion(motionName);
    if (!motion) {
      LOG("ERROR: Unknown motion \"%s\".", motionName.c_str());
      return -1;
    }
    // Passes the name the motion itself carries, not the word that was typed.
    definition->setFaceNeutral(motion->getName());
    return 0;
  }
  LOG("ERROR: Unknown command \"set face %s.", word.c_str());
  return 1;
}

void print_action_unit(const ActionUnit* unit, int number) {
  // A missing unit prints nothing; print_face_au logs its own "is not set" line before it would
  // come to that.
  if (!unit) return;
  // A unit with a motion for each side shows both; one made of two sided motions would
  // otherwise hide one of them.
  if (unit->is_bilateral() || (unit->is_left() && unit->is_right())) {
    logMotionLine(number, "Left ", unit->left_motion());
    logMotionLine(number, "Right ", unit->right_motion());
  } else {
    // A unit that is not marked as right falls to the left motion, so a unit with neither mark
    // still gets one line.
    logMotionLine(number, "", unit->is_right() ? unit->right_motion() : unit->left_motion());
  }
}

void print_viseme_pose(const SkMotion* motion, const std::string& symbol) {
  if (motion)
    LOG("Viseme \"%s\" pose: \"%s\"", symbol.c_str(), motion->getName().c_str());
  else
    LOG("Viseme \"%s\" pose: NULL", symbol.c_str());
}

int print_face_au(const std::string& definitionName, gmArgBuffer& args) {
  const std::string word = args.read_token();
  if (word.empty()) {
    LOG("Syntax:\n\tprint face au <unit number>\n\tprint face au *");
    return 0;
  }
  const bool all = word == "*";
  int number = 0;
  // "*" must skip the number check, which would refuse it; number then stays 0 and is not used.
  if (!all && !readUnitNumber(word, number)) return -1;
  AvFaceDefinition* definition = AvScene::getScene()->getFaceDefinition(definitionName);
  if (!definition) {
    LOG("Character %s does not yet have any AU mappings for the face.", definitionName.c_str());
    return -1;
  }
  if (!all) {
    if (const ActionUnit* unit = definition->getAU(number))
      print_action_unit(unit, number);
    else
      LOG("Action Unit #%d is not set.", number);
    return 0;
  }
  for (int index = 0; index < definition->getNumAUs(); ++index) {
    // Units are fetched by their number, not by their position: if position 1 holds unit 4,
    // getAUNum(1) gives 4 and getAU(4) the unit.
    const int unitNumber = definition->getAUNum(index);
    print_action_unit(definition->getAU(unitNumber), unitNumber);
  }
  return 0;
}

int print_face_viseme(const std::string& definitionName, gmArgBuffer& args) {
  const std::string word = args.read_token();
  if (word.empty()) {
    std::printf("Syntax:\n\tprint face viseme <viseme name>\n\tprint face viseme *\n");
    return 0;
  }
  AvFaceDefinition* definition = AvScene::getScene()->getFaceDefinition(definitionName);
  if (!definition) {
    LOG("Character %s does not yet have any viseme mappings for the face.",
        definitionName.c_str());
    return -1;
  }
  if (word == "*") {
    for (const auto& entry : definition->visemes())
      print_viseme_pose(entry.second.motion, entry.first);
  } else {
    // A symbol without a motion is not an error here; it prints as NULL and the command gives 0.
    print_viseme_pose(definition->getVisemeMotion(word), word);
  }
  return 0;
}

int print_face_func(gmArgBuffer& args, AvCommandManager*) {
  std::string definitionName, word;
  if (!readDefinitionAndWord(args, definitionName, word)) return -1;
  if (word.empty() || word == "help") {
    LOG("Syntax:\n\tprint face au <unit number>\n\tprint face au *\n\tprint face viseme "
        "<viseme name>\n\tprint face viseme *");
    return 0;
  }
  if (word == "au") return print_face_au(definitionName, args);
  if (word == "viseme") return print_face_viseme(definitionName, args);
  if (word == "neutral") {
    LOG("UNIMPLEMENTED");
    return -1;
  }
  LOG("ERROR: Unknown command \"print face %s.", word.c_str());
  return 1;
}

// Both handlers sit behind the "set" and "print" dispatchers and expect a buffer whose next word
// is the one after "face".
void registerFaceCommands(AvCommandManager& manager) {
  manager.insert_set_cmd("face", set_face_func);
  manager.insert_print_cmd("face", print_face_func);
}
