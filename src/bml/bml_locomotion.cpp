/*
 * Translates a locomotion element into settings on the character's steering agent, commands run at
 * once, and an event that carries the move command. Agent settings are applied while parsing, in
 * an order that matters: the speed comes before the manner, which fills in a missing speed or
 * turns on step mode. Step mode then decides how the target is read, either as a direction or
 * point for steps or as the path of a move. Null results mean the behaviour is refused, while an
 * event with an empty message still stands for the element.
 */
#include "bml/bml_locomotion.h"

#include <cstdlib>
#include <vector>

#include <xercesc/dom/DOMElement.hpp>

#include "bml/bml_attribute_text.h"
#include "bml/bml_request.h"
#include "bml/bml_xml_constants.h"
#include "bml/event_request.h"
#include "commands/av_command_manager.h"
#include "commands/gm_cmd_seq.h"
#include "gm/gm_number_text.h"
#include "gm/kcom_log.h"
#include "gm/xml_escape.h"
#include "gm/xml_utils.h"
#include "scene/av_character.h"
#include "scene/av_character_steering.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "synthesis/me_ct_param_animation.h"
#include "synthesis/pa_blend_data.h"

namespace BML {

namespace {

// Each step is one queued state: a count from a message must not flood the queue.
constexpr int kMaxSteps = 1000;
// The panim command reads the blend mode and the joint before the weights; "additive false"
// with no joint plays the whole body, as the steering agent's own steps do.
constexpr const char* kStepOptions = " loop false playnow false additive false joint null";

std::string textOf(const XMLCh* name, const xercesc::DOMElement* element) {
  return xml_utils::xml_parse_string_default(name, element, "");
}

// Folds ASCII letters only, so the result does not depend on the locale. Both texts must end
// together: "tru" does not equal "true".
bool equalsIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return i == a.size() && !b[i];
}

// Six significant digits, as a plain stream writes a float.
std::string shortNumber(double value) {
  char buffer[64];
  gm_snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// Nine significant digits are enough to bring any float back unchanged when the text is read
// again.
std::string preciseNumber(double value) {
  char buffer[64];
  gm_snprintf(buffer, sizeof buffer, "%.9g", value);
  return buffer;
}

// Doubles as the test whether a name is a pawn: on false, x, z and heading keep their values. The
// height is dropped, as paths are given in the ground plane.
bool pawnPosition(AvScene* scene, const std::string& name, float& x, float& z,
                  float* heading = nullptr) {
  AvPawn* pawn = scene->getPawn(name);
  if (!pawn) return false;
  float y = 0, h = 0, p = 0, r = 0;
  pawn->get_world_offset(x, y, z, h, p, r);
  if (heading) *heading = h;
  return true;
}

// The controller must not be null; callers check it first.
bool holdsState(const MeCtParamAnimation* controller, const std::string& state) {
  return !state.empty() && controller->hasPABlend(state);
}

std::string attributeValue(const std::string& value) {
  std::string escaped;
  // Text XML cannot carry at all is left out rather than breaking the element.
  if (!xml_utils::xml_escape(value, escaped)) escaped.clear();
  return "\"" + escaped + "\"";
}

std::string stateElement(const std::string& name, bool loop, bool startNow) {
  return "<avm:states loop=" + attributeValue(loop ? "true" : "false") +
         " name=" + attributeValue(name) + " avm:startnow=" + attributeValue(startNow ? "true" : "false") +
         "/>";
}

}  // namespace

std::shared_ptr<BehaviorRequest> parse_bml_locomotion(const xercesc::DOMElement* element,
                                                      const std::string& uniqueId,
                                                      const BehaviorSyncPoints& syncPoints,
                                                      const std::shared_ptr<BmlRequest>& request,
                                                      AvScene* scene) {
  // The message may be empty: the event then has no command to carry but still has its sync
  // points.
  const auto event = [&](const std::string& message) {
    return std::make_shared<EventRequest>(uniqueId, "locomotion", syncPoints, message, "stroke");
  };
  AvCharacter* character = request ? request->actor : nullptr;
  if (!scene || !character) return nullptr;
  AvCommandManager* commands = scene->getCommandManager();
  AvCharacterSteering* steering = scene->getCharacterSteering();
  if (!steering || !steering->isSteeringRunning()) {
    LOG("Steering Engine not started. Call \"steer start\" first");
    // An event rather than null, so the behaviour is kept although there is nothing to steer.
    return event("");
  }
  const std::string name = character->getName();
  AvLocomotionAgent* agent = steering->getLocomotionAgent(name);
  if (!agent) {
    LOG("Steering Agent not attached. Check initialization");
    return event("");
  }
  const auto run = [&](const std::string& line) {
    if (commands) commands->execute(line.c_str());
  };

  // Only "false" acts, in any case; "true" and other words change nothing.
  const std::string enable = textOf(LOCO_ENABLE, element);
  if (!enable.empty() && !equalsIgnoringCase(enable, "true") && equalsIgnoringCase(enable, "false"))
    agent->stopLocomotion();

  // Done for every manner, so a step target from an earlier request does not survive into this
  // one.
  agent->clearStepTarget();
  bool stepMode = false, hasStepTarget = false;
  float stepX = 0, stepZ = 0;
  std::string stepDirection;

  // The steer command needs the character before the type; without a type it has nothing to do.
  const std::string type = textOf(ATTR_TYPE, element);
  if (!type.empty()) run("steer type " + name + " " + type);

  float value = 0;
  // Each setting changes only when its attribute can be read, so the agent otherwise keeps what it
  // has.
  if (readFloatAttribute(LOCO_PROXIMITY, element, value)) agent->setDistanceThreshold(value);
  if (readFloatAttribute(LOCO_AVM_ACCEL, element, value)) agent->setAcceleration(value);
  if (readFloatAttribute(LOCO_AVM_SCOOTACCEL, element, value)) agent->setScootAcceleration(value);
  if (readFloatAttribute(LOCO_AVM_ANGLEACCEL, element, value)) agent->setAngleAcceleration(value);
  // The default of -1 marks a missing speed; 0 and below are treated the same way below.
  const float speed = floatAttribute(LOCO_SPEED, element, -1.0f);

  // Created on first use with 1.5, so the read below finds a value. An existing attribute is left
  // alone, which keeps a limit set for the character.
  if (!character->hasAttribute("steering.pathMaxSpeed"))
    character->createDoubleAttribute("steering.pathMaxSpeed", 1.5, true, "steering", 310, false,
                                     false, false, "");
  if (speed > 0) {
    agent->setDesiredLocomotionSpeed(speed);
    agent->setPathMaxSpeed(speed);
  } else {
    agent->setPathMaxSpeed(float(character->getDoubleAttribute("steering.pathMaxSpeed")));
  }

  MeCtParamAnimation* states = character->getParamAnimationController();
  const std::string manner = textOf(LOCO_MANNER, element);
  if (!manner.empty()) {
    if (character->getSteerType() == 2) {
      LOG("This mode does not support Procedural Locomotion currently!");
      return nullptr;
    }
    // Replaces the fallback limit set above: "jog" without a speed sets both the desired speed and
    // the path limit to 2.5, whereas speed 2 with "jog" leaves both at 2.
    const auto setSpeed = [&](float byDefault) {
      // A given speed is kept (step 9 set it); the manner only fills in a missing one.
      if (speed > 0) return;
      agent->setDesiredLocomotionSpeed(byDefault);
      agent->setPathMaxSpeed(byDefault);
    };
    if (manner == "walk") {
      setSpeed(1.2f);
    } else if (manner == "jog") {
      setSpeed(2.5f);
    } else if (manner == "run") {
      setSpeed(3.5f);
    } else if (manner == "avm:step") {
      stepMode = true;
    } else if (manner == "avm:jump") {
      // Without an animation controller the jump is skipped and the element is handled as an
      // ordinary move.
      if (states) {
        const std::string& jump = agent->getStateName(AvLocomotionAgent::JumpState);
        // A jump already held is not queued a second time.
        if (holdsState(states, jump)) return event("");
        std::string line = "bml char " + name + " " + stateElement(jump, false, true);
        const std::string& locomotion = agent->getStateName(AvLocomotionAgent::LocomotionState);
        // If the character is in its locomotion state now, that state is queued again, looping,
        // behind the jump, so that movement resumes after it.
        const PABlendData* playing = states->getCurrentPABlendData();
        if (playing && playing->state() && playing->stateName() == locomotion)
          line += stateElement(locomotion, true, false);
        run(line);
        return event("");
      }
    } else {
      return nullptr;
    }
  }

  const std::string braking = textOf(LOCO_AVM_BRAKING, element);
  if (!braking.empty()) run("steer braking " + name + " " + shortNumber(textToFloat(braking)));

  const std::string facingText = textOf(LOCO_FACING, element);
  std::string facing = "-200";
  if (!facingText.empty()) {
    // Either a plain angle or a pawn name with an optional offset. "box+90" with box heading 30
    // gives 120. If the part before the sign names no pawn, the angle read from the whole text
    // stands, as for "-45". A '+' is looked for before a '-'.
    float angle = textToFloat(facingText);
    std::string pawn = facingText;
    float offset = 0;
    const size_t plus = facingText.find('+');
    const size_t minus = facingText.find('-');
    if (plus != std::string::npos) {
      pawn = facingText.substr(0, plus);
      offset = textToFloat(facingText.substr(plus + 1));
    } else if (minus != std::string::npos) {
      pawn = facingText.substr(0, minus);
      offset = -textToFloat(facingText.substr(minus + 1));
    }
    float x = 0, z = 0, heading = 0;
    if (pawnPosition(scene, pawn, x, z, &heading)) angle = heading + offset;
    facing = shortNumber(angle);
  }
  if (commands) {
    AvSimulationManager* clock = scene->getSimulationManager();
    // One time step past the present, so the facing command is due after the commands run directly
    // here.
    const double at = clock ? clock->getTime() + clock->getTimeDt() : 0.0;
    auto* later = new gmCmdSeq();
    later->insert(float(at), ("steer facing " + name + " " + facing).c_str());
    // A nonzero result means the sequence was not taken, so it is still owned here and must be
    // deleted; otherwise it is left to the command manager.
    if (commands->execute_seq(later) != 0) delete later;
  }

  agent->setFollowedCharacter(textOf(LOCO_AVM_FOLLOW, element));

  const std::string targetText = textOf(ATTR_TARGET, element);
  const std::vector<std::string> tokens = splitBlanks(targetText);
  std::string message;
  if (tokens.empty()) {
    LOG("Warning: target's format is (X Z) | (X1 Z1 X2 Z2 X3 Z3...) | backward | forward | left "
        "| right.");
  } else if (tokens.size() == 1) {
    // The direction words count only in step mode; otherwise the token has to name a pawn. A token
    // that fits neither leaves the message empty.
    const std::string& token = tokens[0];
    float x = 0, z = 0;
    if (stepMode &&
        (token == "forward" || token == "backward" || token == "left" || token == "right")) {
      stepDirection = targetText;
    } else if (pawnPosition(scene, token, x, z)) {
      if (stepMode) {
        hasStepTarget = true;
        stepX = x;
        stepZ = z;
      } else {
        message = "avm steer move " + name + " normal " + shortNumber(x) + " 0 " + shortNumber(z);
      }
    }
  } else {
    message = "avm steer move " + name + " normal ";
    // A pawn name uses one token, a coordinate pair two, and each point gets height 0. With box at
    // (5, 6), "1 2 box 3 4" becomes "1 0 2 5 0 6 3 0 4". Names are tried first, and a single
    // leftover token is dropped.
    for (size_t i = 0; i < tokens.size();) {
      float x = 0, z = 0;
      if (pawnPosition(scene, tokens[i], x, z)) {
        message += preciseNumber(x) + " 0 " + preciseNumber(z) + " ";
        ++i;
      } else if (i + 1 < tokens.size()) {
        message += tokens[i] + " 0 " + tokens[i + 1] + " ";
        i += 2;
      } else {
        ++i;
      }
    }
  }

  int steps = 1;
  // Clamped while still a float, because converting one beyond the range of int is undefined. 2.7
  // gives 2 and 5000 gives 1000; below 1 or NaN leaves one step.
  if (readFloatAttribute(LOCO_AVM_NUMSTEPS, element, value) && value >= 1) steps = int(
      value < float(kMaxSteps) ? value : float(kMaxSteps));
  if (value > float(kMaxSteps))
    LOG("parse_bml_locomotion WARNING: %g steps asked, taking %d.", double(value), kMaxSteps);

  if (stepMode) {
    if (!states) {
      LOG("Parameterized Animation Engine not setup, cannot use step control.");
      return nullptr;
    }
    const std::string& step = agent->getStateName(AvLocomotionAgent::StepState);
    // Steps start only from an idle controller that does not already hold the step state, so two
    // step requests do not mix.
    if (holdsState(states, step) || !states->isIdle()) return nullptr;
    agent->setStepAdjust(false);
    if (hasStepTarget) {
      // A pawn target is handed to the agent as a point, and the step count is not used for it.
      agent->setStepTarget(stepX, stepZ);
    } else {
      // One weight of the seven is 1, which picks a single motion of the step state: the third for
      // forward, the second for backward, the seventh for left, the fourth for right.
      const char* weights = stepDirection == "forward"    ? " 0 0 1 0 0 0 0"
                            : stepDirection == "backward" ? " 0 1 0 0 0 0 0"
                            : stepDirection == "left"     ? " 0 0 0 0 0 0 1"
                            : stepDirection == "right"    ? " 0 0 0 1 0 0 0"
                                                          : "";
      const std::string line =
          "panim schedule char " + name + " state " + step + kStepOptions + weights;
      // The same line is run once per step, so three steps queue the state three times, one after
      // another.
      for (int i = 0; i < steps; ++i) run(line);
    }
  }
  return event(message);
}

}  // namespace BML
