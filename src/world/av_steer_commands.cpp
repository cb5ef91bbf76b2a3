/*
 * Implements the "steer" text command, which controls the steering service, its agents and their
 * characters. steer_func handles the service-wide forms first, hands "move" to moveCommand, and
 * only then looks up the character and agent that the remaining forms share. Arguments are
 * consumed from the buffer in order, so each form must read its words in the order they are typed.
 * A result of -1 reports a refused command.
 */
#include "world/av_steer_commands.h"

#include <algorithm>
#include <string>
#include <vector>

#include "commands/av_command_manager.h"
#include "commands/gm_arg_buffer.h"
#include "commands/gm_arg_number.h"
#include "gm/kcom_log.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "world/av_steer_manager.h"
#include "world/ppr_ai_steering_agent.h"
#include "world/steer_lib.h"

namespace {

// The next word as a finite number; anything else logs and fails, so nothing changes.
bool readNumber(gmArgBuffer& args, const char* what, float& value) {
  return gmReadArgFloat(args, "steer", what, value);
}

int moveCommand(gmArgBuffer& args, AvSteerManager* steering) {
  const std::string name = args.read_token();
  const std::string mode = args.read_token();
  // Counted after name and mode are read, so only coordinates remain. Six numbers make two points;
  // none at all also passes, and in normal mode that just clears the goals.
  const int n = args.calc_num_tokens();
  if (n % 3 != 0) {
    LOG("Syntax: steer move <character> <mode> <x1> <y1> <z1> <x2> <y2> <z2> ...");
    return -1;
  }
  // Every number is checked before anything changes.
  std::vector<float> numbers(size_t(n), 0.0f);
  for (int i = 0; i < n; ++i) {
    if (!readNumber(args, "coordinate", numbers[size_t(i)])) return -1;
  }
  // With valid syntax, a stopped service or an absent character or agent makes the command a quiet
  // no-op that still returns 0.
  if (!steering || !steering->isRunning()) return 0;
  AvCharacter* character = AvScene::getScene()->getCharacter(name);
  PPRAISteeringAgent* agent = character ? steering->getSteeringAgent(name) : nullptr;
  if (!agent) return 0;

  std::vector<float>& pathList = character->getSteerPathList();
  pathList.clear();
  float x, y, z, h, p, r;
  character->get_world_offset(x, y, z, h, p, r);
  // The path starts where the character stands now, so one goal gives six floats and a path of two
  // points.
  pathList.insert(pathList.end(), {x, y, z});
  std::vector<float>& goals = agent->getGoalList();
  if (mode == "normal") {
    if (SteerLib::AgentInterface* engineAgent = agent->getAgent()) engineAgent->clearGoals();
    // Sent only if goals were pending, and before they are cleared, so an idle agent gets no
    // interrupt.
    if (!goals.empty()) agent->sendLocomotionEvent("interrupt");
    goals.clear();
    goals.insert(goals.end(), numbers.begin(), numbers.end());
    pathList.insert(pathList.end(), numbers.begin(), numbers.end());
  } else if (mode == "additive") {
    goals.insert(goals.end(), numbers.begin(), numbers.end());
    pathList.insert(pathList.end(), numbers.begin(), numbers.end());
  } else {
    LOG("steer move mode not recognized!");
  }
  std::vector<GmVec> points;
  points.reserve(pathList.size() / 3);
  for (size_t i = 0; i + 2 < pathList.size(); i += 3)
    points.emplace_back(pathList[i], pathList[i + 1], pathList[i + 2]);
  // The old path is cleared before the new one is built from the collected points.
  agent->getSteerPath().clearPath();
  agent->getSteerPath().initPath(points, 1.0f);
  return 0;
}

}  // namespace

int steer_func(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  AvScene* scene = AvScene::getScene();
  AvSteerManager* steering = scene->getSteerManager();
  const std::string sub = args.read_token();
  if (sub == "help") {
    LOG("Use: steer <start|stop>");
    LOG("     steer move <character> <mode> <x> <y> <z>");
    return 0;
  }
  if (sub == "unit") {
    LOG("Unit no longer supported. Use scene.setScale()");
    return 0;
  }
  // Both words end in setEnable, which starts or stops the engine and keeps the "enable" attribute
  // in step.
  if (sub == "start" || sub == "stop") {
    if (steering) steering->setEnable(sub == "start");
    return 0;
  }
  if (sub == "move") return moveCommand(args, steering);

  static const char* const kCharacterForms[] = {"proximity", "fastinitial", "speed", "stateprefix",
                                                "type",      "facing",      "braking", "test"};
  // Unknown words are refused here, before a character name is read, so the code below can assume
  // one of the listed forms.
  if (std::find_if(std::begin(kCharacterForms), std::end(kCharacterForms),
                   [&](const char* form) { return sub == form; }) == std::end(kCharacterForms))
    return -1;

  const std::string name = args.read_token();
  AvCharacter* character = scene->getCharacter(name);
  if (!character) return -1;
  PPRAISteeringAgent* agent = steering ? steering->getSteeringAgent(name) : nullptr;
  // Checked by each form that needs it rather than once for all, because "stateprefix" and "type"
  // also work on a character that has no agent.
  auto needAgent = [&]() {
    if (!agent) LOG("No steering agent for character '%s'.", name.c_str());
    return agent != nullptr;
  };

  if (sub == "stateprefix") {
    const std::string prefix = args.read_token();
    // The agent keeps its own copy of the prefix and forwards it to the character, so going
    // through it updates both.
    if (agent) {
      agent->setSteerStateNamePrefix(prefix);
    } else {
      character->setSteerStateNamePrefix(prefix);
    }
    return 0;
  }
  if (sub == "type") {
    const std::string type = args.read_token();
    if (type == "example") {
      character->setSteerType(character->checkSteeringConfig() ? 1 : 0);
    } else if (type == "procedural") {
      character->setSteerType(2);
      if (agent) agent->desiredSpeed = 1.6f;
    } else if (type == "basic") {
      character->setSteerType(0);
    } else {
      return -1;
    }
    return 0;
  }
  if (sub == "fastinitial") {
    const std::string word = args.read_token();
    if (!needAgent()) return -1;
    // Any word other than "true" switches it off.
    agent->fastInitial = (word == "true");
    return 0;
  }
  if (sub == "test") {
    if (!needAgent()) return -1;
    agent->startParameterTesting();
    return 0;
  }
  float value = 0.0f;
  // The four forms left each take one number. It is read before the agent check, so a bad number
  // is refused whether or not an agent exists.
  if (!readNumber(args, sub.c_str(), value)) return -1;
  if (!needAgent()) return -1;
  if (sub == "proximity") {
    // Divided by the scene scale: at a scale of 0.01, a value of 2 is stored as 200.
    agent->distThreshold = value / scene->getScale();
  } else if (sub == "speed") {
    // Type 2 is procedural, which gets its own speed of 1.6 when the type is set, so a speed given
    // here is refused.
    if (character->getSteerType() == 2) return -1;
    agent->desiredSpeed = value;
  } else if (sub == "facing") {
    agent->facingAngle = value;
  } else if (sub == "braking") {
    // Out-of-range gains are limited, not refused: 10 becomes 4.5 and 0 becomes 1.
    agent->brakingGain = std::clamp(value, 1.0f, 4.5f);
  }
  return 0;
}

void avAddSteeringCommands(AvCommandManager& manager) { manager.insert("steer", steer_func); }
