// The example steer type: walking with the character's parameterized states, and following the
// path of its goals.
#include <algorithm>
#include <cmath>

#include "commands/av_command_manager.h"
#include "gm/gm_number_text.h"
#include "gm/kcom_log.h"
#include "scene/av_character.h"
#include "scene/av_event_manager.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "skeleton/av_motion_event.h"
#include "synthesis/av_animation_blend_manager.h"
#include "synthesis/me_ct_param_animation.h"
#include "synthesis/pa_blend.h"
#include "synthesis/pa_blend_data.h"
#include "world/ppr_ai_steering_agent.h"
#include "world/steer_lib.h"

namespace {

// These options end in a blank and the two below do not, so kOnceQueued goes with blankBefore
// false and the loop options with blankBefore true. Mixing them up would run "null" and the first
// weight together or double the blank.
constexpr const char* kOnceQueued = " loop false playnow false additive false joint null ";
constexpr const char* kLoopNow = " loop true playnow true additive false joint null";
constexpr const char* kLoopQueued = " loop true playnow false additive false joint null";

// Metres per scene unit. Callers divide by it, so a missing scene or a scale of zero or less gives
// 0.01 instead.
float sceneScale() {
  AvScene* scene = AvScene::peekScene();
  const float scale = scene ? scene->getScale() : 0.01f;
  return scale > 0.0f ? scale : 0.01f;
}

// With this rounded pi a half turn comes out slightly above 180, which is one reason callers pass
// the result through wrapDegrees.
float degrees(float radians) { return radians * 180.0f / 3.14159f; }

// Moves value towards target by at most step, stopping at the target.
float approach(float value, float target, float step) {
  if (value < target) return std::min(value + step, target);
  return std::max(value - step, target);
}

}  // namespace

MeCtParamAnimation* PPRAISteeringAgent::paramAnimation() const {
  AvCharacter* character = getCharacter();
  return character ? character->getParamAnimationController() : nullptr;
}

// Null when there is no scene, no blend manager or no state of that name; callers then either
// schedule without weights or give up.
PABlend* PPRAISteeringAgent::findBlend(int state) const {
  AvScene* scene = AvScene::peekScene();
  AvAnimationBlendManager* blends = scene ? scene->getBlendManager() : nullptr;
  return blends ? blends->getBlend(stateNames[state]) : nullptr;
}

// Builds the command text in the working buffer and runs it. Weights 0.25 and 0.75 with
// blankBefore false end the command in "joint null 0.25 0.75 ". An empty list leaves the command
// without weights. Nothing happens without a command manager or a character.
void PPRAISteeringAgent::scheduleState(int state, const char* options,
                                       const std::vector<double>& weights, bool blankBefore) {
  Working& work = working();
  AvScene* scene = AvScene::peekScene();
  AvCommandManager* commands = scene ? scene->getCommandManager() : nullptr;
  AvCharacter* character = getCharacter();
  if (!commands || !character) return;
  work.command =
      "panim schedule char " + character->getName() + " state " + stateNames[state] + options;
  char number[32];
  for (double weight : weights) {
    gm_snprintf(number, sizeof(number), "%g", weight);
    if (blankBefore) work.command += ' ';
    work.command += number;
    if (!blankBefore) work.command += ' ';
  }
  // A missing state makes the command fail with its own message; walking goes on.
  commands->execute(work.command.c_str());
}

// Scheduling a null state with no weights goes straight to the controller, not through the command
// manager.
void PPRAISteeringAgent::scheduleIdle() {
  Working& work = working();
  if (MeCtParamAnimation* controller = paramAnimation()) {
    work.weights.clear();
    controller->schedule(nullptr, work.weights, MeCtParamAnimation::ScheduleType());
  }
}

// Takes the first three floats off the queue, so the caller must have checked that at least three
// are there. The queue holds scene units and the engine wants metres: at scale 0.01, a queued 150,
// 0, 200 becomes 1.5, 0, 2. The height is dropped, and the old goals are cleared so that the new
// one is the current goal.
void PPRAISteeringAgent::handOverNextGoal(float x, float z, float scale) {
  Working& work = working();
  GmVec goal(work.goalList[0], work.goalList[1], work.goalList[2]);
  work.goalList.erase(work.goalList.begin(), work.goalList.begin() + 3);
  _agent->clearGoals();
  goal = findFreeGoalPosition(goal * scale, GmVec(x, 0.0f, z) * scale);
  SteerLib::AgentGoalInfo info;
  info.desiredSpeed = desiredSpeed;
  info.targetLocation = GmVec(goal.x, 0.0f, goal.z);
  _agent->addGoal(info);
}

// Takes the position in scene units and the heading in degrees, while goals, thresholds and engine
// speeds are in metres. An engine agent, a character and its animation controller must exist.
// Steps 5 to 8 return as soon as they have acted, so one update makes one such decision.
// lastGoalCount is only read here and must still hold the count of the previous update.
float PPRAISteeringAgent::evaluateExampleLocomotion(float dt, float x, float /*y*/, float z,
                                                    float h) {
  Working& work = working();
  AvCharacter* character = getCharacter();
  MeCtParamAnimation* controller = paramAnimation();
  const float s = sceneScale();
  const SteerLib::SteeringCommand& c = _agent->steeringCommand();
  const int goalsAtStart = _agent->getNumGoals();

  // 1. The facing turns by the engine's turning amount, never past its direction.
  GmVec f = _agent->forward();
  // The right-hand side of the facing: facing (0, 0, 1) gives (-1, 0, 0), and headings grow
  // towards +x, the left.
  GmVec r(-f.z, f.y, f.x);
  const float k = 0.1f * pedMaxTurningRateMultiplier;
  GmVec turned;
  if (c.aimForTargetDirection) {
    // A positive side means the target direction lies to the right. If the step carries the facing
    // past it, the sign of the side flips and the facing snaps to the target. With side 0.1 and
    // step 0.2, the side after the turn is about -0.1, so it snaps; a side of exactly 0 snaps too.
    const float side = dot(c.targetDirection, r);
    const float step = std::fabs(c.turningAmount) * k * (side > 0.0f ? 1.0f : -1.0f);
    turned = f + r * step;
    const GmVec turnedSide(-turned.z, turned.y, turned.x);
    if (side * dot(c.targetDirection, turnedSide) <= 0.0f)
      turned = GmVec(c.targetDirection.x, 0.0f, c.targetDirection.z);
  } else {
    turned = f + r * (c.turningAmount * k);
  }
  const float length = turned.len();
  // A zero or non-finite result keeps the old facing, so the engine is never handed a direction
  // that cannot be normalized.
  if (length > 0.0f && std::isfinite(length)) f = turned / length;
  turnedFacing = f;
  r = GmVec(-f.z, f.y, f.x);
  _agent->setForward(f);

  // 2. The goal: relocated when it has sat in an obstacle for a second, reached within the
  // arrival distance.
  float dist = -1.0f;
  // Remembers that step 2 has already sent "success", so that step 7 does not report the same
  // arrival twice.
  bool reached = false;
  if (goalsAtStart > 0) {
    currentGoal = _agent->currentGoal().targetLocation;
    dist = std::hypot(x * s - currentGoal.x, z * s - currentGoal.z);
    const float radius = _agent->radius();
    // The grid is queried only within ten radii of the goal, 3 m for a radius of 0.3. Farther out
    // the timer keeps its value; a free goal seen from within sets it back to zero.
    if (radius * 10.0f > dist) {
      const float p = computeGridPenetration(currentGoal, radius, _agent);
      penetrationTime = p > 0.0f ? penetrationTime + dt : 0.0f;
      if (p > 0.0f && penetrationTime > 1.0f) {
        const GmVec freed = findFreeGoalPosition(currentGoal, GmVec(x, 0.0f, z) * s);
        _agent->clearGoals();
        SteerLib::AgentGoalInfo info;
        info.desiredSpeed = desiredSpeed;
        info.targetLocation = GmVec(freed.x, 0.0f, freed.z);
        _agent->addGoal(info);
        penetrationTime = 0.0f;
      }
    }
    if (distDownThreshold > dist) {
      // Goals are cleared before the event, so a goal that a handler adds survives and is counted
      // below.
      _agent->clearGoals();
      sendLocomotionEvent("success");
      // A handler may have deleted the character or detached the agent; nothing of either may be
      // touched after that.
      if (_removed || !_agent) return commandSpeed;
      reached = true;
    }
  }

  // 3. Arrival flag and the single-step choice.
  const int goals = _agent->getNumGoals();
  if (goals == 0) character->setSteeringArrived(true);
  // The single step is chosen only when a goal appears after an update without one and is already
  // nearer than distThreshold. A goal 1.2 m away sets the flag at the default 1.8; one at 3 m
  // clears it.
  if (lastGoalCount == 0 && goals > 0 && distThreshold > dist) stepFlag = true;
  if (distThreshold < dist) stepFlag = false;

  // 4. Braking at the last goal.
  float targetSpeed = c.targetSpeed;
  // Braking is skipped while more goals are queued, so the character walks through the ones
  // between. With a gain of 1.2, a speed of 1.5 m/s starts to fall 1.8 m before the goal and is
  // down to 0.5 at 0.6 m.
  if (brakingGain * targetSpeed > dist && work.goalList.empty()) targetSpeed = dist / brakingGain;

  // 5. A near goal: one step.
  float stepDistance = 0.0f;
  GmVec offset;
  const bool stepScheduled = controller->hasPABlend(stateNames[Step]);
  if (stepFlag && !stepScheduled) {
    stepDistance = dist / s;
    offset = (currentGoal - GmVec(x, 0.0f, z) * s) / s;
  }
  if (controller->isIdle() && distDownThreshold < stepDistance) {
    // Turns the offset into the character's own frame, with side positive to the right. At heading
    // 0 an offset of (-50, 0, 100) gives forward 100 and side 50.
    const float hr = h * 3.14159f / 180.0f;
    const float forward = offset.x * std::sin(hr) + offset.z * std::cos(hr);
    const float hs = hr - 90.0f * 3.14159f / 180.0f;
    const float side = offset.x * std::sin(hs) + offset.z * std::cos(hs);
    if (!stepScheduled) {
      if (PABlend* blend = findBlend(Step)) {
        work.weights.assign(size_t(blend->getNumMotions()), 0.0);
        blend->getWeightsFromParameters(side, forward, work.weights);
        scheduleState(Step, kOnceQueued, work.weights, false);
      } else {
        scheduleState(Step, kOnceQueued, std::vector<double>(), false);
      }
    }
    return 0.0f;
  }

  // 6. Start walking: with a starting turn, or at once when a pawn stands close on the side
  // of the turn.
  if (controller->isIdle() && goals > 0 && controller->getNextStateName().empty() &&
      distDownThreshold < dist) {
    // The turn from the heading to the engine's local target, positive to the left. The target is
    // in metres, so the position is scaled first.
    const GmVec target = _agent->localTarget();
    const float a = wrapDegrees(wrapDegrees(degrees(std::atan2(target.x - x * s, target.z - z * s))) -
                                wrapDegrees(h));
    bool pawnOnTheTurnSide = false;
    AvScene* scene = AvScene::getScene();
    for (const std::string& name : scene->getPawnNames()) {
      AvPawn* pawn = scene->getPawn(name);
      if (!pawn || pawn == character) continue;
      float px, py, pz, ph, pp, pr;
      pawn->get_world_offset(px, py, pz, ph, pp, pr);
      // Pawn positions are in scene units, so the 1.5 m limit is divided by the scale: 150 units
      // at 0.01.
      if (std::hypot(px - x, pz - z) >= 1.5f / s) continue;
      const float b = wrapDegrees(wrapDegrees(degrees(std::atan2(px - x, pz - z))) - h);
      // Equal signs mean that the pawn and the turn lie on the same side; a pawn dead ahead gives
      // 0 and does not count.
      if (b * a > 0.0f) pawnOnTheTurnSide = true;
    }
    // Written afresh at each start, so a value set earlier has no effect on this choice.
    fastInitial = pawnOnTheTurnSide;
    if (fastInitial) {
      scheduleState(Locomotion, kLoopNow, std::vector<double>(), true);
    } else {
      startLocomotion(a);
    }
    return 0.0f;
  }

  // 7. The goals ran out: stop, or hand over the next pending goal.
  if (lastGoalCount != 0 && goals == 0) {
    // Fewer than three floats is not a whole goal, so the walk ends here.
    if (work.goalList.size() < 3) {
      scheduleIdle();
      if (!reached) sendLocomotionEvent("success");
    } else {
      handOverNextGoal(x, z, s);
    }
    return 0.0f;
  }

  // 8. Standing: turn to the requested facing.
  if (controller->isIdle() && std::fabs(facingAngle) <= 180.0f && getSteeringConfiguration() == 1) {
    // Wrapping picks the shorter way round: a request of -170 at heading 170 gives -340, which
    // becomes 20 to the left. The default facingAngle of -200 fails the range test above and so
    // means no request.
    adjustFacing(wrapDegrees(facingAngle - h));
    return 0.0f;
  }

  // 9.
  jumpNotPlaying = !controller->hasPABlend(stateNames[Jump]);

  // 10. Steering the playing Locomotion state.
  PABlendData* playing = controller->getCurrentPABlendData();
  if (playing && playing->state() && playing->stateName() == stateNames[Locomotion] &&
      goals > 0) {
    PABlend* blend = playing->state();
    float p0 = 0.0f, p1 = 0.0f, p2 = 0.0f;
    // The current parameters are read back from the playing weights, so smoothing continues from
    // what the character is doing now and not from the last command.
    blend->getParametersFromWeights(p0, p1, p2, playing->weights());
    const float e = wrapDegrees(wrapDegrees(degrees(std::atan2(f.x, f.z))) - wrapDegrees(h));
    if (smoothing) {
      const float q = paLocoScootGain * c.scoot;
      if (c.scoot != 0.0f) {
        // With a scoot of 0.5 the target is 4.5; at 200 per second and dt 1/60 the parameter
        // reaches 3.33 in the first update and 4.5 in the second.
        p2 = approach(p2, q, scootAcceleration * dt);
      } else if (std::fabs(p2) < scootThreshold) {
        p2 = 0.0f;
      } else {
        p2 = approach(p2, 0.0f, scootAcceleration * dt);
      }
      // The blend's speed is in scene units, but the target, threshold and acceleration are in
      // metres, hence the conversion here and back below.
      float v = p0 * s;
      if (c.aimForTargetSpeed) {
        if (std::fabs(v - targetSpeed) > speedThreshold)
          v = approach(v, targetSpeed, acceleration * dt);
      } else {
        v += acceleration * dt;
      }
      commandSpeed = v;
      p0 = v / s;
      // The wanted turning grows with the heading error: 30 degrees asks for 60. Differences
      // within angleSpeedThreshold are left alone, so small errors do not keep changing the blend.
      const float t = paLocoAngleGain * e;
      if (std::fabs(p1 - t) > angleSpeedThreshold) p1 = approach(p1, t, angleAcceleration * dt);
    } else {
      p0 = targetSpeed / s;
      p1 = paLocoAngleGain * e;
      p2 = paLocoScootGain * c.scoot;
      commandSpeed = targetSpeed;
    }
    // While a Jump is scheduled the speed is still tracked in commandSpeed, but the playing
    // weights stay untouched.
    if (jumpNotPlaying) {
      work.weights.resize(size_t(blend->getNumMotions()));
      blend->getWeightsFromParameters(p0, p1, p2, work.weights);
      controller->updateWeights(work.weights);
    }
  }
  return commandSpeed;
}

// Queues a starting turn and then looping Locomotion behind it. The three weights stand for turns
// of 0, 90 and 180 degrees: 45 gives 0.5, 0.5, 0 and -135 gives 0, 0.5, 0.5 in StartingRight. An
// angle of exactly 0 also uses StartingRight. Without a Locomotion blend only the starting turn is
// scheduled.
void PPRAISteeringAgent::startLocomotion(float a) {
  Working& work = working();
  const float magnitude = std::fabs(a);
  work.weights.assign(3, 0.0);
  if (magnitude <= 90.0f) {
    const float u = magnitude / 90.0f;
    work.weights[0] = 1.0 - u;
    work.weights[1] = u;
  } else {
    const float u = (std::min(magnitude, 180.0f) - 90.0f) / 90.0f;
    work.weights[1] = 1.0 - u;
    work.weights[2] = u;
  }
  const int starting = a > 0.0f ? StartingLeft : StartingRight;
  scheduleState(starting, kOnceQueued, work.weights, false);

  PABlend* locomotion = findBlend(Locomotion);
  if (!locomotion) {
    AvCharacter* character = getCharacter();
    LOG("No state named %s found for character %s. Cannot start locomotion.",
        stateNames[Locomotion].c_str(), character ? character->getName().c_str() : "");
    return;
  }
  const float speed = _agent ? _agent->steeringCommand().targetSpeed : desiredSpeed;
  work.weights.assign(size_t(locomotion->getNumMotions()), 0.0);
  locomotion->getWeightsFromParameters(speed / sceneScale(), 0.0, 0.0, work.weights);
  scheduleState(Locomotion, kLoopQueued, work.weights, true);
}

// Either queues an IdleTurn or reports the facing as done. After queueing it leaves facingPending
// as it was, so the path follower calls again once the controller is idle, and the then small
// angle leads to the "adjustFacing" event. A missing IdleTurn state goes straight to that event.
void PPRAISteeringAgent::adjustFacing(float a) {
  Working& work = working();
  MeCtParamAnimation* controller = paramAnimation();
  PABlend* idleTurn = findBlend(IdleTurn);
  if (std::fabs(a) > facingAngleThreshold && idleTurn && controller &&
      !controller->hasPABlend(stateNames[IdleTurn])) {
    work.weights.assign(size_t(idleTurn->getNumMotions()), 0.0);
    // The blend's angle has the opposite sign to the one used here: 30 to the left is passed as
    // -30.
    idleTurn->getWeightsFromParameters(-a, work.weights);
    scheduleState(IdleTurn, kOnceQueued, work.weights, false);
    return;
  }
  AvCharacter* character = getCharacter();
  AvScene* scene = AvScene::peekScene();
  AvEventManager* events = scene ? scene->getEventManager() : nullptr;
  facingPending = false;
  if (!character || !events) return;
  AvMotionEvent event;
  event.setType("adjustFacing");
  event.setParameters("bml chr " + character->getName() + " success");
  events->handleEvent(&event, 0.0);
}

// The event goes out before the lists are emptied, so goals that a handler queues during it are
// dropped as well. If a handler removed the agent, the clearing is skipped.
void PPRAISteeringAgent::stopLocomotion() {
  Working& work = working();
  scheduleIdle();
  sendLocomotionEvent("success");
  if (_removed) return;
  if (AvCharacter* character = getCharacter()) character->getSteerPathList().clear();
  if (_agent) _agent->clearGoals();
  work.goalList.clear();
  work.steerPath.clearPath();
  for (float& p : locomotionParameters) p = 0.0f;
}

// Works in scene units throughout, so tuning values in metres are divided by the scale. The
// look-ahead serves as top speed too: 1.5 becomes 150 units per second at scale 0.01.
void PPRAISteeringAgent::evaluatePathFollowing(float dt, float x, float y, float z, float h) {
  Working& work = working();
  MeCtParamAnimation* controller = paramAnimation();
  AvCharacter* character = getCharacter();
  const float s = sceneScale();
  const float v = lookAhead / s;
  const size_t n = work.steerPath.getPoints().size();
  const GmVec here(x, 0.0f, z);

  // 1. Start.
  if (controller->isIdle() && work.steerPath.length() > 0.0f) {
    const unsigned k = std::min<unsigned>(work.steerPath.getCurrentSegment(), unsigned(n - 1));
    const float d1 = (here - work.steerPath.getPoints()[k]).len();
    const float d2 = (here - work.steerPath.pointAt(work.steerPath.length() - 0.01f)).len();
    GmVec direction;
    const GmVec cp = work.steerPath.closestPointOnCurrentSegment(here, direction);
    pathTarget = work.steerPath.pointAt(work.steerPath.distanceOf(cp) + 1.5f / s);
    const float a = wrapDegrees(wrapDegrees(degrees(std::atan2(pathTarget.x - x, pathTarget.z - z))) -
                                wrapDegrees(h));
    // Walking starts if either the current segment's point or the path's end is more than 0.15 m
    // away. When both are nearer, the character is already there and the path is dropped without
    // an event.
    if (d1 > 0.15f / s || d2 > 0.15f / s) {
      if (pathStartStep) {
        startLocomotion(a);
      } else {
        scheduleState(Locomotion, kLoopNow, std::vector<double>(), true);
      }
    } else {
      character->getSteerPathList().clear();
      if (_agent) _agent->clearGoals();
      work.goalList.clear();
      work.steerPath.clearPath();
    }
  }

  // 2. Follow.
  PABlendData* playing = controller->getCurrentPABlendData();
  if (playing && playing->state() && playing->stateName() == stateNames[Locomotion] &&
      work.steerPath.length() != 0.0f) {
    PABlend* blend = playing->state();
    float p0 = 0.0f, p1 = 0.0f, p2 = 0.0f;
    blend->getParametersFromWeights(p0, p1, p2, playing->weights());
    const float hr = h * 3.14159f / 180.0f;
    const GmVec facingNow(std::sin(hr), 0.0f, std::cos(hr));
    GmVec direction;
    const GmVec cp = work.steerPath.closestPointOnCurrentSegment(here, direction);
    const float sigma = work.steerPath.distanceOf(cp);
    // The speed doubles as a distance, so the character aims at the point it would reach in one
    // second.
    const GmVec target = work.steerPath.pointAt(sigma + p0);
    GmVec u(target.x - x, 0.0f, target.z - z);
    const float ul = u.len();
    u = ul > 0.0f ? u / ul : GmVec();
    work.steerPath.advanceSegment(sigma + p0);

    const float m = pathMinSpeed / s;
    const float window = 1.5f * v;
    const float beta =
        std::min(2.0f * work.steerPath.turnAngle(sigma - 0.2f * window, sigma + 0.8f * window),
                 3.14159265f);
    // Slows down for bends around the character, from 0.2 of the window behind to 0.8 ahead. With
    // speeds of 60 and 150, a straight path gives 150, a 45 degree bend 105, and 90 degrees or
    // more gives 60, because the angle is doubled and capped at pi.
    const float wanted = m + (1.0f - beta / 3.14159265f) * (v - m);
    // Speed changes by half the top speed per second, 7.5 units for dt 0.1 at 150, and does not
    // stop at the wanted value, so it hovers around it.
    float speed = p0 + dt * (wanted < p0 ? -0.5f * v : 0.5f * v);

    bool finished = false;
    const float remaining = (here - work.steerPath.pointAt(work.steerPath.length() - 0.01f)).len();
    // Braking and finishing wait until the current segment's index reaches the last point. With a
    // gain of 1.2, 90 units left limit the speed to 75. Finishing needs both a short distance and
    // a speed below speedThreshold.
    if (work.steerPath.getCurrentSegment() + 1 >= n) {
      if (brakingGain * p0 > remaining) speed = remaining / brakingGain;
      if (remaining < distThreshold / s && speed < speedThreshold / s) finished = true;
    }

    // The cross product of two unit vectors can pass 1 by rounding; asin would give NaN.
    const float cross = std::clamp(u.x * facingNow.z - facingNow.x * u.z, -1.0f, 1.0f);
    // Positive when the target is to the left: facing +z with the target towards +x gives 90.
    const float error = wrapDegrees(degrees(std::asin(cross)));
    const float wantedTurn = paLocoAngleGain * error;
    const float turning = approach(p1, wantedTurn, pathAngleAcc * dt);

    float tilt = 0.0f;
    AvScene* scene = AvScene::getScene();
    // The tilt follows how far the terrain lies above or below the character's y; it reaches the
    // blend only in terrain mode.
    if (scene->getHeightfield()) tilt = tiltGain * (scene->queryTerrain(x, z, nullptr) - y);
    const float third = terrainMode ? tilt : 0.0f;

    work.weights.resize(size_t(blend->getNumMotions()));
    blend->getWeightsFromParameters(speed, turning, third, work.weights);
    controller->updateWeights(work.weights);
    locomotionParameters[0] = speed;
    locomotionParameters[1] = turning;
    locomotionParameters[2] = 0.0f;
    if (finished) {
      stopLocomotion();
      // Stopping sends an event whose handler may remove the agent. Otherwise facingPending is
      // raised, and step 3 turns the character once the controller is idle.
      if (_removed) return;
      facingPending = true;
    }
  }

  // 3. Facing, once the path is done.
  if (std::fabs(facingAngle) <= 180.0f && controller->isIdle() && facingPending)
    adjustFacing(wrapDegrees(facingAngle - h));
}
