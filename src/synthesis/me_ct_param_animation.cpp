/*
 * Plays blended motion states into a character's pose buffer and moves the character by the
 * motions' root displacement. schedule() only fills a queue; controller_evaluate() takes its front
 * entry, binds it to the buffer layout and makes it the current state, or the next one behind a
 * transition. The current state then writes the buffer alone, or crossFade() mixes it with the
 * next until that one takes over. The displacement ends up in one world offset, which pawn, writer
 * and buffer share and the foot fix may correct. Cached buffer indices hold for one layout, so
 * controller_map_updated() must follow every layout change.
 */
#include "synthesis/me_ct_param_animation.h"

#include <algorithm>
#include <cmath>

#include "controllers/me_controller_context.h"
#include "controllers/me_controller_type_names.h"
#include "controllers/me_ct_channel_writer.h"
#include "controllers/me_frame_data.h"
#include "gm/av_object.h"
#include "gm/bool_attribute.h"
#include "gm/double_attribute.h"
#include "gm/gm_quat.h"
#include "gm/kcom_log.h"
#include "gm/qarn_math.h"
#include "skeleton/av_retarget_manager.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/sk_channel.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"
#include "synthesis/av_animation_blend.h"
#include "synthesis/av_animation_blend_manager.h"
#include "synthesis/av_animation_transition.h"
#include "synthesis/av_animation_transition_rule.h"
#include "synthesis/me_ct_ik_tree_node.h"
#include "synthesis/me_ct_ik_tree_scenario.h"
#include "synthesis/motion_analysis.h"
#include "synthesis/pa_blend.h"
#include "synthesis/pa_frame_blender.h"
#include "synthesis/pa_scene_hooks.h"
#include "synthesis/pa_time_manager.h"
#include "synthesis/pa_transition_manager.h"
#include "synthesis/pa_world_offset_tracker.h"

namespace {

const char* const kWorldOffset = "world_offset";
const char* const kDefaultBaseJoint = "base";
constexpr double kDefaultTransitionLength = 0.3;
constexpr SkChannel::Type kTransformTypes[4] = {SkChannel::XPos, SkChannel::YPos, SkChannel::ZPos,
                                                SkChannel::Quat};

// A static string, so that the functions returning a name by reference have something to refer to
// when there is no state or pawn.
const std::string& noName() {
  static const std::string kEmpty;
  return kEmpty;
}

// A null state and a state that bears the idle's name count alike, so either form of scheduling
// the idle is treated the same.
bool namesIdle(const PABlend* state) {
  return !state || state->getName() == MeTypeNames::PseudoIdle();
}

const std::string& entryName(const MeCtParamAnimation::ScheduleEntry& entry) {
  return entry.state ? entry.state->getName() : MeTypeNames::PseudoIdle();
}

// The attribute of that name and type on the pawn, or null.
template <class Attribute>
Attribute* pawnAttribute(AvmPawn* pawn, const std::string& name) {
  AvObject* object = MeController::pawn_object(pawn);
  return object ? dynamic_cast<Attribute*>(object->getAttribute(name)) : nullptr;
}

// The joint and its descendants, depth first.
void collectSubtree(const SkJoint* joint, std::vector<std::string>& names) {
  names.push_back(joint->name());
  for (const SkJoint* child : joint->children()) collectSubtree(child, names);
}

// The rotation the joint has at rest: base times pre-rotation when the joint has pre/post
// rotations, the base alone otherwise, and a default quaternion for a joint without a rotation
// part.
GmQuat restRotationOf(const SkJoint* joint) {
  const SkJointQuat* part = joint->quat();
  if (!part) return GmQuat();
  return part->has_prepost() ? part->base() * part->prerot() : part->base();
}

// The weights of parameter point (x, y, z) for the state's dimension: a 0-D state plays its
// first motion, the others ask the state. False for a state of no known kind.
bool weightsForPoint(PABlend* state, double x, double y, double z, std::vector<double>& weights) {
  // The caller sizes the list to the state's motion count beforehand; the 0-D case writes into it
  // and leaves an empty list empty.
  switch (avBlendParameterCount(state)) {
    case 0:
      if (!weights.empty()) weights[0] = 1.0;
      return true;
    case 1: state->getWeightsFromParameters(x, weights); return true;
    case 2: state->getWeightsFromParameters(x, y, weights); return true;
    case 3: state->getWeightsFromParameters(x, y, z, weights); return true;
    default: return false;
  }
}

}  // namespace

const std::string& MeCtParamAnimation::Context::context_type() const {
  return MeTypeNames::MeCtParamAnimationContext();
}

MeCtParamAnimation::MeCtParamAnimation()
    : MeCtContainer(new Context), _lastTime(AvSceneServices::currentSimulationTime()) {}

MeCtParamAnimation::MeCtParamAnimation(AvmPawn* character, MeCtChannelWriter* worldOffsetWriter)
    : MeCtContainer(new Context),
      _lastTime(AvSceneServices::currentSimulationTime()),
      _character(character),
      _baseJointName(kDefaultBaseJoint),
      _worldOffsetWriter(worldOffsetWriter) {}

MeCtParamAnimation::~MeCtParamAnimation() { reset(); }

const std::string& MeCtParamAnimation::controller_type() const {
  return MeTypeNames::MeCtParamAnimation();
}

const std::string& MeCtParamAnimation::characterName() const {
  AvObject* object = pawn_object(_character);
  return object ? object->getName() : noName();
}

// Scheduling

void MeCtParamAnimation::schedule(PABlend* state, std::vector<double>& weights,
                                  const ScheduleType& options) {
  // The entry is a copy of everything the state needs to start, because that happens in a later
  // evaluation, when the caller's options are gone.
  ScheduleEntry entry;
  entry.state = state;
  entry.wrapMode = options.wrapMode;
  entry.scheduleMode = options.scheduleMode;
  entry.blendMode = options.blendMode;
  entry.partialJoint = options.jointName;
  entry.directPlay = options.directPlay;
  entry.stateTimeOffset = float(options.stateTimeOffset);
  entry.stateTrim = float(options.stateTrim);
  entry.playSpeed = float(options.playSpeed);
  entry.duration = float(options.duration);
  // Runs before the motion count is read below, for the fallback weights and for the refusal of a
  // state without motions.
  if (auto* scriptable = dynamic_cast<AvAnimationBlend*>(state)) scriptable->validateState();
  // Simulation time at the call plus the offset. startQueuedStates() compares it with the
  // evaluation time, so with an offset of 0.5 a state scheduled at 10.0 cannot start before 10.5.
  entry.startTime = AvSceneServices::currentSimulationTime() + options.timeOffset;

  double length = kDefaultTransitionLength;
  // Three sources, the later one winning: the built-in 0.3, the pawn's attribute, the option. A
  // negative value means "not given": attribute 0.5 with option -1 gives 0.5, while option 0 gives
  // 0.
  if (auto* attribute = pawnAttribute<DoubleAttribute>(_character, "defaultTransition"))
    if (attribute->getValue() >= 0.0) length = attribute->getValue();
  if (options.transitionLength >= 0.0) length = options.transitionLength;
  entry.transitionLength = float(length);

  const bool idle = namesIdle(state);
  // The idle has no motions and so needs no weights; any other state gets its first motion in
  // full. The list belongs to the caller, who sees it filled in after the call.
  if (weights.empty() && !idle) {
    LOG("MeCtParamAnimation::schedule Warning: state %s has no weights assigned.",
        state->getName().c_str());
    weights.assign(size_t(state->getNumMotions()), 0.0);
    if (!weights.empty()) weights[0] = 1.0;
  }
  // Refused before it reaches the queue: blend data without motions would have nothing to play.
  // The idle is exempt, as it never has any.
  if (!idle && state->getNumMotions() == 0) {
    LOG("MeCtParamAnimation::schedule ERR: state %s has no motions attached.",
        state->getName().c_str());
    return;
  }
  entry.weights = weights;
  _queue.push_back(std::move(entry));
  // A quiet controller returns before it looks at the queue, so without this the new entry would
  // never start.
  _quiet = false;
}

void MeCtParamAnimation::schedule(PABlend* state, std::vector<double>& weights,
                                  PABlendData::WrapMode wrapMode,
                                  PABlendData::ScheduleMode scheduleMode,
                                  PABlendData::BlendMode blendMode, const std::string& jointName,
                                  bool directPlay, double timeOffset, double stateTimeOffset,
                                  double stateTrim, double transitionLength) {
  // Play speed and duration have no parameter here and keep their defaults: speed 1, and a
  // negative duration, which leaves that speed alone.
  ScheduleType options;
  options.wrapMode = wrapMode;
  options.scheduleMode = scheduleMode;
  options.blendMode = blendMode;
  options.jointName = jointName;
  options.directPlay = directPlay;
  options.timeOffset = timeOffset;
  options.stateTimeOffset = stateTimeOffset;
  options.stateTrim = stateTrim;
  options.transitionLength = transitionLength;
  schedule(state, weights, options);
}

void MeCtParamAnimation::schedule(PABlend* state, PABlendData::WrapMode wrapMode,
                                  PABlendData::ScheduleMode scheduleMode,
                                  PABlendData::BlendMode blendMode, const std::string& jointName,
                                  bool directPlay, double x, double y, double z,
                                  double timeOffset, double stateTimeOffset, double stateTrim,
                                  double transitionLength) {
  // One weight for each motion, as the weight calculation expects. A null state gets an empty
  // list, which the scheduling accepts for the idle.
  std::vector<double> weights(state ? size_t(state->getNumMotions()) : 0, 0.0);
  if (state && !weightsForPoint(state, x, y, z, weights))
    LOG("Unknown state type. What is this?");
  schedule(state, weights, wrapMode, scheduleMode, blendMode, jointName, directPlay, timeOffset,
           stateTimeOffset, stateTrim, transitionLength);
}

void MeCtParamAnimation::scheduleIdle(double transitionLength) {
  // The scheduling takes its weights by non-const reference, so even the empty list needs a
  // variable. A negative transition length passed in here selects the default one.
  std::vector<double> none;
  schedule(nullptr, none, PABlendData::Loop, PABlendData::Queued, PABlendData::Overwrite, "",
           true, 0.0, 0.0, 0.0, transitionLength);
}

// Weights

void MeCtParamAnimation::updateWeights(const std::vector<double>& weights) {
  if (!_current) return;
  const PABlend* state = _current->state();
  const size_t count = state ? size_t(state->getNumMotions()) : 0;
  // Weights are matched to motions by position, so a list of another length has no meaning for
  // this state and the old weights stay.
  if (weights.size() != count) return;
  double sum = 0.0;
  for (double w : weights) sum += w;
  std::vector<double>& own = _current->weights();
  // updateWeights() without arguments passes the state's own list, which must not be copied onto
  // itself.
  if (&own != &weights) own = weights;
  // Small errors are accepted as they are, not rescaled: 0.5 and 0.45 stay, since 0.95 is within
  // 0.1 of 1. With 0.5 and 0.2 the sum is 0.7, and the list becomes 1, 0.
  if (std::fabs(sum - 1.0) > 0.1) {
    std::fill(own.begin(), own.end(), 0.0);
    if (!own.empty()) own[0] = 1.0;
  }
  // The keys are refreshed for the new weights first, then the local time within them; a pending
  // transition follows last, so that its ease intervals match the new timing.
  _current->timeManager().updateKeys();
  _current->timeManager().updateLocalTime();
  if (_transition) _transition->updateEaseIntervals();
}

void MeCtParamAnimation::updateWeights() {
  if (_current) updateWeights(_current->weights());
}

int MeCtParamAnimation::getNumWeights() const {
  return _current && _current->state() ? _current->state()->getNumMotions() : 0;
}

const std::string& MeCtParamAnimation::getNextStateName() const {
  return _next ? _next->stateName() : noName();
}

// Evaluation asks this before it schedules the idle, so that waiting for the idle to start does
// not add another one every frame.
bool MeCtParamAnimation::hasPABlend(const std::string& name) const {
  if ((_current ? _current->stateName() : noName()) == name) return true;
  if (getNextStateName() == name) return true;
  for (const ScheduleEntry& entry : _queue)
    if (entryName(entry) == name) return true;
  return false;
}

bool MeCtParamAnimation::isIdle() const {
  // No current state counts as idle too, so the answer is true right after reset(). A next state
  // makes it false even if that state is the idle, because its fade is still to finish.
  const bool currentIdle = !_current || _current->isIdle();
  return currentIdle && getNextStateName().empty() && _queue.empty();
}

void MeCtParamAnimation::reset() {
  // The transition goes first, as it was made from pointers to the two blend data destroyed after
  // it.
  _transition.reset();
  _next.reset();
  _current.reset();
  _queue.clear();
  // With nothing current any more, the next evaluation has to run in full to schedule the idle
  // again.
  _quiet = false;
}

// Starting states

bool MeCtParamAnimation::bindBlendData(PABlendData& data) {
  // Without a context there are no channels to bind to; the caller keeps the entry queued and
  // tries again.
  MeControllerContext* c = context();
  if (!c) return false;
  GmQuat rest;
  // Three cases: a skeleton must have the base joint, a character without a skeleton fails, and a
  // controller without a character goes on with the default rest rotation.
  if (SkSkeleton* skeleton = pawn_skeleton(_character)) {
    SkJoint* base = skeleton->search_joint(data.baseJointName());
    if (!base) return false;
    rest = restRotationOf(base);
    // Only the ground part is kept. It is one value for the whole controller, replaced at each
    // binding, and advanceWorldOffset() turns the deltas about it.
    _baseGroundOffset = GmVec(base->offset().x, 0.0f, base->offset().z);
  } else if (_character) {
    return false;
  }
  // Blender and tracker look up the same base joint and get the same rest rotation: one writes the
  // base's pose, the other takes out its travel, and they have to agree on the joint's frame.
  data.frameBlender().bindChannels(c);
  data.worldOffsetTracker().bindChannels(c);
  data.frameBlender().findBaseJointChannels(c, data.baseJointName());
  data.worldOffsetTracker().findBaseJointChannels(c, data.baseJointName());
  data.frameBlender().setRestRotation(rest);
  data.worldOffsetTracker().setRestRotation(rest);
  return true;
}

std::unique_ptr<PABlendData> MeCtParamAnimation::createBlendData(ScheduleEntry& entry) {
  const auto blendMode = PABlendData::BlendMode(entry.blendMode);
  const auto wrapMode = PABlendData::WrapMode(entry.wrapMode);
  const auto scheduleMode = PABlendData::ScheduleMode(entry.scheduleMode);
  std::unique_ptr<PABlendData> data;
  if (entry.state) {
    data = std::make_unique<PABlendData>(entry.state, entry.weights, blendMode, wrapMode,
                                         scheduleMode, entry.stateTimeOffset, entry.stateTrim,
                                         entry.directPlay);
    SkSkeleton* skeleton = pawn_skeleton(_character);
    if (auto* scriptable = dynamic_cast<AvAnimationBlend*>(entry.state)) {
      // Retargeting needs the pawn's attribute set to true, a skeleton and a retarget from the
      // state's skeleton to the character's. If one is missing, the motions play unchanged.
      auto* online = pawnAttribute<BoolAttribute>(_character, "onlineRetarget");
      if (skeleton && online && online->getValue()) {
        AvRetarget* retarget = AvSceneServices::get()->getRetargetManager()->getRetarget(
            scriptable->getBlendSkeleton(), skeleton->getName());
        if (retarget) data->setRetarget(retarget);
      }
    }
    data->setTransitionLength(entry.transitionLength);
    data->setPlaySpeed(entry.playSpeed);
    data->setBaseJointName(_baseJointName);
    // A wanted duration overrides the play speed set above: keys from 0 to 2 with a duration of 4
    // give speed 0.5. Zero and negative durations leave the speed alone.
    if (entry.duration > 0.0f) {
      const PATimeManager& clock = data->timeManager();
      data->setPlaySpeed(float((clock.lastKey() - clock.firstKey()) / double(entry.duration)));
    }
    // An empty name is no joint (the skeleton's search would answer one for it).
    SkJoint* partial = skeleton && !entry.partialJoint.empty()
                           ? skeleton->search_joint(entry.partialJoint)
                           : nullptr;
    // Naming the joints makes the state partial, and a partial state does not move the world
    // offset. An unknown joint name leaves the list unset, so the whole frame is written.
    if (partial) {
      std::vector<std::string> names;
      collectSubtree(partial, names);
      data->frameBlender().setJointNames(std::move(names));
    }
  } else {
    // The idle's blend data is made from the name alone, without state or weights. Retarget, play
    // speed and partial joint do not apply to it.
    data = std::make_unique<PABlendData>(MeTypeNames::PseudoIdle(), std::vector<double>(),
                                         blendMode, wrapMode, scheduleMode, entry.stateTimeOffset,
                                         entry.stateTrim, entry.directPlay);
    data->setTransitionLength(entry.transitionLength);
    data->setBaseJointName(_baseJointName);
  }
  if (!bindBlendData(*data)) {
    // The idle state is the controller's own, tried whenever nothing plays: a skeleton without
    // the base joint (most BVH skeletons) simply has no parameterised animation, which is no
    // error of the user's. A state someone scheduled is.
    if (!entry.failedOnce && entry.state)
      LOG("MeCtParamAnimation::schedule ERR: state %s cannot start on character %s: %s",
          entryName(entry).c_str(), characterName().c_str(),
          context() ? ("its skeleton has no joint " + _baseJointName).c_str()
                    : "the controller is not in a controller tree");
    // The flag lives in the queue entry, which stays queued after a failure, so that the retries
    // in later frames log nothing more.
    entry.failedOnce = true;
    return nullptr;
  }
  return data;
}

void MeCtParamAnimation::startQueuedStates(double time) {
  // Only the front entry is considered: an entry that is not due yet holds back those behind it,
  // and nothing starts while a transition is pending or running.
  if (_queue.empty() || _queue.front().startTime > time || _transition) return;
  ScheduleEntry& entry = _queue.front();
  // Fading from idle to idle would change nothing, so the entry is dropped.
  if (_current && _current->isIdle() && namesIdle(entry.state)) {
    _queue.pop_front();
    return;
  }
  // With nothing playing there is nothing to fade from: the state starts at once and its
  // transition length is not used for the start.
  if (!_current) {
    _next.reset();
    std::unique_ptr<PABlendData> data = createBlendData(entry);
    if (!data) return;
    _current = std::move(data);
    _current->setActive(true);
    _queue.pop_front();
    return;
  }

  // Looked up by the two state names. A null entry, the idle, has no state to look up and gets a
  // timed fade.
  const AvAnimationTransition* defined = nullptr;
  if (entry.state)
    if (AvAnimationBlendManager* manager = PASceneHooks::sceneBlendManager())
      defined = manager->getTransition(_current->stateName(), entry.state->getName());
  // A state that cannot start stays queued and is tried again, as when nothing plays.
  std::unique_ptr<PABlendData> next = createBlendData(entry);
  if (!next) return;
  _next = std::move(next);
  // The next state must not count as playing yet; until the fade begins, only the current state is
  // evaluated.
  _next->setActive(false);
  if (defined) {
    _transition = std::make_unique<PATransitionManager>(_current.get(), defined, _next.get());
    // A definition with no ease-out interval on a motion of the source has no moment to start
    // at: it would wait for ever and hold every later state back. It plays as a plain fade.
    if (_transition->easeOutStarts().empty()) {
      _transition.reset();
      defined = nullptr;
    }
  }
  if (defined) {
    // The next state enters at the definition's ease-in start instead of its first key. The
    // previous local time is set to the same value, so that the jump there does not read as
    // elapsed time, and the motions' own times are then brought in line.
    PATimeManager& clock = _next->timeManager();
    clock.setLocalTime(_transition->easeInStart());
    clock.setPrevLocalTime(_transition->easeInStart());
    clock.getParallelTimes(_transition->easeInStart(), clock.localTimes());
    clock.updateMotionTimes();
  } else if (_current->isIdle() || _next->scheduleMode() == PABlendData::Now) {
    _transition = std::make_unique<PATransitionManager>(double(_next->transitionLength()));
  } else {
    // A queued state waits for the end of the current cycle. With a cycle of 2.0 and a length of
    // 0.3 the fade is set for 1.7. If 1.9 has already elapsed, the length shrinks to 0.1 and the
    // fade is set for 1.9, that is now, so it still ends with the cycle.
    const PATimeManager& clock = _current->timeManager();
    const double cycle = clock.lastKey() - clock.firstKey();
    const double elapsed = clock.getLocalTime() - clock.firstKey();
    double length = _next->transitionLength();
    if (elapsed >= cycle - length) length = cycle - elapsed;
    _transition = std::make_unique<PATransitionManager>(cycle - length, length);
  }
  // Popped only here, once blend data and transition exist; entry refers into the queue and must
  // not be used afterwards.
  _queue.pop_front();
}

// Evaluation

void MeCtParamAnimation::logTransitionWarning() const {
  std::string text = characterName() + "'s animation state transition warning. ";
  if (_current)
    text += _current->state() ? "current state: " + _current->stateName() + " "
                              : std::string("current state: null ");
  if (_next)
    text += _next->state() ? "next state: " + _next->stateName() + " "
                           : std::string("next state: null ");
  LOG("%s", text.c_str());
}

bool MeCtParamAnimation::controller_evaluate(double time, MeFrameData& frame) {
  // The time is kept even when the evaluation returns early below. Otherwise the first step after
  // a long idle would cover the whole idle period.
  const double dt = time - _lastTime;
  _lastTime = time;
  const unsigned names = PABlend::namesRevision();
  if (_quiet) {
    if (_quietNames == names) return true;
    _quiet = false;
  }
  startQueuedStates(time);

  // Nothing plays and nothing could start. The idle is put in the queue once and begins in a later
  // evaluation; this frame's buffer stays as it came in.
  if (!_current) {
    if (!hasPABlend(MeTypeNames::PseudoIdle())) {
      scheduleIdle(-1.0);
      return true;
    }
  }

  // A state played once asks for the idle early enough to fade within its own last keys: with last
  // key 2.0 and length 0.3, from 1.7 on. The checks for a next state and for an idle already
  // present keep this to one request.
  if (_current && !_current->isIdle() && !_next &&
      _current->wrapMode() == PABlendData::Once &&
      _current->timeManager().getLocalTime() >=
          _current->timeManager().lastKey() - double(_current->transitionLength()) &&
      !hasPABlend(MeTypeNames::PseudoIdle()))
    scheduleIdle(_current->transitionLength());

  // A transition passes through three stages: waiting for its moment, blending, and finished.
  // Waiting falls through, so the current state still plays alone this frame; blending writes the
  // frame and returns; finished hands over and lets the new current state play in this same frame.
  if (_transition) {
    if (!_current || !_next) {
      logTransitionWarning();
      // The source is gone but its successor is ready, so it is promoted without a fade and writes
      // its first pose in the next evaluation.
      if (!_current && _next) {
        if (_next->state()) LOG("would start state %s now", _next->stateName().c_str());
        _current = std::move(_next);
        _current->setActive(true);
        _transition.reset();
        return true;
      }
      // A transition without a destination cannot end. Everything is dropped, the queue included,
      // and the evaluation reports failure.
      if (_current && !_next) {
        LOG("scheduling problem, please check the corresponding time marks for two states.");
        reset();
        return false;
      }
      _transition.reset();
    } else if (!_transition->active()) {
      _transition->update(_current.get(), _next.get());
    } else if (_transition->blending()) {
      crossFade(dt, frame);
      return true;
    } else {
      // crossFade() has turned blending off. The transition is released before the source's blend
      // data, which the assignment destroys.
      _transition.reset();
      _current = std::move(_next);
    }
  }

  // The idle writes nothing, so the buffer passes through. Only an idle with no transition and an
  // empty queue becomes quiet; with no current state the full evaluation repeats each frame, so a
  // failed start is tried again.
  if (!_current || _current->isIdle()) {
    _quiet = _current && !_transition && _queue.empty();
    _quietNames = names;
    return true;
  }

  // Reached only while a state other than the idle plays outside a cross-fade, so rules are
  // checked neither from the idle nor during a blend.
  scheduleAutomaticTransitions();

  if (_current->active()) {
    GmBuffer<float>& buffer = frame.buffer();
    _current->evaluate(dt, buffer);
    // The offset must advance before the foot fix, which reads it back as this frame's position
    // and then replaces it with the corrected root.
    const GmMat& delta = _current->worldOffsetTracker().delta();
    if (!_current->frameBlender().hasPartialJoints()) advanceWorldOffset(delta, buffer);
    if (footFixWanted()) applyFootFix(dt, delta, buffer);
  } else {
    // Blend data that is no longer active is dropped without writing the buffer. The next
    // evaluation starts a due entry directly or schedules the idle.
    _current.reset();
  }
  return true;
}

void MeCtParamAnimation::scheduleAutomaticTransitions() {
  AvAnimationBlendManager* manager = PASceneHooks::sceneBlendManager();
  if (!manager) return;
  const std::string& source = _current->stateName();
  // Walked by index: the list of destination names would be a new list every frame.
  for (int i = 0; i < manager->getNumTransitions(); ++i) {
    const AvAnimationTransition* listed = manager->getTransitionByIndex(i);
    PABlend* from = listed->getSourcePABlend();
    PABlend* to = listed->getDestinationPABlend();
    if (!from || !to || from->getName() != source) continue;
    const std::string& destination = to->getName();
    // The list only supplies candidate pairs; the rule comes from the transition looked up by both
    // names. If several rules hold in one frame, their destinations are queued in list order.
    const AvAnimationTransition* transition = manager->getTransition(source, destination);
    AvAnimationTransitionRule* rule = transition ? transition->getTransitionRule() : nullptr;
    if (!rule) continue;
    // A rule that keeps holding while its destination is already on its way would queue the
    // destination again every frame.
    if (getNextStateName() == destination) continue;
    bool queued = false;
    for (const ScheduleEntry& entry : _queue) queued = queued || entryName(entry) == destination;
    if (queued) continue;
    if (!rule->check(PASceneHooks::characterOf(_character),
                     dynamic_cast<AvAnimationBlend*>(_current->state())))
      continue;
    // The three zeros are the parameter point, so the destination starts with its weights for (0,
    // 0, 0) and with the default transition length.
    schedule(manager->getBlend(destination), PABlendData::Loop, PABlendData::Queued,
             PABlendData::Overwrite, "", true, 0.0, 0.0, 0.0);
  }
}

void MeCtParamAnimation::crossFade(double dt, MeFrameData& frame) {
  GmBuffer<float>& buffer = frame.buffer();
  PABlendData& source = *_current;
  PABlendData& destination = *_next;
  // The fade's clock runs at the faster of the two play speeds: with speeds 1 and 2, a fade of 0.3
  // takes about 0.15 seconds.
  const double speed = std::max(source.playSpeed(), destination.playSpeed());
  const bool direct = source.directPlay() || destination.directPlay();
  const bool idle = source.isIdle() || destination.isIdle();
  const bool partial =
      source.frameBlender().hasPartialJoints() || destination.frameBlender().hasPartialJoints();
  const double rate = _transition->sourceRate();
  // Both sides start from the incoming pose, so a channel that a state does not write keeps what
  // the earlier controllers put there. For the idle that is the whole pose.
  PAMotionChannels::copyBuffer(_sourceBuffer, buffer);
  PAMotionChannels::copyBuffer(_destinationBuffer, buffer);

  GmMat sourceDelta;
  GmMat destinationDelta;
  // The ordinary path, also taken by the idle that scheduleIdle() queues, since that one has
  // direct play on. The other branch needs an idle on one side, direct play off on both and no
  // partial joints.
  if (!idle || direct || partial) {
    source.evaluate(dt * rate, _sourceBuffer);
    destination.evaluate(dt, _destinationBuffer);
    sourceDelta = source.worldOffsetTracker().delta();
    destinationDelta = destination.worldOffsetTracker().delta();
    // In direct play the idle contributes no travel, so its delta is replaced by an empty one.
    if (direct) {
      if (source.isIdle())
        sourceDelta = GmMat();
      else if (destination.isIdle())
        destinationDelta = GmMat();
    }
  } else {
    // The same flag goes to both sides, so that source and destination agree on whether the fade
    // leaves the idle or enters it.
    const bool fromIdle = source.isIdle();
    source.evaluateTransition(dt * rate, _sourceBuffer, fromIdle);
    destination.evaluateTransition(dt, _destinationBuffer, fromIdle);
    sourceDelta = source.worldOffsetTracker().delta();
    destinationDelta = destination.worldOffsetTracker().delta();
    if (!fromIdle) {
      // Into the idle: the source's base keeps where the idle started, so the fade ends on the
      // pose the idle holds.
      PAFrameBlender& blender = source.frameBlender();
      // Read before it is overwritten: the source's new base is its own base followed by the
      // transform at which the idle started. The write is skipped if the buffer is too short for
      // the base channels.
      const GmMat base = blender.readBaseTransform(_sourceBuffer.data());
      if (blender.fits(_sourceBuffer.size()))
        blender.writeBaseTransform(base * destination.worldOffsetTracker().startBaseTransform(),
                                   _sourceBuffer.data());
      sourceDelta = GmMat();
      destinationDelta = GmMat();
    }
    // The shift between the idle's anchoring and the state's is applied in one frame only, hence
    // the flag. Into the idle, the source delta has just been cleared, so what remains is the
    // inverse of the idle's start transform.
    if (!_transition->aligned()) {
      sourceDelta = fromIdle
                        ? source.worldOffsetTracker().startBaseTransform()
                        : sourceDelta * destination.worldOffsetTracker().startBaseTransform()
                                            .rigidInverse();
      _transition->setAligned(true);
    }
  }

  const GmMat delta = _transition->blend(_sourceBuffer, _destinationBuffer, context(), buffer,
                                         sourceDelta, destinationDelta, direct);
  // The blend above used the time before this step. Once the time passes the duration, blending
  // goes off, and the next evaluation promotes the destination.
  _transition->advance(speed * dt);
  if (_transition->time() > _transition->duration()) _transition->setBlending(false);
  // If either side is partial, the character stays where it is, as when a partial state plays
  // alone.
  if (!partial) advanceWorldOffset(delta, buffer);
}

void MeCtParamAnimation::findWorldOffsetChannels() {
  MeControllerContext* c = context();
  // Slots 0 to 2 are the positions and slot 3 the quaternion, whose index marks the first of its
  // four values. A missing channel becomes -1, which worldOffsetChannelFits() rejects.
  for (int k = 0; k < 4; ++k) {
    const int channel = c ? c->channels().search(kWorldOffset, kTransformTypes[k]) : -1;
    _worldOffsetIndices[k] = channel >= 0 ? c->buffer_index(channel) : -1;
  }
}

// Everything that holds a buffer index is renewed or dropped here: the offset's indices, the foot
// fix's tree and the maps of both blend data. Clearing the failure flag lets the foot fix be tried
// with the new layout.
void MeCtParamAnimation::controller_map_updated() {
  MeCtContainer::controller_map_updated();
  findWorldOffsetChannels();
  // The foot fix's tree holds the skeleton's joints and its indices the old layout.
  _footScenario.reset();
  _footFixFailed = false;
  // Layout changed: the states' maps point into the old one. A state whose base joint has gone
  // keeps unbound maps and writes nothing until it is replaced.
  for (PABlendData* data : {_current.get(), _next.get()})
    if (data) bindBlendData(*data);
}

bool MeCtParamAnimation::worldOffsetChannelFits(int k, const GmBuffer<float>& buffer) const {
  // The whole channel has to lie inside the buffer: a quaternion at index 10 needs at least 14
  // values.
  return _worldOffsetIndices[k] >= 0 &&
         _worldOffsetIndices[k] + SkChannel::size(kTransformTypes[k]) <= buffer.size();
}

GmMat MeCtParamAnimation::readWorldOffset(const GmBuffer<float>& buffer) const {
  GmMat offset;
  // The writer comes first because it holds the exact quaternion from the last write. Its seven
  // values are the position x, y, z and then the rotation w, x, y, z, in the order
  // writeWorldOffset() stores them.
  if (_worldOffsetWriter && _worldOffsetWriter->get_data().size() == 7) {
    const GmBuffer<float>& values = _worldOffsetWriter->get_data();
    GmQuat(values[3], values[4], values[5], values[6]).get_mat(offset);
    for (int k = 0; k < 3; ++k) offset[12 + k] = values[k];
    return offset;
  }
  // Channels are read one by one, and an absent one leaves its part of the matrix at the default.
  // Rotation goes in before translation, as above.
  if (worldOffsetChannelFits(3, buffer)) GmQuat(&buffer[_worldOffsetIndices[3]]).get_mat(offset);
  for (int k = 0; k < 3; ++k)
    if (worldOffsetChannelFits(k, buffer)) offset[12 + k] = buffer[_worldOffsetIndices[k]];
  return offset;
}

void MeCtParamAnimation::writeWorldOffset(const GmMat& offset, GmBuffer<float>& buffer) {
  // The offset is a product that grows by one factor a frame; normalising the rotation keeps small
  // scale errors from building up.
  GmQuat rotation(offset);
  rotation.normalize();
  const float values[7] = {offset[12], offset[13], offset[14], rotation.w,
                           rotation.x, rotation.y, rotation.z};
  const qarn::euler_t angles =
      qarn::quat_t(double(rotation.w), double(rotation.x), double(rotation.y), double(rotation.z))
          .euler();
  // The pawn keeps the offset as angles and writes them back through the writer; the exact
  // quaternion goes to the writer after it, so no rounding accumulates frame after frame.
  PASceneHooks::setPawnWorldOffset(_character, values[0], values[1], values[2], float(angles.y),
                                   float(angles.x), float(angles.z));
  if (_worldOffsetWriter && _worldOffsetWriter->get_data().size() == 7)
    _worldOffsetWriter->set_data(values);
  // The buffer gets the new offset as well, so that this frame's later readers see it. Without a
  // seven-value writer, it is also the copy that readWorldOffset() finds.
  for (int k = 0; k < 3; ++k)
    if (worldOffsetChannelFits(k, buffer)) buffer[_worldOffsetIndices[k]] = values[k];
  if (worldOffsetChannelFits(3, buffer))
    for (int k = 0; k < 4; ++k) buffer[_worldOffsetIndices[3] + k] = values[3 + k];
}

void MeCtParamAnimation::advanceWorldOffset(const GmMat& delta, GmBuffer<float>& buffer) {
  if (!_character) return;
  // Moves the base's rest point to the origin, applies the delta there and moves it back, so that
  // a turn pivots about the character. With the joint at x = 0.1 and a half turn about y, x goes
  // 0.1, 0, 0, 0.1; the delta alone would carry it to -0.1. The old offset comes last, so the
  // delta acts in the character's own frame.
  GmMat toBase;
  toBase.translation(-_baseGroundOffset.x, 0.0f, -_baseGroundOffset.z);
  GmMat fromBase;
  fromBase.translation(_baseGroundOffset.x, 0.0f, _baseGroundOffset.z);
  writeWorldOffset(toBase * delta * fromBase * readWorldOffset(buffer), buffer);
}

// The foot fix of locomotion states

bool MeCtParamAnimation::footFixWanted() const {
  // After a failed preparation the answer stays false until the channel layout changes, which also
  // keeps the failure from being logged every frame.
  if (!_character || _footFixFailed || !_current) return false;
  auto* state = dynamic_cast<AvAnimationBlend*>(_current->state());
  // The name test is a case-sensitive substring search: "SlowLocomotion" passes, "locomotion" does
  // not. applyFootFix() relies on the type and the analysis checked here.
  if (!state || !state->getMotionAnalysis() ||
      state->getName().find("Locomotion") == std::string::npos)
    return false;
  auto* wanted = pawnAttribute<BoolAttribute>(_character, "ikPostFix");
  return wanted && wanted->getValue();
}

bool MeCtParamAnimation::prepareFootFix() {
  // The tree is built once and reused in later frames, so the lookups by name below are not
  // repeated for each evaluation.
  if (_footScenario) return true;
  MeControllerContext* c = context();
  SkSkeleton* skeleton = pawn_skeleton(_character);
  SkJoint* base = skeleton ? skeleton->search_joint(kDefaultBaseJoint) : nullptr;
  if (!c || !base) {
    LOG("MeCtParamAnimation: no foot fix for character %s: %s", characterName().c_str(),
        c ? "its skeleton has no joint base" : "the controller is not in a controller tree");
    _footFixFailed = true;
    return false;
  }
  _footScenario = std::make_unique<MeCtIKTreeScenario>();
  _footScenario->buildIKTreeFromJointRoot(base, {"spine1"});
  auto indexOf = [&](const std::string& joint, SkChannel::Type type) {
    const int channel = c->channels().search(joint, type);
    return channel >= 0 ? c->buffer_index(channel) : -1;
  };
  for (int k = 0; k < 3; ++k) _footRootIndices[k] = indexOf(base->name(), kTransformTypes[k]);
  const std::vector<MeCtIKTreeNode*>& nodes = _footScenario->nodes();
  // Indices and both pose arrays run parallel to the tree's nodes: entry i of each belongs to node
  // i. They are sized here so that evaluation need not allocate.
  _footQuatIndices.resize(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i)
    _footQuatIndices[i] = indexOf(nodes[i]->name, SkChannel::Quat);
  _footInput.jointQuat.resize(nodes.size());
  _footOutput.jointQuat.resize(nodes.size());
  return true;
}

void MeCtParamAnimation::applyFootFix(double dt, const GmMat& delta, GmBuffer<float>& buffer) {
  if (!prepareFootFix()) return;
  const int size = buffer.size();
  auto fits = [size](int index, int width) { return index >= 0 && index + width <= size; };
  const GmMat world = readWorldOffset(buffer);

  // The travel of this frame in the world: the delta's step turned by the world offset.
  GmVec velocity;
  if (dt > 0.0) {
    GmMat turn = world;
    // Clearing the translation leaves a pure rotation; otherwise the character's position in the
    // world would be added to its step.
    turn.set_translation(GmVec());
    const GmVec step = delta.get_translation() * turn;
    // Only ground speed is passed on, with the height set to zero: a step of 0.05 in 0.025 seconds
    // gives 2 units a second. When dt is zero or negative, the velocity keeps its default and
    // nothing is divided.
    velocity = GmVec(float(step.x / dt), 0.0f, float(step.z / dt));
  }

  const std::vector<MeCtIKTreeNode*>& nodes = _footScenario->nodes();
  for (int k = 0; k < 3; ++k)
    if (fits(_footRootIndices[k], 1)) _footInput.rootPos[k] = buffer[_footRootIndices[k]];
  for (size_t i = 0; i < nodes.size(); ++i) {
    const int b = _footQuatIndices[i];
    // A joint the buffer does not carry keeps the rotation the skeleton has.
    _footInput.jointQuat[i] = fits(b, 4) ? GmQuat(&buffer[b]) : nodes[i]->joint->quat()->value();
  }

  // footFixWanted() has already established the state's type and that it has an analysis. The
  // motion times are those the state reached when it wrote this frame's pose.
  MotionAnalysis* analysis = static_cast<AvAnimationBlend*>(_current->state())->getMotionAnalysis();
  analysis->applyIKFix(_character, _current->timeManager().motionTimes(), *_footScenario,
                       _current->weights(), velocity, world, _footInput, _footOutput);

  for (size_t i = 0; i < nodes.size() && i < _footOutput.jointQuat.size(); ++i) {
    const int b = _footQuatIndices[i];
    // A joint without a channel took part in the solving with its skeleton rotation, but there is
    // no place to store its result.
    if (!fits(b, 4)) continue;
    const GmQuat& q = _footOutput.jointQuat[i];
    buffer[b] = q.w;
    buffer[b + 1] = q.x;
    buffer[b + 2] = q.y;
    buffer[b + 3] = q.z;
  }
  for (int k = 0; k < 3; ++k)
    if (fits(_footRootIndices[k], 1)) buffer[_footRootIndices[k]] = _footOutput.rootPos[k];
  // Replaces the offset advanced earlier in this frame, so the next frame's delta builds on the
  // corrected root.
  writeWorldOffset(_footScenario->rootMatrix(), buffer);
}
