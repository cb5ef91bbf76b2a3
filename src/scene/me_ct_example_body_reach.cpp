/*
 * Makes a character reach for a pawn, a point or a joint by running one of several reach engines
 * and mixing its pose into the animation frame. The target setters only store the goal in the
 * current engine's context and raise _startRequest; the next controller_evaluate acts on it,
 * either at once or after sending a walk command and waiting for arrival. Each evaluation then
 * reads the incoming pose, updates the engine, blends its result and writes the pose back. The
 * engines are not owned here and may be gone before the controller, so their lifelines are checked
 * before they are used.
 */
#include "scene/me_ct_example_body_reach.h"

#include <cmath>

#include "controllers/me_controller_type_names.h"
#include "controllers/me_frame_data.h"
#include "gm/gm_mat.h"
#include "gm/gm_number_text.h"
#include "gm/gm_quat.h"
#include "gm/kcom_log.h"
#include "scene/av_command_processor.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "scene/av_steering_space.h"
#include "scene/avm_character.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_pos.h"
#include "skeleton/sk_joint_quat.h"
#include "synthesis/me_ct_ik_effector_constraint.h"
#include "synthesis/me_ct_ik_tree_scenario.h"
#include "synthesis/me_ct_reach_engine.h"
#include "synthesis/reach_context.h"
#include "synthesis/reach_motion_parameter.h"
#include "synthesis/reach_state.h"

namespace {

// The step the first evaluation after a start advances by.
const float kRestartStep = 0.001f;
// Goals farther than this share of the character's height are walked to first.
const float kReachDistance = 0.35f;
// The grab speed a request leaves unset.
const float kDefaultGrabSpeed = 50.0f;
// With this action the character never walks first, however far the goal is.
const int kPointAction = 3;
// With this action the engine that already holds a pawn is preferred over the one on the goal's
// side.
const int kPutDownAction = 2;

// Nine significant digits are enough to bring a float back unchanged from its text.
std::string formatCoordinate(float value) {
  char text[32];
  gm_snprintf(text, sizeof text, "%.9g", double(value));
  return text;
}

}  // namespace

// Takes a watch on each engine and points its context back at this controller. The starting engine
// is the one of the default type; if that is -1 or has no entry, the Right engine is taken. With
// neither present there is no current engine, and evaluation leaves the frame untouched.
MeCtExampleBodyReach::MeCtExampleBodyReach(const EngineMap& engines, int defaultReachType)
    : _engines(engines), _defaultReachType(defaultReachType) {
  set_type_name(MeTypeNames::BodyReach());
  addFloatAttribute("reach.autoReturnDuration", -1.0f, &_autoReturnDuration);
  addFloatAttribute("reach.velocityScale", 1.0f, &_velocityScale);
  addBoolAttribute("reach.footIK", true, &_footIK);
  addBoolAttribute("reach.useProfileInterpolation", false, &_useProfileInterpolation);
  addBoolAttribute("reach.useRetiming", false, &_useRetiming);
  for (auto& entry : _engines) {
    if (entry.second) _engineWatches[entry.first] = entry.second->lifeline().watch();
    if (entry.second && entry.second->getContext()) entry.second->getContext()->controller = this;
  }
  auto chosen = _engines.end();
  if (_defaultReachType != -1) chosen = _engines.find(_defaultReachType);
  if (chosen == _engines.end()) chosen = _engines.find(MeCtReachEngine::Right);
  if (chosen != _engines.end()) setCurrentEngine(chosen->second);
}

MeCtExampleBodyReach::~MeCtExampleBodyReach() {
  // Entries of freed engines must go first, because the loop below calls into the ones that
  // remain.
  dropGoneEngines();
  // The engines outlive this controller: their contexts must not call back into it.
  for (auto& entry : _engines) {
    ReachContext* context = entry.second ? entry.second->getContext() : nullptr;
    // Cleared only while it still points here: another controller built on the same engines may
    // have put itself in since.
    if (context && context->controller == this) context->controller = nullptr;
  }
}

// The character keeps ownership; the map holds plain pointers, which is why the constructor needs
// the watches.
MeCtExampleBodyReach::EngineMap MeCtExampleBodyReach::enginesOf(const AvmCharacter& character) {
  EngineMap engines;
  for (const auto& entry : character.getReachEngines()) engines[entry.first] = entry.second.get();
  return engines;
}

// Engine, context and watch change together, so that the watch always speaks for the engine in
// use.
void MeCtExampleBodyReach::setCurrentEngine(MeCtReachEngine* engine) {
  _currentEngine = engine;
  _currentContext = engine ? engine->getContext() : nullptr;
  _currentWatch = engine ? engine->lifeline().watch() : GmLifeline::Watch();
}

// Judges an engine by its watch alone and never touches the engine, which may already be freed.
// Null entries stay in the map, so other loops over it have to test for them.
void MeCtExampleBodyReach::dropGoneEngines() {
  for (auto it = _engines.begin(); it != _engines.end();) {
    auto watch = _engineWatches.find(it->first);
    if (it->second && (watch == _engineWatches.end() || !watch->second.alive())) {
      if (watch != _engineWatches.end()) _engineWatches.erase(watch);
      // erase returns the next entry, so the iterator is advanced only in the other branch.
      it = _engines.erase(it);
    } else {
      ++it;
    }
  }
  if (_currentEngine && !_currentWatch.alive()) setCurrentEngine(nullptr);
}

// Gives null when the engine is gone or its character is of another type; callers have to test for
// it.
AvmCharacter* MeCtExampleBodyReach::character() const {
  return _currentEngine && _currentWatch.alive() ? dynamic_cast<AvmCharacter*>(_currentEngine->character()) : nullptr;
}

// Asks for three root position channels and then one rotation per tree node. exchangeFrame relies
// on this order: _joints[j] belongs to channel 3 + j, so both lists must grow in the same loop.
void MeCtExampleBodyReach::init(AvmPawn* pawn) {
  dropGoneEngines();
  SkChannelArray& own = channels();
  own.init();
  _joints.clear();
  if (_currentEngine) {
    MeCtIKTreeScenario& scenario = _currentEngine->getIKScenario();
    if (MeCtIKTreeNode* root = scenario.root()) {
      own.add(root->name, SkChannel::XPos);
      own.add(root->name, SkChannel::YPos);
      own.add(root->name, SkChannel::ZPos);
      for (MeCtIKTreeNode* node : scenario.nodes()) {
        _joints.push_back(node->joint);
        own.add(node->name, SkChannel::Quat);
      }
    }
    _blendWeight = _currentEngine->getFadeWeight();
  }
  own.rebuild_search_map();
  MeController::init(pawn);
}

// The three target setters each select one kind of goal and clear the marks of the others, so that
// an earlier target cannot win over the new one. Without a current engine the request is dropped.
void MeCtExampleBodyReach::setReachTargetPawn(AvPawn* pawn) {
  dropGoneEngines();
  if (!_currentContext) return;
  ReachGoal& goal = _currentContext->goal;
  goal.targetPawnName = pawn ? pawn->getName() : std::string();
  goal.usePawn = true;
  goal.useJoint = false;
  goal.targetJoint = nullptr;
  goal.getTargetPawn();  // drops a name that names no pawn
  _startRequest = true;
}

void MeCtExampleBodyReach::setReachTargetPos(const GmVec& point) {
  dropGoneEngines();
  if (!_currentContext) return;
  ReachGoal& goal = _currentContext->goal;
  // Only the position is replaced; the rest of the goal's transform keeps its earlier value.
  goal.targetTransform.translation = point;
  goal.targetPawnName.clear();
  goal.targetJoint = nullptr;
  goal.usePawn = false;
  goal.useJoint = false;
  _startRequest = true;
}

void MeCtExampleBodyReach::setReachTargetJoint(SkJoint* joint) {
  dropGoneEngines();
  if (!_currentContext) return;
  ReachGoal& goal = _currentContext->goal;
  goal.targetJoint = joint;
  goal.useJoint = true;
  goal.usePawn = false;
  goal.targetPawnName.clear();
  _startRequest = true;
}

AvmPawn* MeCtExampleBodyReach::getAttachedPawn() {
  dropGoneEngines();
  return _currentContext ? _currentContext->effector.getAttachedPawn() : nullptr;
}

void MeCtExampleBodyReach::setHandActionKind(int kind) {
  dropGoneEngines();
  if (_currentEngine) _currentEngine->setHandActionKind(kind);
}

// Being const, it cannot drop dead engines and checks the watch instead. The -1 for no live engine
// matches none of the action kinds tested in this code.
int MeCtExampleBodyReach::getHandActionKind() const {
  return _currentEngine && _currentWatch.alive() ? _currentEngine->getHandActionKind() : -1;
}

bool MeCtExampleBodyReach::controller_evaluate(double time, MeFrameData& frame) {
  dropGoneEngines();
  if (!_currentEngine || !_currentContext) return true;
  // A first evaluation has no previous time to measure a step from either.
  const float step = _restart || _previousTime < 0.0 ? kRestartStep : float(time - _previousTime);
  _restart = false;
  _previousTime = time;
  _timeStep = step;

  // The incoming pose is read before anything else, as it is both the engine's input and the base
  // of the blend.
  exchangeFrame(frame, _pose, true);
  // This may switch engines, so the local engine and context are taken only afterwards.
  decideReachStart();

  MeCtReachEngine* engine = _currentEngine;
  ReachContext& context = *_currentContext;
  engine->setFadeWeight(blendWeight());
  context.autoReturnTime = _autoReturnDuration;
  context.useProfileInterpolation = _useProfileInterpolation;
  context.useRetiming = _useRetiming;
  // A positive _reachVelocity wins outright and ignores the scale. With an engine default of 40
  // and a scale of 1.5 the speed is 60; a _reachVelocity of 30 makes it 30.
  context.reachSpeed =
      _reachVelocity > 0.0f ? _reachVelocity : engine->getDefaultReachSpeed() * _velocityScale;
  context.grabSpeed = _grabVelocity > 0.0f ? _grabVelocity : kDefaultGrabSpeed;
  engine->setFootIK(_footIK);
  // The request is handed to the context once and then cleared, so one call of a target setter
  // starts one reach.
  if (_startRequest) {
    context.startReach = true;
    _startRequest = false;
  }
  if (_endRequest) {
    context.endReach = true;
    _endRequest = false;
  }

  updateFading(step);
  ReachStateInterface* state = engine->getCurrentState();
  // An idle engine is left alone until a start is asked for; in any other state it is updated on
  // each evaluation.
  if ((state && state->stateName() != "Idle") || context.startReach)
    engine->update(_pose, float(time), step);

  if (!interpolateFrame(_pose, engine->getResultFrame(), blendWeight(), _out)) {
    // No result yet: the incoming pose passes unchanged.
    _out.rootPos = _pose.rootPos;
    _out.jointQuat = _pose.jointQuat;
  }
  applyHandConstraints(_out);
  exchangeFrame(frame, _out, false);
  return true;
}

// Copies between the frame buffer and a pose, into the pose when read is true and back out
// otherwise. The pose is first sized to the joints, so its indices match the channels set up by
// init.
void MeCtExampleBodyReach::exchangeFrame(MeFrameData& frame, BodyMotionFrame& pose, bool read) {
  if (pose.jointQuat.size() != _joints.size()) pose.jointQuat.resize(_joints.size());
  // Root x, y and z are reached as an array, which needs the three floats to lie next to each
  // other in the vector.
  float* root = &pose.rootPos.x;
  for (int axis = 0; axis < 3; ++axis) {
    const int index = own_channel_buffer_index(axis, frame);
    // A negative index means the frame has no such channel; that axis keeps what the pose held.
    if (index < 0) continue;
    if (read)
      root[axis] = frame.buffer()[index];
    else
      frame.buffer()[index] = root[axis];
  }
  for (size_t j = 0; j < _joints.size(); ++j) {
    const int index = own_channel_buffer_index(int(3 + j), frame);
    GmQuat& q = pose.jointQuat[j];
    if (index < 0) {
      // A joint without a channel gets a default rotation on reading, not one left over from an
      // earlier frame.
      if (read) q = GmQuat();
      continue;
    }
    float* v = &frame.buffer()[index];
    if (read) {
      q = GmQuat(v);
    } else {
      // The buffer holds w first, so this order must match the constructor used for reading.
      v[0] = q.w;
      v[1] = q.x;
      v[2] = q.y;
      v[3] = q.z;
    }
  }
}

// Copies the placed hand onto the joint each constraint follows. It needs a current engine, which
// controller_evaluate has already made sure of.
void MeCtExampleBodyReach::applyHandConstraints(const BodyMotionFrame& pose) {
  ReachMotionParameter* parameter = _currentEngine->getMotionParameter();
  if (!parameter) return;
  for (auto& entry : _currentEngine->getHandConstraints()) {
    EffectorJointConstraint* constraint = entry.second.get();
    SkJoint* target = constraint ? constraint->targetJoint : nullptr;
    if (!target) continue;
    // The blended pose is put on the motion parameter's skeleton first, so the matrix read below
    // shows the hand as it will be written to the frame.
    SkJoint* effector = parameter->setMotionFrame(pose, constraint->effectorName);
    if (!effector) continue;
    const GmMat& global = effector->gmat();
    const GmVec position = global.get_translation();
    SkJointPos* targetPosition = target->pos();
    // The setter keeps the value inside an axis's limits and marks the skeleton's matrices
    // stale only when the value changes.
    for (int axis = 0; axis < 3; ++axis) targetPosition->value(axis, (&position.x)[axis]);
    if (SkJointQuat* rotation = target->quat()) rotation->value(GmQuat(global.get_rotation()));
    // Done after both position and rotation are set, so the matrix takes in both.
    target->update_gmat();
  }
}

// Decides whether a requested reach starts now, waits for a walk or is given up. It leaves
// _startRequest raised only when controller_evaluate should start the reach in this same
// evaluation.
void MeCtExampleBodyReach::decideReachStart() {
  AvmCharacter* pawn = character();
  if (!pawn) return;
  float x, y, z, h, p, r;
  pawn->get_world_offset(x, y, z, h, p, r);
  const GmVec target = _currentContext->goal.getTargetTransform().translation;
  GmVec toGoal(target.x - x, 0.0f, target.z - z);
  const float distance = toGoal.norm();
  // Distance is measured on the ground, ignoring height. A character 1.8 tall reaches for goals up
  // to 0.63 away and walks to farther ones.
  const float reachDistance = kReachDistance * pawn->getHeight();

  if (getHandActionKind() == kPointAction || !_useLocomotion) {
    ReachStateInterface* state = _currentEngine->getCurrentState();
    // Engines are switched only from Idle, so a reach already under way keeps its arm.
    if (state && state->stateName() == "Idle" && _startRequest) switchReachEngine(target);
    return;
  }
  AvScene* scene = AvScene::getScene();
  AvSteeringSpace* steering = scene->getSteeringSpace();
  // If the goal is far but no steering is running, this is skipped and the reach starts in place.
  if (distance > reachDistance && !_locomotionPending && _startRequest && steering &&
      steering->isRunning()) {
    std::string name;
    // A name that cannot be put into the command ends the request here, before any walk is marked
    // as pending.
    if (!reachCommandWord(pawn->getName(), name)) {
      _startRequest = false;
      return;
    }
    // Only x and z are sent, as walking happens on the ground: a goal at x 1.5 and z -2 gives the
    // target "1.5 -2".
    const std::string command = "bml char " + name + " <locomotion target=\"" +
                                formatCoordinate(target.x) + " " + formatCoordinate(target.z) +
                                "\"/>";
    if (AvCommandProcessor* commands = scene->getCommandProcessor())
      commands->execute(command.c_str());
    else
      LOG("[Reach Controller] ERROR: no command interpreter for '%s'", command.c_str());
    _locomotionPending = true;
    // Lowered so that the arm does not start during the walk; it is raised again on arrival.
    _startRequest = false;
    return;
  }
  if (!_locomotionPending) {
    if (_startRequest) {
      LOG("reach in place\n");
      switchReachEngine(target);
    }
    return;
  }
  // Acts only in the evaluation where arrival turns from false to true, so one walk leads to one
  // decision.
  if (!pawn->steeringArrived() || pawn->steeringArrivedBefore()) return;
  _locomotionPending = false;
  // The distance was worked out anew in this call, so a goal that moved during the walk is judged
  // by where it is now.
  if (distance < reachDistance) {
    LOG("reach after locomotion\n");
    switchReachEngine(target);
    _startRequest = true;
  } else {
    LOG("[Reach Controller] Warning : Locomotion can not reach the target, dist = %f\n",
        double(distance));
    _startRequest = false;
  }
}

// Picks the arm by the side the goal lies on. Facing +z with a goal towards -x, side is 0 * 0 -
// (-1) * 1 = 1, which means Right. A goal straight ahead gives 0 and goes to Left, as does one on
// the right when there is no Right engine; without a Left engine the current type stays.
int MeCtExampleBodyReach::chooseReachType(const GmVec& target) {
  const int current = MeCtReachEngine::getReachType(_currentEngine->getReachTypeName());
  AvmCharacter* pawn = character();
  if (!pawn) return current;
  float x, y, z, h, p, r;
  pawn->get_world_offset(x, y, z, h, p, r);
  GmVec toTarget(target.x - x, 0.0f, target.z - z);
  toTarget.normalize();
  const GmVec facing = pawn->getFacingDirection();
  // The y of toTarget x facing: positive for a target on the character's right.
  const float side = toTarget.z * facing.x - toTarget.x * facing.z;
  if (side > 0.0f && _engines.count(MeCtReachEngine::Right)) return MeCtReachEngine::Right;
  if (_engines.count(MeCtReachEngine::Left)) return MeCtReachEngine::Left;
  return current;
}

// Gives the type of the first engine found with a pawn attached, or -1 when no hand holds
// anything.
int MeCtExampleBodyReach::findHoldingReachType() {
  for (auto& entry : _engines) {
    ReachContext* context = entry.second ? entry.second->getContext() : nullptr;
    if (context && context->effector.getAttachedPawn()) return entry.first;
  }
  return -1;
}

// A configured default type with an entry in the map comes first, then the holding engine for a
// put-down, then the side of the goal. If the chosen type has no engine, the current one stays in
// use.
void MeCtExampleBodyReach::switchReachEngine(const GmVec& target) {
  int type = chooseReachType(target);
  const int holding = findHoldingReachType();
  if (_defaultReachType != -1 && _engines.count(_defaultReachType))
    type = _defaultReachType;
  else if (getHandActionKind() == kPutDownAction && holding != -1)
    type = holding;
  auto found = _engines.find(type);
  if (found == _engines.end() || !found->second) return;
  MeCtReachEngine* next = found->second;
  if (next != _currentEngine) {
    ReachContext* from = _currentContext;
    ReachContext* to = next->getContext();
    if (from && to) {
      // The goal and pending flags were stored in the old context; without this copy the new
      // engine would not know what to reach for.
      to->goal = from->goal;
      to->startReach = from->startReach;
      to->endReach = from->endReach;
    }
    // Action kind and fade weight are read from the old engine, so this has to come before
    // setCurrentEngine.
    next->setHandActionKind(_currentEngine->getHandActionKind());
    next->setFadeWeight(_currentEngine->getFadeWeight());
    setCurrentEngine(next);
  }
  // Runs even when the engine did not change, and finds the character through the engine now in
  // use.
  if (AvmCharacter* pawn = character()) pawn->setCurrentReachType(type);
}
