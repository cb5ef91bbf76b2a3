/*
 * Parses the words after "breathing" and applies them to one character's breathing controller. The
 * by-name entry finds the character in the scene and passes on to the other, which reads the
 * option word and either acts at once or hands the remaining words to a helper for volume bounds
 * or new cycles. Words are consumed from the shared argument buffer in order, so a helper must be
 * called with the buffer standing at its own first word. A number that fails to parse ends the
 * command with -1 before the controller is changed.
 */
#include "commands/av_breathing_command.h"

#include <cstdio>
#include <vector>

#include "commands/gm_arg_buffer.h"
#include "commands/gm_arg_number.h"
#include "controllers/me_ct_breathing.h"
#include "controllers/me_ct_breathing_cycle.h"
#include "gm/kcom_log.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"

namespace {

const char* const kUsage =
    "Sintax: breathing <controller_name> <options>\n"
    "Options:\n"
    " help\n"
    "\tSets the breaths-per-minute rate.\n"
    "\tSet 'isSmooth' to 'true' or 'false' to define whether to apply a\n"
    "\tsmooth transition. Defaults to 'true'.\n"
    " min <value> [transition]\n"
    "\tSets the minimum respiratory volume. Use with the linear and sine\n"
    "\tbreath cycles only.\n"
    "\tSet 'transition' to the transition duration in seconds. Default\n"
    "\tvalue is 1.0s.\n"
    " max <value> [transition]\n"
    "\tSets the maximum respiratory volume. Use with the linear and sine\n"
    "\tbreath cycles only.\n"
    "\tSet 'transition' to the transition duration in seconds. Default\n"
    "\tvalue is 1.0s.\n"
    " motion <name> [isSmooth]\n"
    "\tSets the breathing motion.\n"
    " incremental <bool>\n"
    "\tSets whether the breathing motion is additive.\n"
    " push linear\n"
    "\tPushes to the top of the stack the (default) linear breathing cycle.\n"
    " push sine\n"
    "\tPushes to the top of the stack a sine breathing cycle.\n"
    " push keyframe <time1> <value1> <time2> <value2> ...\n"
    "\tPushes to the top of the stack a custom keyframe breathing cycle.\n"
    " push spline knot1_x knot1_y knot2_x knot2_y ...\n"
    "\tPushes to the top of the stack a spline breathing cycle.\n"
    " pop\n"
    "\tPops the breathing cycle from the top of the stack.\n"
    " print\n"
    "\tPrints the controller's state\n";

// Pushed cycles wait for the end of the current breath and stay until popped.
const int kForever = -1;
const bool kAtNextBreath = true;

// Reads the next word as a number; logs what it is for and fails on anything else.
bool readNumber(gmArgBuffer& args, const char* what, const std::string& character, float& value) {
  const char* word = args.read_token();
  if (gmParseArgFloat(word, value)) return true;
  LOG("char %s breathing ERR: %s '%s' is not a number", character.c_str(), what, word);
  return false;
}

// Reads the rest as (first, second) pairs; false, with a log line, for an odd count or a word
// that is not a number.
bool readPairs(gmArgBuffer& args, const std::string& character,
               std::vector<std::pair<float, float>>& pairs) {
  // Counted once up front because reading uses the words up. An odd count is refused before a word
  // is consumed, and no words at all count as zero pairs and succeed.
  const int count = args.calc_num_tokens();
  if (count % 2 != 0) {
    LOG("Number of arguments should be even. Try 'breathing <name> help'.");
    return false;
  }
  // After a bad word the pairs read so far stay in the vector, so a caller must drop it on false.
  for (int i = 0; i < count; i += 2) {
    float first = 0.0f, second = 0.0f;
    if (!readNumber(args, "value", character, first) ||
        !readNumber(args, "value", character, second))
      return false;
    pairs.emplace_back(first, second);
  }
  return true;
}

// Both numbers are read before the layer is looked at, so a bad one gives -1 whatever cycle is on
// top. Without a layer, or with a cycle of another shape, the command succeeds and changes
// nothing. "min 0.2 3" moves the lower bound to 0.2 with a transition of 3 seconds; "min 0.2"
// takes 1 second.
int setBound(MeCtBreathing& breathing, gmArgBuffer& args, const std::string& character,
             bool maximum) {
  float volume = 0.0f;
  if (!readNumber(args, "volume", character, volume)) return -1;
  float transition = 1.0f;
  if (args.calc_num_tokens() > 0 && !readNumber(args, "transition", character, transition))
    return -1;
  BreathLayer* top = breathing.get_current_breath_layer();
  if (!top) return 0;
  const std::string& type = top->cycle->type();
  // Only the two min-max shapes have bounds to move.
  if (type != "LinearBreathCycle" && type != "SineBreathCycle") return 0;
  // The cast is unchecked: the type names tested above are what make it valid, so a new min-max
  // shape has to be added to that test as well.
  auto* cycle = static_cast<MinMaxBreathCycle*>(top->cycle);
  if (maximum)
    cycle->set_max(volume, transition);
  else
    cycle->set_min(volume, transition);
  return 0;
}

int pushCycle(MeCtBreathing& breathing, gmArgBuffer& args, const std::string& character) {
  const std::string kind = args.read_token();
  if (kind == "linear") {
    breathing.push_breath_cycle(breathing.get_default_breath_cycle(), kForever, kAtNextBreath);
  } else if (kind == "sine") {
    // The sine takes its bounds from the default linear cycle, not from the cycle now on top.
    const LinearBreathCycle* bounds = breathing.get_default_breath_cycle();
    breathing.push_breath_cycle(new SineBreathCycle(bounds->min(), bounds->max()), kForever,
                                kAtNextBreath);
  } else if (kind == "keyframe") {
    std::vector<std::pair<float, float>> pairs;
    // The pairs are read before the cycle is made, so a bad word returns with nothing allocated.
    if (!readPairs(args, character, pairs)) return -1;
    auto* cycle = new KeyframeBreathCycle;
    // The words come as time then value, but add_key takes the value first: "0 0.1 2 0.9" gives
    // add_key(0.1, 0) and add_key(0.9, 2).
    for (const auto& pair : pairs) cycle->add_key(pair.second, pair.first);
    cycle->update();
    breathing.push_breath_cycle(cycle, kForever, kAtNextBreath);
  } else if (kind == "spline") {
    std::vector<std::pair<float, float>> pairs;
    if (!readPairs(args, character, pairs)) return -1;
    auto* cycle = new SplineBreathCycle;
    for (const auto& pair : pairs)
      cycle->spline().make_knot(pair.first, pair.second, 0.0, 0.0, 0.0);
    // All knots are in place before the single update; their pairs go in as typed, x then y,
    // unlike the keys above.
    cycle->update();
    breathing.push_breath_cycle(cycle, kForever, kAtNextBreath);
  }
  return 0;
}

}  // namespace

int character_breathing(const std::string& characterName, gmArgBuffer& args,
                        AvCommandManager* manager) {
  AvScene* scene = AvScene::getScene();
  AvCharacter* character = scene ? scene->getCharacter(characterName) : nullptr;
  if (!character) {
    LOG("rvc_character_breathing ERR: Character '%s' NOT FOUND\n", characterName.c_str());
    return -1;
  }
  return character_breathing(*character, args, manager);
}

int character_breathing(AvmCharacter& character, gmArgBuffer& args, AvCommandManager* /*manager*/) {
  const std::string& name = character.getName();
  MeCtBreathing* breathing = character.getBreathingController();
  if (!breathing) {
    LOG("Character '%s' has no breathing controller.", name.c_str());
    return -1;
  }
  const std::string option = args.read_token();
  if (option == "useblendchannels") {
    const std::string value = args.read_token();
    // A missing word reads as empty and switches the channels on.
    if (value == "true" || value.empty()) {
      breathing->set_use_blend_channels(true);
    } else if (value == "false") {
      breathing->set_use_blend_channels(false);
    } else {
      LOG("Usage: char %s breathing usechannels true|false", name.c_str());
      return -1;
    }
  } else if (option == "bpm") {
    float rate = 0.0f;
    if (!readNumber(args, "rate", name, rate)) return -1;
    bool smooth = true;
    // Without a second word the change is smooth; with one, anything but "true" passes false.
    if (args.calc_num_tokens() > 0) smooth = std::string(args.read_token()) == "true";
    breathing->set_bpm(rate, smooth);
  } else if (option == "min" || option == "max") {
    return setBound(*breathing, args, name, option == "max");
  } else if (option == "motion") {
    const std::string motionName = args.read_token();
    AvScene* scene = AvScene::getScene();
    AvAssetManager* assets = scene ? scene->getAssetManager() : nullptr;
    AvMotion* motion = assets ? assets->getMotion(motionName) : nullptr;
    if (!motion) {
      std::printf("Breathing motion '%s' NOT FOUND in motion map\n", motionName.c_str());
      return -1;
    }
    // A controller that already has a motion gets the new one as pending; only a controller
    // without one has it set directly.
    if (breathing->get_motion())
      breathing->set_pending_motion(motion);
    else
      breathing->set_motion(motion);
  } else if (option == "incremental") {
    // Anything but the exact word "true", a missing word included, clears the flag.
    breathing->set_additive(std::string(args.read_token()) == "true");
  } else if (option == "push") {
    return pushCycle(*breathing, args, name);
  } else if (option == "pop") {
    breathing->pop_breath_cycle();
  } else if (option == "print") {
    breathing->print_state(0);
  } else if (option == "help") {
    std::fputs(kUsage, stdout);
  } else {
    return -1;
  }
  return 0;
}
