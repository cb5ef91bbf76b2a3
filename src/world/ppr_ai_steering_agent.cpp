/*
 * Steers a character towards its goals. Each evaluate reads the character's pose, hands the
 * steering engine's agent its next goal, lets it decide, then turns its command into controller
 * speeds. The engine works in scene units multiplied by the scene scale, so values are multiplied
 * on the way in and divided on the way out. Tuning values are cached from character attributes and
 * reread when marked stale. Sending an event runs handlers that may remove this agent's character,
 * so evaluate tests for that before going on.
 */
#include "world/ppr_ai_steering_agent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gm/bool_attribute.h"
#include "gm/double_attribute.h"
#include "gm/int_attribute.h"
#include "gm/kcom_log.h"
#include "scene/av_character.h"
#include "scene/av_event_manager.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "scene/av_standard_controller.h"
#include "skeleton/av_motion_event.h"
#include "world/me_ct_basic_locomotion.h"
#include "world/av_steer_manager.h"
#include "world/steer_lib.h"
#include "world/steer_suite_engine_driver.h"

namespace {

enum class Kind { Double, Bool, Int };

// One row gives an attribute's name, type and starting value. The value is a double for the three
// kinds: a flag is 0 or 1, and a whole number is converted when used.
struct SteeringAttribute {
  const char* name;
  Kind kind;
  double value;
  int priority;
};

// The values the attributes are made with, and what updateSteeringParameters reads while one is
// missing.
constexpr SteeringAttribute kAttributes[] = {
    {"steering.basicLocoAngleGain", Kind::Double, 2, 200},
    {"steering.basicLocoScootGain", Kind::Double, 10, 210},
    {"steering.locoSpdGain", Kind::Double, 70, 220},
    {"steering.locoScootGain", Kind::Double, 2, 230},
    {"steering.paLocoAngleGain", Kind::Double, 2, 240},
    {"steering.paLocoScootGain", Kind::Double, 9, 250},
    {"steering.scootThreshold", Kind::Double, 0.1, 260},
    {"steering.speedThreshold", Kind::Double, 0.1, 270},
    {"steering.angleSpeedThreshold", Kind::Double, 10, 280},
    {"steering.distThreshold", Kind::Double, 1.8, 290},
    {"steering.distDownThreshold", Kind::Double, 0.3, 300},
    {"steering.brakingGain", Kind::Double, 1.2, 310},
    {"steering.desiredSpeed", Kind::Double, 1, 310},
    {"steering.pathAngleAcc", Kind::Double, 1000, 310},
    {"steering.pathMaxSpeed", Kind::Double, 1.5, 310},
    {"steering.pathMinSpeed", Kind::Double, 0.6, 310},
    {"steering.pathStartStep", Kind::Bool, 1, 330},
    {"steering.facingAngleThreshold", Kind::Double, 10, 340},
    {"steering.acceleration", Kind::Double, 2, 350},
    {"steering.scootAcceleration", Kind::Double, 200, 360},
    {"steering.angleAcceleration", Kind::Double, 400, 370},
    {"steering.stepAdjust", Kind::Bool, 0, 380},
    {"steering.smoothing", Kind::Bool, 1, 390},
    {"steering.pathFollowingMode", Kind::Bool, 0, 390},
    {"steering.speedWindowSize", Kind::Int, 10, 400},
    {"steering.angleWindowSize", Kind::Int, 3, 410},
    {"steering.scootWindowSize", Kind::Int, 3, 420},
    {"steering.pedMaxTurningRateMultiplier", Kind::Double, 20, 430},
    {"steering.tiltGain", Kind::Double, 2, 440},
    {"steering.terrainMode", Kind::Bool, 0, 450},
};

// Matches the full name, prefix included; a name outside the table gives 0, which reads as false
// for a flag.
double madeWith(const char* name) {
  for (const SteeringAttribute& attribute : kAttributes)
    if (std::strcmp(attribute.name, name) == 0) return attribute.value;
  return 0.0;
}

// The position in this list is the index into stateNames, so the order matters to whoever reads
// those names by index.
const char* const kStateSuffixes[6] = {"Step",          "Locomotion", "StartingLeft",
                                       "StartingRight", "IdleTurn",   "Jump"};

// Reads 0 without a scene or clock, so callers need no check of their own.
double simulationTime() {
  AvScene* scene = AvScene::peekScene();
  AvSimulationManager* clock = scene ? scene->getSimulationManager() : nullptr;
  return clock ? clock->getTime() : 0.0;
}

// The result is positive, which lets callers divide by it. A missing scene, zero, a negative scale
// or NaN gives 0.01; a position of 250 then becomes 2.5 for the engine.
float sceneScale() {
  AvScene* scene = AvScene::peekScene();
  const float scale = scene ? scene->getScale() : 0.01f;
  return scale > 0.0f ? scale : 0.01f;
}

// Steering happens on the ground plane, so height is dropped.
GmVec planar(const GmVec& v) { return GmVec(v.x, 0.0f, v.z); }

// Attributes that already exist are left alone, so a value set beforehand survives.
void createSteeringAttributes(AvCharacter& character) {
  for (const SteeringAttribute& a : kAttributes) {
    if (character.hasAttribute(a.name)) continue;
    switch (a.kind) {
      case Kind::Double:
        character.createDoubleAttribute(a.name, a.value, true, "steering", a.priority, false,
                                        false, false, "");
        break;
      case Kind::Bool:
        character.createBoolAttribute(a.name, a.value != 0.0, true, "steering", a.priority,
                                      false, false, false, "");
        break;
      case Kind::Int:
        character.createIntAttribute(a.name, int(a.value), true, "steering", a.priority, false,
                                     false, false, "");
        break;
    }
  }
}

// Built once from the table on the first call, so the names and the attributes made from them
// cannot drift apart.
const std::vector<std::string>& steeringAttributeNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const SteeringAttribute& a : kAttributes) all.emplace_back(a.name);
    return all;
  }();
  return names;
}

}  // namespace

// Brings an angle into -180 to 180, both ends included: 190 becomes -170, and 3700 is first cut to
// 100. Infinity and NaN become 0, since the loops below could not bring them into range.
float wrapDegrees(float angle) {
  if (!std::isfinite(angle)) return 0.0f;
  // Far values are brought near first, so that the steps of 360 below stay few.
  if (std::fabs(angle) > 3600.0f) angle = std::fmod(angle, 360.0f);
  while (angle > 180.0f) angle -= 360.0f;
  while (angle < -180.0f) angle += 360.0f;
  return angle;
}

PPRAISteeringAgent::PPRAISteeringAgent(AvCharacter* character) : AvSteerAgent(character) {
  updateSteerStateNames();
  // Read first: a missing attribute gives its fallback, which is the value it is made with, and
  // while the character's attributes wait, look-ups of names no waiting step makes leave them
  // waiting.
  updateSteeringParameters();
  initSteeringAttributes();
  lookAhead = 1.5f;
}

// Made on first use. evaluate tests the pointer itself before looking for queued goals, so an
// agent without any does not allocate this.
PPRAISteeringAgent::Working& PPRAISteeringAgent::working() {
  if (!_working) _working = std::make_unique<Working>();
  return *_working;
}

// The prefix wins over the character's name; a character called "bob" without a prefix gets
// "bobStep", "bobLocomotion" and so on. The names are copies, so this must run again after either
// changes.
void PPRAISteeringAgent::updateSteerStateNames() {
  AvCharacter* character = getCharacter();
  if (!character) return;
  const std::string& prefix = character->getSteerStateNamePrefix();
  const std::string base = prefix.empty() ? character->getName() : prefix;
  for (int i = 0; i < 6; ++i) stateNames[i] = base + kStateSuffixes[i];
}

// An empty name, or one that does not lead to an AvmCharacter, ends the following.
void PPRAISteeringAgent::setFollowedCharacter(const std::string& name) {
  AvScene* scene = AvScene::peekScene();
  _target = scene && !name.empty() ? dynamic_cast<AvmCharacter*>(scene->getCharacter(name))
                                   : nullptr;
}

// The callback captures the character and not this agent, so it does not depend on the agent still
// existing when it runs.
void PPRAISteeringAgent::initSteeringAttributes() {
  AvCharacter* character = getCharacter();
  if (!character) return;
  // Made with the character's other attributes, at their first look (at once if that has
  // been): a character that never steers and is never looked at carries none of them.
  character->makeAttributesWith(steeringAttributeNames(),
                                [character] { createSteeringAttributes(*character); });
}

// Copies the attributes into fields for use during the update. An attribute that is missing or has
// another type gives the table's value: an integer stored as "steering.tiltGain" is ignored and 2
// is used.
void PPRAISteeringAgent::updateSteeringParameters() {
  _parametersStale = false;
  AvCharacter* character = getCharacter();
  if (!character) return;
  // The type is tested before the value is read; the cast of a null attribute is null as well, so
  // one test covers both cases.
  auto number = [&](const char* name, double fallback) -> float {
    AvAttribute* attribute = character->getAttribute(name);
    return float(dynamic_cast<DoubleAttribute*>(attribute) ? character->getDoubleAttribute(name)
                                                           : fallback);
  };
  auto flag = [&](const char* name, bool fallback) {
    return dynamic_cast<BoolAttribute*>(character->getAttribute(name))
               ? character->getBoolAttribute(name)
               : fallback;
  };
  auto whole = [&](const char* name, int fallback) {
    return dynamic_cast<IntAttribute*>(character->getAttribute(name))
               ? character->getIntAttribute(name)
               : fallback;
  };
  auto made_number = [&](const char* name) { return number(name, madeWith(name)); };
  auto made_flag = [&](const char* name) { return flag(name, madeWith(name) != 0.0); };
  auto made_whole = [&](const char* name) { return whole(name, int(madeWith(name))); };
  basicLocoAngleGain = made_number("steering.basicLocoAngleGain");
  basicLocoScootGain = made_number("steering.basicLocoScootGain");
  locoSpdGain = made_number("steering.locoSpdGain");
  locoScootGain = made_number("steering.locoScootGain");
  paLocoAngleGain = made_number("steering.paLocoAngleGain");
  paLocoScootGain = made_number("steering.paLocoScootGain");
  scootThreshold = made_number("steering.scootThreshold");
  speedThreshold = made_number("steering.speedThreshold");
  angleSpeedThreshold = made_number("steering.angleSpeedThreshold");
  distThreshold = made_number("steering.distThreshold");
  distDownThreshold = made_number("steering.distDownThreshold");
  brakingGain = made_number("steering.brakingGain");
  desiredSpeed = made_number("steering.desiredSpeed");
  pathAngleAcc = made_number("steering.pathAngleAcc");
  pathMaxSpeed = made_number("steering.pathMaxSpeed");
  pathMinSpeed = made_number("steering.pathMinSpeed");
  pathStartStep = made_flag("steering.pathStartStep");
  facingAngleThreshold = made_number("steering.facingAngleThreshold");
  acceleration = made_number("steering.acceleration");
  scootAcceleration = made_number("steering.scootAcceleration");
  angleAcceleration = made_number("steering.angleAcceleration");
  stepAdjust = made_flag("steering.stepAdjust");
  smoothing = made_flag("steering.smoothing");
  pathFollowingMode = made_flag("steering.pathFollowingMode");
  speedWindowSize = made_whole("steering.speedWindowSize");
  angleWindowSize = made_whole("steering.angleWindowSize");
  scootWindowSize = made_whole("steering.scootWindowSize");
  pedMaxTurningRateMultiplier = made_number("steering.pedMaxTurningRateMultiplier");
  tiltGain = made_number("steering.tiltGain");
  terrainMode = made_flag("steering.terrainMode");
  // Not created unless a script makes it: without it the angle "steer facing" set stays, or a
  // change to any other steering attribute would drop it.
  facingAngle = number("steering.facingAngle", facingAngle);
}

// Looked up at each call and not kept, because the engine that owns the database can be stopped in
// between. Callers must handle null.
SteerLib::GridDatabase2D* PPRAISteeringAgent::grid() const {
  AvScene* scene = AvScene::peekScene();
  AvSteerManager* manager = scene ? scene->getSteerManager() : nullptr;
  SteerLib::SimulationEngine* engine =
      manager ? manager->getEngineDriver()->getEngine() : nullptr;
  return engine ? engine->getSpatialDatabase() : nullptr;
}

MeCtBasicLocomotion* PPRAISteeringAgent::basicLocomotion() const {
  AvCharacter* character = getCharacter();
  return character ? dynamic_cast<MeCtBasicLocomotion*>(
                         character->getStandardController(AvStandardController::BasicLocomotion))
                   : nullptr;
}

// Sends the outcome as name and status, such as "bob success". Handlers run before this returns,
// so the caller must check _removed and _agent before touching either again.
void PPRAISteeringAgent::sendLocomotionEvent(const std::string& status) {
  AvCharacter* character = getCharacter();
  AvScene* scene = AvScene::peekScene();
  AvEventManager* events = scene ? scene->getEventManager() : nullptr;
  if (!character || !events) return;
  AvMotionEvent event;
  event.setType("locomotion");
  event.setParameters(character->getName() + " " + status);
  events->handleEvent(&event, simulationTime());
}

// Starts a measurement from the current pose, or restarts one that is running. evaluate then feeds
// it through parameterTestingStep until the duration has passed.
void PPRAISteeringAgent::startParameterTesting() {
  Working& work = working();
  AvCharacter* character = getCharacter();
  if (!character) return;
  LOG("Parameter Testing Start...");
  work.testing.startTime = simulationTime();
  work.testing.active = true;
  work.testing.headingChange = 0.0f;
  work.testing.distance = 0.0f;
  float x, y, z, h, p, r;
  character->get_world_offset(x, y, z, h, p, r);
  work.testing.lastX = x;
  work.testing.lastZ = z;
  work.testing.lastHeading = wrapDegrees(h);
}

void PPRAISteeringAgent::parameterTestingStep() {
  Working& work = working();
  AvCharacter* character = getCharacter();
  // Once time is up the sums are reported as averages over the set duration, and the movement
  // since the last sample is not added.
  if (simulationTime() - work.testing.startTime > work.testing.duration) {
    work.testing.active = false;
    // Degrees to radians, so that the rate reads in radians per second.
    const float headingChange = work.testing.headingChange * 0.017453293f;
    LOG("Parameter Testing Result");
    LOG("Duration: %f", work.testing.duration);
    LOG("Velocity: %f", work.testing.distance / work.testing.duration);
    LOG("Angle Velocity: %f", headingChange / work.testing.duration);
    return;
  }
  float x, y, z, h, p, r;
  character->get_world_offset(x, y, z, h, p, r);
  // Adds up the path walked, not the distance from the start: 3 units out and 3 back count as 6.
  work.testing.distance += std::hypot(x - work.testing.lastX, z - work.testing.lastZ);
  const float heading = wrapDegrees(h);
  const float change = heading - work.testing.lastHeading;
  // Crossing the half turn from 179 to -179 reads as a change of -358. Such a jump is left out of
  // the sum, as it would look like almost a full turn the other way.
  if (std::fabs(change) < 300.0f) work.testing.headingChange += change;
  work.testing.lastX = x;
  work.testing.lastZ = z;
  work.testing.lastHeading = heading;
}

// Keeps a problem that recurs in each update from flooding the log: the text is written when it
// first appears or changes, then just a count at its 100th, 200th and later hundredth occurrences.
void PPRAISteeringAgent::reportEngineProblem(const char* message) {
  Working& work = working();
  const std::string text = message ? message : "";
  // The count test lets an empty message be logged the first time, although it equals an empty
  // lastError.
  if (text != work.lastError || work.errorRepeats == 0) {
    LOG("Problem updating agent state: %s", text.c_str());
    work.lastError = text;
    work.errorRepeats = 1;
    return;
  }
  ++work.errorRepeats;
  if (work.errorRepeats % 100 == 0) LOG("Message repeated %d times", work.errorRepeats);
}

// Works in the engine's scaled units. The grid first yields the items near the square around the
// circle, then each item measures its own overlap. The result is the deepest single overlap, not a
// sum, and 0 when there is no grid.
float PPRAISteeringAgent::computeGridPenetration(const GmVec& position, float radius,
                                                 const SteerLib::AgentInterface* exclude) {
  SteerLib::GridDatabase2D* database = grid();
  if (!database) return 0.0f;
  Working& work = working();
  // The list is kept between calls to reuse its memory, so the former items must go first.
  work.nearby.clear();
  database->getItemsInRange(work.nearby, position.x - radius, position.x + radius,
                            position.z - radius, position.z + radius, exclude);
  float deepest = 0.0f;
  for (SteerLib::SpatialDatabaseItem* item : work.nearby)
    deepest = std::max(deepest, item->computePenetration(position, radius));
  return deepest;
}

// Pulls a blocked goal straight back towards the origin until a circle of the agent's radius fits.
// A free goal comes back unchanged. If no tried place is free, the result is the last one, within
// a radius of the origin. Both points must be in the engine's scaled units.
GmVec PPRAISteeringAgent::findFreeGoalPosition(const GmVec& goalIn, const GmVec& origin) {
  float r = _agent ? _agent->radius() : 0.3f;
  // Steps of one radius: a radius that is not positive would never get anywhere.
  if (!(r > 0.0f) || !std::isfinite(r)) r = 0.3f;
  GmVec goal = goalIn;
  float p = computeGridPenetration(goal, r, _agent);
  if (!(p > 0.0f)) return goal;
  GmVec toOrigin = planar(origin - goal);
  float d = toOrigin.len();
  // Closer than one radius there is no room to search, so the origin itself is the answer.
  if (r >= d) return GmVec(origin.x, 0.0f, origin.z);
  const GmVec u = toOrigin / d;
  while (r < d) {
    // Moves past the measured overlap by 0.2, but by one radius at most: with r = 0.3 an overlap
    // of 0.05 gives a step of 0.25, and one of 0.4 a step of 0.3. As the step does not exceed r
    // and r is below d, the goal cannot pass the origin.
    const float step = std::min(p + 0.2f, r);
    goal = goal + u * step;
    p = computeGridPenetration(goal, r, _agent);
    d -= step;
    if (!(p > 0.0f)) break;
  }
  return goal;
}

// One steering update. The order matters: goals are dropped or handed over first, then the agent
// decides, then finished goals are reported, and last the controller for the character's steering
// type gets its speeds.
void PPRAISteeringAgent::evaluate(double dt) {
  AvCharacter* character = getCharacter();
  if (!character) return;
  // Attribute changes merely mark the fields stale, so several changes between two updates cost
  // one reread.
  if (_parametersStale) updateSteeringParameters();
  const float scale = sceneScale();

  float x, y, z, h, pitch, roll;
  character->get_world_offset(x, y, z, h, pitch, roll);
  position = GmVec(x, y, z);
  previousPosition = position;
  const float hr = h * 3.14159f / 180.0f;
  // Heading 0 looks along +z and 90 along +x, the convention the atan2(x, z) calls further down
  // reverse.
  facing = GmVec(std::sin(hr), 0.0f, std::cos(hr));

  // Runs before the agent is tested, so a measurement goes on even without an engine agent.
  if (isParameterTesting()) parameterTestingStep();
  if (!_agent) return;

  const int goalsBefore = _agent->getNumGoals();
  bool cancelled = false;
  SteerLib::GridDatabase2D* database = grid();
  // Without a grid the position counts as outside, since the agent could not plan there.
  const bool outside =
      !database || database->getCellIndexFromLocation(x * scale, z * scale) == -1;
  if (outside && goalsBefore > 0) {
    LOG("Character %s is out of range of grid (%f, %f). All goals will be cancelled.",
        character->getName().c_str(), x * scale, z * scale);
    _agent->clearGoals();
    // Clearing lowers the goal count, which the test after the agent's update would otherwise
    // report as success.
    cancelled = true;
    sendLocomotionEvent("failure");
    // A handler may have deleted the character or stopped the engine.
    if (_removed || !_agent) return;
  }
  // Without a goal the agent is told it stands still, whatever speed the last command left.
  if (goalsBefore == 0) commandSpeed = 0.0f;
  // The queue is a flat list of x, y, z in scene units. One goal is taken per update, and just
  // when the agent had none, so queued goals are reached in order.
  if (goalsBefore == 0 && _working && _working->goalList.size() >= 3) {
    std::vector<float>& goals = _working->goalList;
    GmVec goal(goals[0], goals[1], goals[2]);
    // Removed before it is checked, so a goal that turns out to be unusable is not tried again in
    // the next update.
    goals.erase(goals.begin(), goals.begin() + 3);
    _agent->clearGoals();
    goal = findFreeGoalPosition(goal * scale, GmVec(x, y, z) * scale);
    if (!database || database->getCellIndexFromLocation(goal.x, goal.z) == -1) {
      LOG("Goal (%f, %f) for character %s is out of range of grid.", goal.x, goal.z,
          character->getName().c_str());
      // Whoever sent the goal waits for its outcome: a dropped goal has failed.
      cancelled = true;
      sendLocomotionEvent("failure");
      if (_removed || !_agent) return;
    } else {
      SteerLib::AgentGoalInfo info;
      info.goalType = 0;
      info.targetIsRandom = false;
      info.desiredSpeed = desiredSpeed;
      info.targetLocation = GmVec(goal.x, 0.0f, goal.z);
      _agent->addGoal(info);
    }
  }

  // A goal handed over above and reached in this very update is reported too.
  const int goalsHeld = std::max(goalsBefore, _agent->getNumGoals());
  // An engine exception is logged and the update goes on with the command the agent last held.
  try {
    _agent->setPosition(GmVec(x * scale, 0.0f, z * scale));
    const float hf = h * 3.1415927f / 180.0f;
    _agent->setForward(GmVec(std::sin(hf), 0.0f, std::cos(hf)));
    _agent->setCurrentSpeed(commandSpeed);
    _agent->updateAI(float(simulationTime()), float(dt), frameNumber++);
  } catch (const Util::GenericException& problem) {
    reportEngineProblem(problem.what());
  }

  // Fewer goals than it held means one was reached: a goal added above makes goalsHeld 1, and a
  // count of 0 afterwards sends "success".
  if (!cancelled && goalsHeld > _agent->getNumGoals()) {
    sendLocomotionEvent("success");
    if (_removed || !_agent) return;
  }

  if (_target) {
    float tx, ty, tz, th, tp, tr;
    _target->get_world_offset(tx, ty, tz, th, tp, tr);
    // While the target is farther away than the threshold, its present place replaces the goals,
    // so the agent keeps chasing a moving target. This follows the success test, so clearing the
    // goals here is not taken for an arrival.
    if (std::hypot(x - tx, z - tz) > distThreshold) {
      _agent->clearGoals();
      SteerLib::AgentGoalInfo info;
      info.desiredSpeed = desiredSpeed;
      // Aims one scene unit short of the target along z: with tz = 300 and a scale of 0.01 the
      // goal lies at 2.99.
      info.targetLocation = GmVec(tx * scale, 0.0f, tz * scale - scale);
      _agent->addGoal(info);
    }
  }

  character->beginSteeringStep();

  // Type 0 drives the basic locomotion controller and type 1 the parameterised animations. When
  // the one needed is absent the update ends here, leaving commandSpeed and lastGoalCount as they
  // were.
  switch (character->getSteerType()) {
    case 0:
      if (!basicLocomotion()) return;
      commandSpeed = evaluateBasicLocomotion(float(dt), h);
      break;
    case 1:
      if (!paramAnimation()) return;
      if (pathFollowingMode) {
        evaluatePathFollowing(float(dt), x, y, z, h);
      } else {
        commandSpeed = evaluateExampleLocomotion(float(dt), x, y, z, h);
      }
      if (_removed || !_agent) return;
      break;
    default:
      break;
  }
  lastGoalCount = _agent->getNumGoals();
}

// Turns the agent's command into speed, heading, turning and sideways speed for the controller. It
// integrates its own facing and velocity in scaled units from call to call, and the returned speed
// is what the agent is told in the next update.
float PPRAISteeringAgent::evaluateBasicLocomotion(float dt, float heading) {
  AvCharacter* character = getCharacter();
  MeCtBasicLocomotion* controller = basicLocomotion();
  const SteerLib::SteeringCommand& c = _agent->steeringCommand();
  const float scale = sceneScale();

  // 1. Turning.
  GmVec f;
  if (c.aimForTargetDirection) {
    // The sign tells on which side of the present facing the target lies; the command then
    // supplies just the strength of the turn.
    const float side = dot(c.targetDirection, steerSide);
    const float k = std::fabs(c.turningAmount) * (side > 0.0f ? 0.1f : -0.1f);
    f = steerFacing + steerSide * k;
    const GmVec turnedSide(-f.z, f.y, f.x);
    // A changed sign means the turn went past the target, so the facing snaps to it and does not
    // swing to and fro. Facing (0, 0, 1) with target (0.05, 0, 1) and turning amount 1 gives (0.1,
    // 0, 1), which is too far, so the target direction is taken.
    if (side * dot(c.targetDirection, turnedSide) <= 0.0f)
      f = GmVec(c.targetDirection.x, 0.0f, c.targetDirection.z);
  } else {
    f = steerFacing + steerSide * (c.turningAmount * 0.1f);
  }
  const float fl = f.len();
  // A zero or non-finite result keeps the former facing, which avoids dividing by zero.
  if (fl > 0.0f && std::isfinite(fl)) steerFacing = f / fl;
  steerSide = GmVec(-steerFacing.z, steerFacing.y, steerFacing.x);
  steerVelocity = steerFacing * steerSpeed;

  // 2. Forward acceleration.
  float a;
  if (c.aimForTargetSpeed) {
    // Closes the speed gap in proportion: a gap of 0.5 asks for 4, and a gap of 2 asks for 16,
    // which is cut to 14.
    a = (c.targetSpeed - steerSpeed) * 8.0f;
    a = std::min(a, 14.0f);
    // Limits braking by the current speed, to 95 percent of it in a step of 1/60. At speed 0.1 a
    // target of -1 asks for -8.8 and gets -5.7; at standstill it gets 0, so the character does not
    // start backwards.
    a = std::max(a, -0.95f * 60.0f * std::fabs(steerSpeed));
  } else {
    a = c.acceleration * 14.0f;
  }
  GmVec accel = steerFacing * a + steerSide * (c.scoot * 0.4f);

  // 3. Heading error.
  const float wanted = wrapDegrees(std::atan2(c.targetDirection.x, c.targetDirection.z) * 180.0f /
                                   3.14159f);
  // Wrapping the difference picks the shorter way round: wanted 170 with heading -170 gives 340,
  // which becomes -20.
  const float error = wrapDegrees(wanted - wrapDegrees(heading));

  // 4. No goal: stop.
  if (_agent->getNumGoals() == 0) {
    character->setSteeringArrived(true);
    controller->setActive(false);
    controller->setDesiredSpeed(0.0f);
    controller->setDesiredTurningSpeed(0.0f);
    controller->setDesiredScootSpeed(0.0f);
    return 0.0f;
  }

  // 5. Integrate the velocity under the acceleration and speed limits.
  controller->setActive(true);
  const float al = accel.len();
  // Scales the whole vector, so forward and sideways parts keep their ratio: a length of 20 is
  // multiplied by 0.7.
  if (al > 14.0f) accel = accel * (14.0f / al);
  steerVelocity = steerVelocity + accel * dt;
  const float vl = steerVelocity.len();
  if (vl > 2.6f) steerVelocity = steerVelocity * (2.6f / vl);
  steerSpeed = steerVelocity.len();
  // The facing follows the velocity, sideways part included. At standstill the velocity has no
  // direction, so the old facing stays.
  if (steerSpeed > 0.0f) steerFacing = steerVelocity / steerSpeed;

  // 6. The controller's speed, heading and turning.
  controller->setDesiredSpeed(steerSpeed / scale);
  controller->setDesiredHeading(
      wrapDegrees(std::atan2(steerFacing.x, steerFacing.z) * 180.0f / 3.14159f));
  // Turning speed grows with the heading error: a gain of 2 and an error of -20 give -40.
  controller->setDesiredTurningSpeed(basicLocoAngleGain * error);

  // 7. Sideways speed.
  const float gain = basicLocoScootGain != 0.0f ? basicLocoScootGain : 1.0f;
  // Takes the gain back out of the last value sent, so the change below works on the plain speed.
  // A gain of 0 is replaced by 1 for this division, and the product at the end still gives 0.
  float q = controller->getDesiredScootSpeed() / gain;
  const float change = scootAcceleration * dt;
  if (c.scoot != 0.0f) {
    // Moves by a fixed amount towards the command: an acceleration of 200 over 1/60 of a second
    // gives about 3.3.
    q += (c.scoot > q) ? change : -change;
  } else if (std::fabs(q) < scootThreshold) {
    q = 0.0f;
  } else {
    // With no sideways command the speed fades out and stops at zero without changing sign: 2 less
    // 3.3 becomes 0, not -1.3.
    q = q > 0.0f ? std::max(0.0f, q - change) : std::min(0.0f, q + change);
  }
  controller->setDesiredScootSpeed(q * basicLocoScootGain);
  return steerSpeed;
}
