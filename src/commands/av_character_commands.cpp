/*
 * Dispatches the "char" command: a name, a sub-command word and its arguments. character_cmd_func
 * picks the characters, parse_character_command looks the word up in one static table, and the
 * row's handler reads the remaining words from the argument buffer. Results steer what follows: 0
 * is success and 1 means that no handler answered. For a single name a 1 lets the command go on to
 * "init" and "param", which work without an existing character; for "*" the first result other
 * than 0 ends the run. Handlers may remove characters, so the "*" loop looks each one up afresh by
 * name.
 */
#include "commands/av_character_commands.h"

#include <memory>
#include <string>
#include <vector>

#include "commands/av_breathing_command.h"
#include "commands/av_character_eye_commands.h"
#include "commands/av_character_mesh_commands.h"
#include "commands/av_character_reach_commands.h"
#include "commands/av_character_viseme_commands.h"
#include "commands/av_command_manager.h"
#include "commands/av_controller_commands.h"
#include "commands/gm_arg_buffer.h"
#include "commands/gm_arg_number.h"
#include "controllers/me_controller.h"
#include "controllers/me_controller_tree_root.h"
#include "gm/kcom_log.h"
#include "scene/av_bml_requests.h"
#include "scene/av_character.h"
#include "scene/av_mini_brain.h"
#include "scene/av_scene.h"
#include "skeleton/sk_channel.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_skeleton.h"

namespace {

// The static lives in a function so that it exists before its first use, even by another file's
// static initialiser. The returned reference is what lets the setter write to it; it stays null
// until then.
MiniBrainFactory& miniBrainFactory() {
  static MiniBrainFactory factory = nullptr;
  return factory;
}

// A manager passed in comes first, so that follow-up commands go through the one that runs this
// command; the scene's is the fallback, and the caller still tests the result for null.
AvCommandManager* dispatchingManager(AvCommandManager* manager) {
  return manager ? manager : AvScene::getScene()->getCommandManager();
}

// The identifiers of the running BML requests ("<character>|<message id>"), in the
// processor's order; none without the BML layer.
std::vector<std::string> runningRequestIds() {
  // The strings are copied out, so a caller can end requests while it walks the list.
  std::vector<std::string> ids;
  if (AvBmlRequests* requests = AvScene::getScene()->getBmlRequests())
    for (const AvBmlRequestInfo& request : requests->getActiveRequests())
      ids.push_back(request.characterName + "|" + request.messageId);
  return ids;
}

bool beginsWith(const std::string& text, const std::string& prefix) {
  // A text shorter than the prefix compares unequal instead of failing, and an empty prefix
  // matches every text.
  return text.compare(0, prefix.size(), prefix) == 0;
}

void logHelp() {
  static const char* const kLines[] = {
      "HELP: char <> <command>",
      "  param",
      "  init",
      "  smoothbindmesh",
      "  smoothbindweight",
      "  mesh",
      "  ctrl",
      "  inspect",
      "  channels",
      "  controllers",
      "  prune",
      "  viseme curveon|curveoff",
      "  viseme timedelay <timedelay>",
      "  viseme magnitude <amount>",
      "  viseme <viseme name> <weight> <ramp in>",
      "  viseme <viseme name> trap <weight> <dur> [<ramp-in> [<ramp-out>]]",
      "  viseme <viseme name> curve <number of keys> <curve information>",
      "  viseme curve",
      "  viseme plateau on|off",
      "  clampvisemes on|off",
      "  minvisemetime <amount>",
      "  bone",
      "  bonep",
      "  remove",
      "  viewer",
      "  gazefade in|out [<interval>]",
      "  gazefade print",
      "  reholster",
      "  blink",
      "  eyelid pitch <enable>",
      "  eyelid range <min-angle> <max-angle> [<lower-min> <lower-max>]",
      "  eyelid close <closed-angle>",
      "  eyelid tight <upper-norm> [<lower-norm>]",
      "  softeyes",
      "  sk <file> <scale>",
      "  minibrain <on|off>",
  };
  for (const char* line : kLines) LOG("%s", line);
}

// "char <name> param <parameter> <size>": the character's name joins the parameter's list; the
// first registration fixes the size. The character need not exist (yet).
// Each component becomes a joint of the character at "char <name> init", updated every frame:
// a parameter is a few numbers (a vector, a colour, a small table), and a size of millions
// would take gigabytes and seconds per frame.
constexpr int kMaxParameterSize = 256;

// All checks come before the map is touched, so a refused command leaves no trace there. Accepted
// sizes run from 1 to 256. After "char a param p 3", the command "char b param p 5" passes the
// checks and adds b to the list, but the size stays 3.
int registerParameter(const std::string& characterName, gmArgBuffer& args) {
  const std::string parameter = args.read_token();
  const std::string sizeWord = args.read_token();
  if (parameter.empty()) {
    LOG("AvmCharacter::parse_character_command: param_registeration ERR: Use: char <name> param "
        "<parameter> <size>");
    return -1;
  }
  int size = 0;
  if (!gmParseArgInt(sizeWord, size)) {
    LOG("AvmCharacter::parse_character_command: param_registeration ERR: size '%s' is not a "
        "whole number.",
        sizeWord.c_str());
    return -1;
  }
  // Each component becomes a parameter joint: there is nothing to make of fewer than one.
  if (size <= 0) {
    LOG("AvmCharacter::parse_character_command: param_registeration ERR: parameter size not "
        "defined!\n");
    return -1;
  }
  if (size > kMaxParameterSize) {
    LOG("AvmCharacter::parse_character_command: param_registeration ERR: parameter '%s' of size "
        "%d is larger than %d components; not registered.",
        parameter.c_str(), size, kMaxParameterSize);
    return -1;
  }
  GeneralParamMap& parameters = AvScene::getScene()->getGeneralParameters();
  auto found = parameters.find(parameter);
  if (found != parameters.end()) {
    found->second.characterNames.push_back(characterName);
  } else {
    GeneralParam& entry = parameters[parameter];
    entry.size = size;
    entry.characterNames.push_back(characterName);
  }
  return 0;
}

// --- The lifecycle and inspection sub-commands ---

int characterRemove(AvCharacter& character, gmArgBuffer&, AvCommandManager*, bool) {
  // The name outlives the character it belongs to.
  const std::string name = character.getName();
  AvScene::getScene()->removeCharacter(name);
  return 0;
}

int characterInspect(AvCharacter& character, gmArgBuffer&, AvCommandManager*, bool) {
  SkSkeleton* skeleton = character.skeleton();
  if (SkJoint* worldOffset = skeleton ? skeleton->search_joint("world_offset") : nullptr)
    character.printJointHierarchy(worldOffset, 0);
  return 0;
}

int characterChannels(AvCharacter& character, gmArgBuffer&, AvCommandManager*, bool) {
  SkSkeleton* skeleton = character.skeleton();
  MeControllerTreeRoot* root = character.ct_tree_root();
  if (!skeleton || !root) return 0;
  const SkChannelArray channels = skeleton->channels();
  for (int i = 0; i < channels.size(); ++i) {
    // A line holds the index, joint name, buffer index and size in brackets: channel 4 of joint j
    // at buffer index 12 with size 3 gives "4 j 12 (3)". A channel without a joint leaves the name
    // out, so its line has one word fewer.
    std::string line = std::to_string(i) + " ";
    if (SkJoint* joint = channels.joint(i)) line += joint->name() + " ";
    line += std::to_string(root->buffer_index(i)) + " (" +
            std::to_string(SkChannel::size(channels.type(i))) + ") ";
    LOG("%s", line.c_str());
  }
  return 0;
}

int characterControllers(AvCharacter& character, gmArgBuffer&, AvCommandManager*, bool) {
  if (MeControllerTreeRoot* root = character.ct_tree_root())
    for (unsigned i = 0; i < root->countControllers(); ++i)
      if (MeController* controller = root->controllerAt(i))
        LOG("%s", controller->getName().c_str());
  return 0;
}

int characterRequests(AvCharacter& character, gmArgBuffer&, AvCommandManager*, bool all) {
  // The prefix holds the bar, so that bob's requests are not bobby's.
  const std::string prefix = character.getName() + "|";
  // With all set the prefix no longer matters and the requests of every character are logged.
  for (const std::string& id : runningRequestIds())
    if (all || beginsWith(id, prefix)) LOG("%s", id.c_str());
  return 0;
}

int characterInterrupt(AvCharacter& character, gmArgBuffer&, AvCommandManager* manager,
                       bool all) {
  // Names outlive the character: an interruption may end requests and run commands of any kind.
  const std::string name = character.getName();
  const std::string prefix = name + "|";
  AvCommandManager* commands = dispatchingManager(manager);
  int count = 0;
  // The identifiers are fetched once, before the first interruption, so the loop does not depend
  // on the processor's list changing under it. A request that ended in the meantime still gets its
  // command.
  for (const std::string& id : runningRequestIds()) {
    std::string who;
    std::string message;
    bool found = false;
    if (all) {
      // Only the first bar separates: "a|b|c" gives who "a" and message "b|c". An identifier
      // without a bar is passed over.
      const size_t bar = id.find('|');
      if (bar != std::string::npos) {
        who = id.substr(0, bar);
        message = id.substr(bar + 1);
        found = true;
      }
    } else if (beginsWith(id, prefix)) {
      who = name;
      message = id.substr(prefix.size());
      found = true;
    }
    if (found) {
      std::string whoToken;
      std::string messageToken;
      // Both parts go into a command line that is parsed again, so each has to be one word there.
      // When either cannot be, this request is skipped and the loop goes on.
      if (!gmArgAsToken(who, whoToken) || !gmArgAsToken(message, messageToken)) {
        LOG("char %s interrupt ERR: request '%s' cannot be named in a command; not interrupted.",
            name.c_str(), id.c_str());
      } else if (commands) {
        // For who bob and message m1, if their tokens are the plain words, the line is "bp
        // interrupt bob m1 .5".
        const std::string line = "bp interrupt " + whoToken + " " + messageToken + " .5";
        commands->execute(line.c_str());
        ++count;
      }
    }
    LOG("%d requests interrupted on character %s.", count, name.c_str());
  }
  return 0;
}

int characterPrune(AvCharacter& character, gmArgBuffer&, AvCommandManager*, bool) {
  // The result is passed on as it is: 0 lets "char *" go on to the next character, and a 1 would
  // be taken for an unanswered sub-command.
  return character.prune_controller_tree();
}

int characterBreathing(AvCharacter& character, gmArgBuffer& args, AvCommandManager* manager,
                       bool) {
  // Tested here first, so that a character without a controller gives -1 with no log line;
  // character_breathing would log one.
  if (!character.getBreathingController()) return -1;
  return character_breathing(character, args, manager);
}

int characterWriteSkeleton(AvCharacter& character, gmArgBuffer& args, AvCommandManager*, bool) {
  const std::string file = args.read_token();
  const std::string scaleWord = args.read_token();
  if (file.empty()) {
    LOG("Usage: char %s sk <file> <scale>", character.getName().c_str());
    return -1;
  }
  // The skeleton as it is when no scale is given.
  double scale = 1.0;
  // The parse runs only on a word that is there, so a missing scale keeps 1.0 while a malformed
  // one ends the command before the skeleton is written.
  if (!scaleWord.empty() && !gmParseArgDouble(scaleWord, scale)) {
    LOG("char %s sk ERR: scale '%s' is not a number.", character.getName().c_str(),
        scaleWord.c_str());
    return -1;
  }
  return character.writeSkeleton(file, scale);
}

int characterMiniBrain(AvCharacter& character, gmArgBuffer& args, AvCommandManager*, bool) {
  const std::string word = args.read_token();
  const char* name = character.getName().c_str();
  if (word.empty()) {
    LOG(character.getMiniBrain() ? "Character %s has an active minibrain."
                                 : "Character %s has an inactive minibrain.",
        name);
    return 0;
  }
  if (word == "on") {
    // The factory is checked before the old brain is dropped, so without one the character keeps
    // the brain it had.
    MiniBrainFactory factory = miniBrainFactory();
    if (!factory) {
      LOG("char %s minibrain ERR: no behaviour layer to make a minibrain.", name);
      return -1;
    }
    // Switching it on again starts afresh.
    character.setMiniBrain(nullptr);
    character.setMiniBrain(factory());
    LOG("Minibrain for character %s is now on", name);
    return 0;
  }
  if (word == "off") {
    character.setMiniBrain(nullptr);
    LOG("Minibrain for character %s is now off", name);
    return 0;
  }
  LOG("Usage: char %s minibrain <on|off>", name);
  return 0;
}

// In dispatch order; the first entry of the sub-command's name answers. Sub-commands of
// subsystems not built yet stand here without a handler and answer 1: their files add the
// handler to their row.
const std::vector<CharacterSubCommand>& subCommandTable() {
  // Built at the first call and kept for the rest of the program, so the returned references stay
  // valid. "init" and "param" have no row: they must also work for a name that has no character
  // yet, and character_cmd_func handles them.
  static const std::vector<CharacterSubCommand> table = {
      // Meshes and skinning.
      {"mesh", characterMesh},
      {"meshstatus", characterMeshStatus},
      {"smoothbindmesh", characterSmoothBindMesh},
      {"smoothbindweight", characterSmoothBindWeight},
      // Lifecycle and inspection.
      {"remove", characterRemove},
      {"inspect", characterInspect},
      {"channels", characterChannels},
      {"controllers", characterControllers},
      {"requests", characterRequests},
      {"interrupt", characterInterrupt},
      {"prune", characterPrune},
      // Visemes.
      {"viseme", characterViseme},
      {"visemeweight", characterVisemeWeight},
      // The skeleton's drawing.
      {"viewer", characterViewer},
      // Eyes, gaze and breathing.
      {"gazefade", characterGazeFade},
      {"blink", characterBlink},
      {"breathing", characterBreathing},
      {"eyelid", characterEyelid},
      {"softeyes", characterSoftEyes},
      // Lifecycle and inspection.
      {"sk", characterWriteSkeleton},
      {"minibrain", characterMiniBrain},
      // Reach motions.
      {"handmotion", characterHandMotion},
      {"reachmotion", characterReachMotion},
  };
  return table;
}

}  // namespace

// Affects only later "minibrain on" commands; brains already given to characters stay. Passing
// null makes those commands fail again.
void setMiniBrainFactory(MiniBrainFactory factory) { miniBrainFactory() = factory; }

const std::vector<CharacterSubCommand>& characterSubCommands() { return subCommandTable(); }

int parse_character_command(AvCharacter& character, const std::string& subcommand,
                            gmArgBuffer& args, AvCommandManager* manager, bool all) {
  for (const CharacterSubCommand& entry : subCommandTable()) {
    // The whole word must match, so "meshstatus" does not stop at the "mesh" row.
    if (subcommand != entry.name) continue;
    return entry.handler ? entry.handler(character, args, manager, all) : 1;
  }
  return 1;
}

int character_cmd_func(gmArgBuffer& args, AvCommandManager* manager) {
  const std::string name = args.read_token();
  if (name.empty()) {
    logHelp();
    return 0;
  }
  const std::string subcommand = args.read_token();
  if (subcommand.empty()) {
    LOG("AvmCharacter::character_cmd_func: ERR: Expected character command.");
    return -1;
  }
  AvScene* scene = AvScene::getScene();
  if (name == "*") {
    // A copy: the sub-commands may remove characters.
    const std::vector<std::string> names = scene->getCharacterNames();
    // Taken after the name and the sub-command word are read, so it holds the arguments alone.
    const std::string rest = args.peek_string();
    for (const std::string& characterName : names) {
      AvCharacter* character = scene->getCharacter(characterName);
      // A handler run for an earlier name may have removed this one.
      if (!character) continue;
      // Every character reads the same arguments from their start.
      gmArgBuffer characterArgs(rest.c_str());
      const int result =
          parse_character_command(*character, subcommand, characterArgs, manager, true);
      // With characters a, b and c, a failure on b leaves a done and c untouched. A 1 stops the
      // run too, so "init" and "param" are not reached from here.
      if (result != 0) return result;
    }
    return 0;
  }
  if (AvCharacter* character = scene->getCharacter(name)) {
    const int result = parse_character_command(*character, subcommand, args, manager, false);
    // "init" and "param" give 1 even for an existing character, as they have no row; no handler
    // has then read their arguments, which still stand at the first word.
    if (result != 1) return result;
  }
  if (subcommand == "init") {
    const std::string skeletonFile = args.read_token();
    const std::string classType = args.read_token();
    return init_character(name, skeletonFile, classType);
  }
  if (subcommand == "param") return registerParameter(name, args);
  LOG("AvmCharacter::character_cmd_func ERR: char '%s' or cmd '%s' NOT FOUND", name.c_str(),
      subcommand.c_str());
  return -1;
}

void registerCharacterCommands(AvCommandManager& manager) {
  manager.insert("char", character_cmd_func);
}
