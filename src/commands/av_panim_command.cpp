/*
 * Builds parameterized animation states from command words and drives them on characters. The
 * "state" forms work on the scene's blend manager: cycle must come first, because it creates the
 * state that parameter, triangle and tetrahedron then look up by name. The character forms find a
 * character's MeCtParamAnimation and schedule a state on it, replace its weights, reset it or
 * rename its base joint. The words are positional and consumed as they are read, so each form has
 * to read them in exactly the order of its syntax. The outcome is 0 or kFailed, mostly with a log
 * line that says why.
 */
#include "commands/av_panim_command.h"

#include <vector>

#include "commands/av_command_manager.h"
#include "commands/gm_arg_buffer.h"
#include "commands/gm_arg_number.h"
#include "gm/kcom_log.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "synthesis/av_animation_blend.h"
#include "synthesis/av_animation_blend_manager.h"
#include "synthesis/me_ct_param_animation.h"
#include "synthesis/motion_parameter_calculator.h"

namespace {

constexpr int kFailed = -1;

// Null without a scene; the callers test the result, so a command sent before there is one fails
// or falls back instead of crashing.
AvAnimationBlendManager* blendManager() {
  AvScene* scene = AvScene::peekScene();
  return scene ? scene->getBlendManager() : nullptr;
}

AvAssetManager* assetManager() {
  AvScene* scene = AvScene::peekScene();
  return scene ? scene->getAssetManager() : nullptr;
}

// The next word as a count (a whole number, 0 or more); a log line naming what it counts and
// false for anything else.
bool readCount(gmArgBuffer& args, const char* form, const char* what, int& count) {
  const char* word = args.read_token();
  if (gmParseArgInt(word, count) && count >= 0) return true;
  LOG("panim %s ERR: %s '%s' is not a count", form, what, word);
  return false;
}

// Counterpart of readCount for real numbers, negative ones included. form and what serve only the
// log line.
bool readNumber(gmArgBuffer& args, const char* form, const char* what, double& value) {
  const char* word = args.read_token();
  if (gmParseArgDouble(word, value)) return true;
  LOG("panim %s ERR: %s '%s' is not a number", form, what, word);
  return false;
}

// Lookup for the forms that extend a state; it logs the failure itself, so callers just return
// kFailed on null.
PABlend* existingState(const std::string& name, const char* form) {
  AvAnimationBlendManager* manager = blendManager();
  PABlend* state = manager ? manager->getBlend(name) : nullptr;
  if (!state) LOG("panim state ERR: no state named '%s' for the %s form", name.c_str(), form);
  return state;
}

// panim state <name> cycle <b> <n> <motion>×n <k> <key>… (k keys per motion)
int stateCycle(gmArgBuffer& args, const std::string& name) {
  args.read_token();  // "true" or "false": a cycle is played as the controller is told
  int count = 0;
  if (!readCount(args, "state cycle", "motion count", count)) return kFailed;
  AvAssetManager* assets = assetManager();
  std::vector<AvMotion*> motions;
  for (int i = 0; i < count; ++i) {
    const std::string motionName = args.read_token();
    AvMotion* motion = assets ? assets->getMotion(motionName) : nullptr;
    // One motion that is not loaded refuses the whole state. Nothing has been created by then, so
    // there is nothing to undo.
    if (!motion) {
      LOG("panim state ERR: state '%s' names the motion '%s', which is not loaded", name.c_str(),
          motionName.c_str());
      return kFailed;
    }
    motions.push_back(motion);
  }
  int keyCount = 0;
  if (!readCount(args, "state cycle", "key count", keyCount)) return kFailed;
  std::vector<std::vector<double>> keys;
  for (AvMotion* motion : motions) {
    const double length = double(motion->duration());
    std::vector<double> motionKeys;
    // With a key count of 0 each motion gets its start and its end as keys, so later measurements
    // between the first and last key cover the whole motion.
    if (keyCount == 0) motionKeys = {0.0, length};
    for (int j = 0; j < keyCount; ++j) {
      double key = 0.0;
      if (!readNumber(args, "state cycle", "key", key)) return kFailed;
      // A key before the one before it lies in the motion's next pass; each is compared with
      // the previous key as already moved, and moved once at most.
      if (j > 0 && key < motionKeys.back()) key += length;
      // For a motion 2.0 long, the keys 1.5 0.3 0.5 become 1.5 2.3 2.5: 0.3 is below 1.5 and moves
      // to 2.3, then 0.5 is below 2.3 and moves to 2.5.
      motionKeys.push_back(key);
    }
    keys.push_back(std::move(motionKeys));
  }

  // The state goes to the blend manager, where every other form and the scheduling find it
  // by name. Its dimension is not known yet: a parameter form gives it its type.
  auto* state = new AvAnimationBlend(name);
  // Keys are attached by position, so motions and keys must be gone through in the same order,
  // each motion being added before its keys are set.
  for (size_t i = 0; i < motions.size(); ++i) {
    state->addSkMotion(motions[i]->getName());
    state->setMotionKeys(int(i), keys[i]);
  }
  AvAnimationBlendManager* manager = blendManager();
  if (!manager) {
    // The state belongs to this function until addBlend takes it, so it has to be deleted on this
    // way out. All parsing is finished before it is allocated, which leaves this as the one
    // failure that needs it.
    delete state;
    LOG("panim state ERR: no scene to hold state '%s'", name.c_str());
    return kFailed;
  }
  if (manager->getBlend(name))
    LOG("panim state WARNING: a state named '%s' exists already; lookups by name find that one",
        name.c_str());
  manager->addBlend(state);
  return 0;
}

// panim state <name> parameter 1D|2D|3D <m> { <motion> <value>×d }×m
int stateParameter(gmArgBuffer& args, const std::string& name) {
  PABlend* state = existingState(name, "parameter");
  if (!state) return kFailed;
  const std::string typeWord = args.read_token();
  int dimensions = 0;
  if (typeWord == "1D") dimensions = 1;
  if (typeWord == "2D") dimensions = 2;
  if (typeWord == "3D") dimensions = 3;
  if (dimensions == 0) {
    LOG("panim state ERR: parameter type '%s' is none of 1D, 2D and 3D", typeWord.c_str());
    return kFailed;
  }
  // The type is the dimension counted from 0: 1D is 0, 2D is 1 and 3D is 2. It is set before the
  // entries are read, so it stays even if one of them is refused.
  state->setType(dimensions - 1);
  int entries = 0;
  if (!readCount(args, "state parameter", "entry count", entries)) return kFailed;
  for (int e = 0; e < entries; ++e) {
    const std::string motionName = args.read_token();
    const int motion = state->getMotionId(motionName);
    if (motion < 0) {
      LOG("panim state ERR: state '%s' has no motion '%s'", name.c_str(), motionName.c_str());
      return kFailed;
    }
    // The motion's keys bound the stretch that a measurement is taken over; without keys the
    // pointer is null and only plain numbers are accepted.
    const std::vector<double>* keys =
        size_t(motion) < state->getKeys().size() ? &state->getKeys()[size_t(motion)] : nullptr;
    double values[3] = {0.0, 0.0, 0.0};
    for (int d = 0; d < dimensions; ++d) {
      const std::string token = args.read_token();
      double value = MotionParameterCalculator::kNoMeasurement;
      if (keys && !keys->empty())
        value = parseMotionParameters(motionName, token, keys->front(), keys->back());
      // A result below -9000 means that nothing was measured, and the word is then tried as a
      // number, so kNoMeasurement has to stay under that limit. "1.5" has no kind after a "|" and
      // ends up here as 1.5, while a measurement that names an unknown skeleton is no number
      // either and is refused.
      if (value < -9000.0 && !gmParseArgDouble(token, value)) {
        LOG("panim state ERR: parameter '%s' of motion '%s' is neither a number nor a "
            "measurement <skeleton>|<kind>",
            token.c_str(), motionName.c_str());
        return kFailed;
      }
      values[d] = value;
    }
    // Exactly one of these three runs, as dimensions is 1, 2 or 3 here; each entry is stored
    // before the next one is read.
    if (dimensions == 1) state->setParameter(motionName, values[0]);
    if (dimensions == 2) state->setParameter(motionName, values[0], values[1]);
    if (dimensions == 3) state->setParameter(motionName, values[0], values[1], values[2]);
  }
  return 0;
}

// panim state <name> triangle <m> { <motion>×3 }×m and tetrahedron <m> { <motion>×4 }×m
int stateSimplices(gmArgBuffer& args, const std::string& name, int corners) {
  // corners is 3 or 4, as stateForm passes it, and selects both the log wording and the add call.
  const char* form = corners == 3 ? "triangle" : "tetrahedron";
  PABlend* state = existingState(name, form);
  if (!state) return kFailed;
  int count = 0;
  if (!readCount(args, corners == 3 ? "state triangle" : "state tetrahedron", "count", count))
    return kFailed;
  for (int i = 0; i < count; ++i) {
    // Room for the larger form; for a triangle the fourth name stays empty and is not passed on.
    std::string m[4];
    for (int c = 0; c < corners; ++c) m[c] = args.read_token();
    if (corners == 3)
      state->addTriangle(m[0], m[1], m[2]);
    else
      state->addTetrahedron(m[0], m[1], m[2], m[3]);
  }
  return 0;
}

// Takes the state's name before the form word, since that is their order on the line, and leaves
// the rest of the words to the form's own function.
int stateForm(gmArgBuffer& args) {
  const std::string name = args.read_token();
  const std::string form = args.read_token();
  if (form == "cycle") return stateCycle(args, name);
  if (form == "parameter") return stateParameter(args, name);
  if (form == "triangle") return stateSimplices(args, name, 3);
  if (form == "tetrahedron") return stateSimplices(args, name, 4);
  LOG("panim state ERR: '%s' is none of cycle, parameter, triangle and tetrahedron",
      form.c_str());
  return kFailed;
}

// The next word must be the keyword; false, with a log line, when it is not.
bool expectKeyword(gmArgBuffer& args, const char* keyword) {
  const std::string word = args.read_token();
  if (word == keyword) return true;
  LOG("panim schedule ERR: expected '%s' but found '%s'", keyword, word.c_str());
  return false;
}

// The keyword, then "true" or "false"; false, with a log line, for anything else.
bool readTrueFalse(gmArgBuffer& args, const char* keyword, bool& value) {
  if (!expectKeyword(args, keyword)) return false;
  const std::string word = args.read_token();
  if (word != "true" && word != "false") {
    LOG("panim schedule ERR: %s '%s' is neither true nor false", keyword, word.c_str());
    return false;
  }
  // Assigned only after both checks, so on failure the caller's variable keeps its value.
  value = word == "true";
  return true;
}

// panim schedule char <c> state <s> loop <b> playnow <b> additive <b> joint <j> [<value>…]
int schedule(gmArgBuffer& args, MeCtParamAnimation& controller) {
  // Reads the keywords in their fixed order and calls the controller only at the end, so a
  // malformed line leaves what is playing untouched.
  if (!expectKeyword(args, "state")) return kFailed;
  const std::string stateName = args.read_token();
  AvAnimationBlendManager* manager = blendManager();
  PABlend* state = manager ? manager->getBlend(stateName) : nullptr;
  // An unknown state is not an error: scheduling goes on with a null state and an empty weight
  // list.
  if (!state) LOG("Blend %s not exist, schedule Idle blend.", stateName.c_str());

  if (!expectKeyword(args, "loop")) return kFailed;
  const std::string loop = args.read_token();
  // Only the exact word "false" plays the state once; any other word loops it, unlike playnow and
  // additive, which accept nothing but true and false.
  const auto wrapMode = loop == "false" ? PABlendData::Once : PABlendData::Loop;

  bool playNow = false, overwrite = false;
  if (!readTrueFalse(args, "playnow", playNow)) return kFailed;
  const auto scheduleMode = playNow ? PABlendData::Now : PABlendData::Queued;
  // "additive true" is the overwrite mode and "additive false" the additive one: the lines the
  // steering agents and BML locomotion send rely on it.
  if (!readTrueFalse(args, "additive", overwrite)) return kFailed;
  const auto blendMode = overwrite ? PABlendData::Overwrite : PABlendData::Additive;

  if (!expectKeyword(args, "joint")) return kFailed;
  const std::string joint = args.read_token();

  // What is left after the joint name is the weight list. The count must be taken here, before any
  // weight is read.
  const int given = args.calc_num_tokens();
  const int motions = state ? state->getNumMotions() : 0;
  // For a state of 3 motions, "0.5 0.5" is too short: the two words are left unread and the state
  // starts from parameters 0, 0, 0. Giving no weights at all takes the same way.
  if (state && given < motions) {
    // Too few weights: the state's own weights at the parameter origin.
    controller.schedule(state, wrapMode, scheduleMode, blendMode, joint, true, 0.0, 0.0, 0.0);
    return 0;
  }
  std::vector<double> weights;
  // One weight is read per motion, and words beyond that number are ignored.
  if (state && given > 0 && motions > 0) {
    weights.resize(size_t(motions));
    for (double& w : weights)
      if (!readNumber(args, "schedule", "weight", w)) return kFailed;
  }
  controller.schedule(state, weights, wrapMode, scheduleMode, blendMode, joint, true);
  return 0;
}

// panim update char <c> <weight>…: only a full list of weights replaces the current ones.
int update(gmArgBuffer& args, MeCtParamAnimation& controller) {
  // A list of another length is skipped without a message and answers 0, so a sender that lags
  // behind a change of state does no harm to the current weights.
  const int given = args.calc_num_tokens();
  if (given != controller.getNumWeights()) return 0;
  std::vector<double> weights(size_t(given), 0.0);
  // All the weights are parsed into a local list before the controller sees them, so a bad word
  // changes none.
  for (double& w : weights)
    if (!readNumber(args, "update", "weight", w)) return kFailed;
  controller.updateWeights(weights);
  return 0;
}

// panim updatestate char <c> <parameter>…: one value per parameter of the current state.
int updateState(gmArgBuffer& args, MeCtParamAnimation& controller,
                const std::string& characterName) {
  // Works on the state the controller is playing, not on one named in the command, so the
  // parameters have to fit whatever is current when the line arrives.
  PABlendData* current = controller.getCurrentPABlendData();
  PABlend* state = current ? current->state() : nullptr;
  if (!state) {
    LOG("No state available for character %s.", characterName.c_str());
    return kFailed;
  }
  const int parameters = avBlendParameterCount(state);
  if (parameters <= 0) {
    LOG("Cannot update state %s for character %s which has no parameters.",
        state->getName().c_str(), characterName.c_str());
    return kFailed;
  }
  const int given = args.calc_num_tokens();
  // The count must match exactly: for a state with two parameters, both one and three values are
  // refused, and the message gives both numbers.
  if (given != parameters) {
    LOG("Cannot update state %s for character %s which has %d parameters, you sent %d.",
        state->getName().c_str(), characterName.c_str(), parameters, given);
    return kFailed;
  }
  // Holds at most three parameters; this relies on avBlendParameterCount giving no more than 3.
  double p[3] = {0.0, 0.0, 0.0};
  for (int i = 0; i < given; ++i)
    if (!readNumber(args, "updatestate", "parameter", p[i])) return kFailed;
  // One slot per motion, filled from the parameters by the overload for their number. The
  // controller takes weights only, so the conversion has to happen before updateWeights.
  std::vector<double> weights(size_t(state->getNumMotions()), 0.0);
  if (parameters == 1) state->getWeightsFromParameters(p[0], weights);
  if (parameters == 2) state->getWeightsFromParameters(p[0], p[1], weights);
  if (parameters == 3) state->getWeightsFromParameters(p[0], p[1], p[2], weights);
  controller.updateWeights(weights);
  return 0;
}

// Resolves "char <name>" for the operations on a character and passes the remaining words on.
// panim_cmd_func calls it with one of five operations, which is why the end of the function can
// take whatever is left as "basename".
int characterForm(const std::string& operation, gmArgBuffer& args) {
  const std::string charWord = args.read_token();
  if (charWord != "char") {
    LOG("panim %s ERR: expected 'char' but found '%s'", operation.c_str(), charWord.c_str());
    return kFailed;
  }
  const std::string name = args.read_token();
  AvScene* scene = AvScene::peekScene();
  AvCharacter* character = scene ? scene->getCharacter(name) : nullptr;
  if (!character) {
    LOG("panim %s ERR: no character named '%s'", operation.c_str(), name.c_str());
    return kFailed;
  }
  MeCtParamAnimation* controller = character->getParamAnimationController();
  // A character without this controller gets a notice, but the command answers 0, in contrast to
  // an unknown character.
  if (!controller) {
    LOG("Parameterized Animation Not Enabled!");
    return 0;
  }
  if (operation == "schedule") {
    // A state starts only once the frame loop reaches it; without the joint it is carried by it
    // never would, and the caller would hear of it only from the log.
    AvSkeleton* skeleton = character->getSkeleton();
    const std::string& base = controller->getBaseJointName();
    if (!skeleton || !skeleton->search_joint(base)) {
      LOG("panim schedule ERR: the skeleton of character '%s' has no joint '%s'; name the joint "
          "that carries it with 'panim basename char %s <joint>'",
          name.c_str(), base.c_str(), name.c_str());
      return kFailed;
    }
    return schedule(args, *controller);
  }
  if (operation == "unschedule") {
    controller->reset();
    return 0;
  }
  if (operation == "update") return update(args, *controller);
  if (operation == "updatestate") return updateState(args, *controller, name);
  // basename
  const std::string joint = args.read_token();
  if (joint.empty()) {
    LOG("panim basename ERR: no joint name given for character %s", name.c_str());
    return kFailed;
  }
  // This is the joint that the check under "schedule" looks for in the skeleton, so a character
  // whose carrying joint has another name needs basename before its first schedule.
  controller->setBaseJointName(joint);
  return 0;
}

}  // namespace

// Measures one blend parameter from the motion itself. The spec is <skeleton>|<kind>, and the time
// range is the caller's, here the first to the last key. kNoMeasurement covers every way this can
// fail, and stateParameter then tries the word as a number.
double parseMotionParameters(const std::string& motionName, const std::string& spec,
                             double startTime, double endTime) {
  std::string rest = spec;
  const std::string skeletonName = popFirstToken("|", rest);
  // Nothing after the first token means that the word is no measurement, the normal case for a
  // plain number, so this return logs nothing.
  if (rest.empty()) return MotionParameterCalculator::kNoMeasurement;
  AvAssetManager* assets = assetManager();
  AvSkeleton* skeleton = assets ? assets->getSkeleton(skeletonName) : nullptr;
  if (!skeleton) {
    LOG("parseMotionParameters ERR: skeleton %s not found! Parameter won't be setup properly",
        skeletonName.c_str());
    return MotionParameterCalculator::kNoMeasurement;
  }
  static const std::pair<const char*, int> kKinds[] = {
      {"speed2", MotionParameterCalculator::Speed2},
      {"angular1", MotionParameterCalculator::Angular1},
      {"angular2", MotionParameterCalculator::Angular2},
      {"transitionx", MotionParameterCalculator::TransitionX},
      {"transitiony", MotionParameterCalculator::TransitionY},
      {"transitionz", MotionParameterCalculator::TransitionZ},
      {"avgrooty", MotionParameterCalculator::AvgRootY}};
  // The starting value is also the fallback: a kind that is not in the table, "speed1" among them,
  // is measured as Speed1.
  int kind = MotionParameterCalculator::Speed1;
  for (const auto& entry : kKinds)
    if (rest == entry.first) kind = entry.second;
  AvMotion* motion = assets->getMotion(motionName);
  if (!motion) return MotionParameterCalculator::kNoMeasurement;
  // The measurement follows the joint "base", whatever base joint a character's controller has
  // been given. The frame range must be set before getParameter is asked.
  MotionParameterCalculator calculator(motion, "base", skeleton);
  calculator.setFrameId(startTime, endTime);
  return calculator.getParameter(kind);
}

// Splits the command in two: "state" defines blends and needs no character, while the five
// operations listed below act on one. The first word is consumed here, so it is handed to
// characterForm separately.
int panim_cmd_func(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  const std::string operation = args.read_token();
  if (operation == "enable") {
    LOG("Command: 'panim enable' has been deprecated.");
    return kFailed;
  }
  if (operation == "state") return stateForm(args);
  if (operation == "schedule" || operation == "unschedule" || operation == "update" ||
      operation == "updatestate" || operation == "basename")
    return characterForm(operation, args);
  LOG("rvc_panim_cmd_func ERR: operation not valid.");
  return kFailed;
}

void registerPanimCommand(AvCommandManager& manager) { manager.insert("panim", panim_cmd_func); }
