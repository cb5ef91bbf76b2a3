/*
 * Drives one arm of a character toward a target, frame by frame. init() builds the IK tree,
 * constraints, states and a shared ReachContext over a private skeleton copy, and has to succeed
 * before the other steps do any work. Each update() puts the input pose, time step and character
 * placement into the context, runs the current state on it and may then switch state. With foot IK
 * on, solveIK() refines the context's pose with Jacobian rounds and a foot pass; otherwise that
 * pose is the result. updateMotionExamples() puts a trained interpolator into the same context.
 */
#include "synthesis/me_ct_reach_engine.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "gm/gm_box.h"
#include "gm/kcom_log.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_pos.h"
#include "skeleton/sk_joint_quat.h"
#include "synthesis/data_interpolator.h"
#include "synthesis/interpolator_factory.h"
#include "synthesis/knn_interpolator.h"
#include "synthesis/motion_example.h"
#include "synthesis/motion_profile.h"
#include "synthesis/reach_context.h"
#include "synthesis/reach_hand_action.h"
#include "synthesis/reach_motion_parameter.h"
#include "synthesis/reach_scene_interface.h"
#include "synthesis/reach_state.h"
#include "synthesis/resample_motion.h"
#include "synthesis/simple_time_warp.h"

namespace {

// Indexed by the ReachType value, so the order has to match the enum: getReachType() returns the
// matching index itself as the type.
const char* const kReachTypeNames[4] = {"Right", "Left", "RightJump", "LeftJump"};
// In the order the foot pass places them.
const char* const kFootJointNames[4] = {"l_forefoot", "r_forefoot", "l_ankle", "r_ankle"};
constexpr int kJacobianRounds = 10;

bool isLeftType(int type) { return type == MeCtReachEngine::Left || type == MeCtReachEngine::LeftJump; }

// ASCII letters only, so that no host locale changes which names match.
bool equalsIgnoringCase(const std::string& a, const char* b) {
  // Taking the byte as unsigned keeps values above 127 from turning negative; they pass through
  // unchanged and match only themselves.
  const auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
  size_t i = 0;
  for (; b[i] != '\0'; ++i)
    if (i >= a.size() || upper(static_cast<unsigned char>(a[i])) !=
                             upper(static_cast<unsigned char>(b[i])))
      return false;
  // A longer name fails here: "RightJump" against "Right" leaves the loop with i = 5 while its
  // size is 9. Without this test getReachType() would answer Right for it, since that type is
  // tried first.
  return i == a.size();
}

// The order examples are taken in. The character's set orders its pairs by pointer, which the
// heap decides: taken in that order, the reference motion and the example numbers, and so the
// reach, could change from run to run. By name, then file name and frame count; only motions
// alike in all of these fall back on their addresses.
bool takenBefore(const SkMotion* a, const SkMotion* b) {
  if (a->getName() != b->getName()) return a->getName() < b->getName();
  if (a->filename() != b->filename()) return a->filename() < b->filename();
  if (a->frames() != b->frames()) return a->frames() < b->frames();
  // std::less orders unrelated pointers consistently, which the built-in < does not promise and
  // std::sort needs.
  return std::less<const SkMotion*>()(a, b);
}

// A limited axis whose limits differ, say 0 and 0.1, can still translate; only equal limits freeze
// it.
bool axisFrozen(SkJointPos* position, int axis) {
  return position->limits(axis) && position->lower_limit(axis) == position->upper_limit(axis);
}

// Identity rotation and zero position (clamped into limited axes).
void restJoint(SkJoint* joint) {
  if (!joint) return;
  joint->quat()->value(GmQuat());
  for (int axis = 0; axis < 3; ++axis) joint->pos()->value(axis, 0.0f);
}

GmVec globalPosition(const SkJoint* joint) { return joint->gmat().get_translation(); }

}  // namespace

MeCtReachEngine::MeCtReachEngine(AvmPawn* character, SkSkeleton* skeleton)
    : _character(character), _skeleton(skeleton) {
  // A null skeleton, or one of another class, leaves the copy null, and init() then refuses to
  // build anything.
  if (auto* source = dynamic_cast<AvSkeleton*>(skeleton)) {
    // The copy has no orientation of its own: it is posed in the character's frame.
    _skeletonCopy = new AvSkeleton(*source);
    _skeletonCopy->ref();
  }
}

MeCtReachEngine::~MeCtReachEngine() {
  // The context goes before the skeleton is released: it owns the measure built over the copy, and
  // its interpolator and blended motion were given pointers into _exampleSet.
  _context.reset();
  _states.clear();
  _handActions.clear();
  if (_skeletonCopy) _skeletonCopy->unref();
}

// One axis that is not frozen is enough to stop the walk. If no joint on the way qualifies, the
// leaf at the end of the chain is returned without being tested; a null first child falls back on
// the skeleton's root.
SkJoint* MeCtReachEngine::findIKRoot(SkSkeleton* skeleton) {
  SkJoint* joint = skeleton ? skeleton->root() : nullptr;
  while (joint && joint->num_children() > 0) {
    SkJointPos* position = joint->pos();
    if (!axisFrozen(position, 0) || !axisFrozen(position, 1) || !axisFrozen(position, 2))
      return joint;
    joint = joint->child(0);
    if (!joint) return skeleton->root();
  }
  return joint;
}

// _constraints owns the object while the map and the caller hold plain pointers. The unique_ptr
// may move when the vector grows, but the constraint itself stays put, so those pointers remain
// valid.
EffectorConstantConstraint* MeCtReachEngine::addConstantConstraint(
    MeCtIKConstraintMap& map, const std::string& effectorName, const std::string& rootName) {
  auto constraint = std::make_unique<EffectorConstantConstraint>();
  constraint->weight = 1.0f;
  constraint->effectorName = effectorName;
  constraint->rootName = rootName;
  EffectorConstantConstraint* raw = constraint.get();
  map[effectorName] = raw;
  _constraints.push_back(std::move(constraint));
  return raw;
}

bool MeCtReachEngine::init(SkJoint* effectorJoint, int reachType) {
  // All refusals come before the first member is written, so a refused call leaves the engine as
  // it was constructed.
  if (reachType < Right || reachType > LeftJump) {
    LOG("MeCtReachEngine::init ERR: unknown reach type %d.", reachType);
    return false;
  }
  if (!effectorJoint) {
    LOG("MeCtReachEngine::init ERR: no hand joint for reach type %d.", reachType);
    return false;
  }
  if (!_skeletonCopy) {
    LOG("MeCtReachEngine::init ERR: the character has no skeleton to reach with.");
    return false;
  }
  _reachType = reachType;
  _effector = effectorJoint;
  _ikRoot = findIKRoot(_skeletonCopy);
  _ikScenario.buildIKTreeFromJointRoot(_ikRoot);

  // The Jacobian chain stops at the shoulder of the reaching side.
  const std::string prefix = isLeftType(reachType) ? "l_" : "r_";
  const std::string armRoot = prefix + "shoulder";
  const std::string effectorName = effectorJoint->name();
  _positionConstraint = addConstantConstraint(_effectorPositions, effectorName, armRoot);
  if (effectorJoint->num_children() > 0 && effectorJoint->child(0))
    _rotationConstraint = addConstantConstraint(_effectorRotations, effectorName, armRoot);
  // The first letter of the name picks the map, so the forefoot and ankle of one leg are solved
  // together. A foot joint the copy lacks is kept as null, which makes placeFootTargets() cancel
  // the foot pass for both legs.
  for (int i = 0; i < 4; ++i) {
    MeCtIKConstraintMap& side = kFootJointNames[i][0] == 'l' ? _leftFoot : _rightFoot;
    _footConstraints[i] = addConstantConstraint(side, kFootJointNames[i], "");
    _footJoints[i] = _skeletonCopy->search_joint(kFootJointNames[i]);
  }
  _ikScenario.setPositionConstraints(&_effectorPositions);
  _ikScenario.setRotationConstraints(&_effectorRotations);

  // The node index is the common key: the pose frames, _rotations and _affectedJoints all hold one
  // entry per tree node, in the same order. Reordering one of them alone would put rotations on
  // the wrong joints.
  const size_t nodeCount = _ikScenario.nodes().size();
  for (BodyMotionFrame* frame : {&_inputFrame, &_resultFrame, &_startFrame})
    frame->jointQuat.assign(nodeCount, GmQuat());
  _rotations.assign(nodeCount, GmQuat());
  _affectedJoints.clear();
  for (MeCtIKTreeNode* node : _ikScenario.nodes())
    _affectedJoints.push_back(_skeletonCopy->search_joint(node->name));

  auto measure = std::make_unique<ReachMotionParameter>(
      _skeletonCopy, _affectedJoints, _skeletonCopy->search_joint(effectorName), _ikRoot);
  // The plain pointer is taken before the measure is moved into the context below. The example set
  // and each example use it too, so the context must keep this measure as long as they do.
  _motionParameter = measure.get();
  _exampleSet.motionParameterFunc = _motionParameter;
  _exampleSet.skeleton = _skeletonCopy;
  _exampleSet.affectedJoints = _affectedJoints;

  ReachSceneInterface* scene = ReachSceneInterface::get();
  const float height = scene->pawnHeight(_character);
  // Lengths scale with the character: a height of 1.8 gives a reach unit of 0.036, a default speed
  // of 0.54 and a damping base of 20 * 0.036 * 0.036 = 0.02592.
  _reachUnit = 0.02f * height;
  _defaultReachSpeed = 0.3f * height;
  _dampingBase = 20.0 * double(_reachUnit) * double(_reachUnit);

  _context = std::make_unique<ReachContext>();
  ReachContext& ctx = *_context;
  ctx.characterHeight = height;
  ctx.characterName = scene->pawnName(_character);

  // _ikRoot belongs to the copy, so its counterpart is looked up by name in the character's
  // skeleton, whose matrices update() reads for the real placement.
  _characterIKRoot = _ikRoot ? _skeleton->search_joint(_ikRoot->name()) : nullptr;
  _sternoclavicular =
      _skeleton->search_joint(isLeftType(reachType) ? "l_sternoclavicular" : "r_sternoclavicular");
  GmBox box;
  box.a = GmVec(1.0f, 1.0f, 1.0f);
  box.b = GmVec(0.0f, 0.0f, 0.0f);
  if (_skeleton) box = _skeleton->getBoundingBox();
  const GmVec rootPosition = _characterIKRoot ? globalPosition(_characterIKRoot) : GmVec();
  // A point 70% of the way from corner a to corner b, kept relative to the root. With a at height
  // 0 and b at 1.8 it lies at 0.3 * 0 + 0.7 * 1.8 = 1.26 before the root's height is taken off.
  // update() uses it as the reach centre when the sternoclavicular joint is missing.
  ctx.centerOffset = box.a * 0.3f + box.b * 0.7f - rootPosition;

  ctx.reachUnit = _reachUnit;
  ctx.reachSpeed = _defaultReachSpeed;
  ctx.referenceTime = 0.0f;
  ctx.motionParameter = std::move(measure);
  // _startFrame still holds identity rotations here; the first update() replaces these poses with
  // the real input.
  ctx.targetPose = _startFrame;
  ctx.currentPose = ctx.targetPose;
  ctx.inputPose = ctx.currentPose;
  ctx.reachType = reachType;
  ctx.effector.effectorName = effectorName;
  ctx.effector.ikTarget = ctx.getEffectorTransform(_startFrame);
  if (SkJoint* copyEffector = _skeletonCopy->search_joint(effectorName))
    ctx.effector.zeroPoseMatrix = copyEffector->gmatZero();

  _states.clear();
  _states["Idle"] = std::make_unique<ReachStateIdle>();
  _states["Start"] = std::make_unique<ReachStateStart>();
  _states["Complete"] = std::make_unique<ReachStateComplete>();
  _states["NewTarget"] = std::make_unique<ReachStateNewTarget>();
  _states["PreReturn"] = std::make_unique<ReachStatePreReturn>();
  _states["Return"] = std::make_unique<ReachStateReturn>();
  _handActions.clear();
  _handActions[ReachHandAction::PickUp] = std::make_unique<ReachHandPickUpAction>();
  _handActions[ReachHandAction::Touch] = std::make_unique<ReachHandAction>();
  _handActions[ReachHandAction::PutDown] = std::make_unique<ReachHandPutDownAction>();
  _handActions[ReachHandAction::Point] = std::make_unique<ReachHandPointAction>();
  // The map owns the state and this pointer borrows it. update() uses it unchecked, so it must
  // point to a state from here on.
  _currentState = _states["Idle"].get();
  return true;
}

// Type names match by exact case, and anything else gives null before the factory is asked. The
// caller takes ownership of the result.
DataInterpolator* MeCtReachEngine::createInterpolator(const std::string& type) const {
  if (type != "KNN" && type != "Inverse" && type != "RBF") return nullptr;
  DataInterpolator* interpolator = createDataInterpolator(type);
  // Blends closer than a reach unit add nothing a hand could show.
  if (auto* knn = dynamic_cast<KNNInterpolator*>(interpolator)) knn->sampleDist = _reachUnit;
  return interpolator;
}

bool MeCtReachEngine::updateMotionExamples(const MotionSet& motions,
                                           const std::string& interpolatorType) {
  if (motions.empty() || !_context) return false;
  // The examples are measured from a root at rest, so that the placement the character happens to
  // have now does not enter their parameters.
  restJoint(_characterIKRoot);
  if (_skeletonCopy) restJoint(_skeletonCopy->root());

  SkJoint* measureRoot = _affectedJoints.empty() ? nullptr : _affectedJoints.front();
  std::vector<std::pair<int, SkMotion*>> fresh;
  // Skips other reach types, null motions and pairs already turned into examples, so passing the
  // same set again adds no duplicates.
  for (const auto& pair : motions)
    if (pair.first == _reachType && pair.second && !_examplePairs.count(pair)) fresh.push_back(pair);
  std::sort(fresh.begin(), fresh.end(), [](const auto& a, const auto& b) {
    return takenBefore(a.second, b.second);
  });
  for (const auto& pair : fresh) {
    auto* motion = dynamic_cast<AvMotion*>(pair.second);
    if (!motion) continue;
    // The first motion in sorted order becomes the reference and stays so in later calls, because
    // the warps of earlier examples were built against its duration.
    if (!_referenceMotion) _referenceMotion = motion;
    _examplePairs.insert(pair);
    auto* example = new MotionExample;
    example->motion = motion;
    example->timeWarp =
        new SimpleTimeWarp(double(_referenceMotion->duration()), double(motion->duration()));
    example->motionParameterFunc = _motionParameter;
    example->motionProfile = new MotionProfile(motion);
    measureBaseTransform(_skeletonCopy, *example, measureRoot);
    example->getMotionParameter(example->parameter);
    // An example stands for itself alone: its own index with full weight. The size has to be read
    // before the example is added, so the first gets 0, the second 1.
    example->weight.assign(1, InterpWeight(int(_exampleSet.examples.size()), 1.0f));
    _exampleSet.addMotionExample(example);
  }
  // Having no examples is no error, and the context's mode is left as it was.
  if (_exampleSet.examples.empty()) return true;

  ReachContext& ctx = *_context;
  std::unique_ptr<DataInterpolator> interpolator(createInterpolator(interpolatorType));
  if (!interpolator) {
    LOG("MeCtReachEngine::updateMotionExamples ERR: unknown interpolator type '%s'; the reach "
        "goes on without examples.",
        interpolatorType.c_str());
    ctx.exampleMode = false;
    return false;
  }
  // The old blend and interpolator are dropped before training, so a failure leaves example mode
  // off and no half-replaced pair behind.
  ctx.interpolatedMotion.reset();
  ctx.interpolator.reset();
  ctx.exampleMode = false;
  interpolator->init(&_exampleSet);
  if (!interpolator->train()) {
    LOG("MeCtReachEngine::updateMotionExamples ERR: the %s interpolator could not be trained; "
        "the reach goes on without examples.",
        interpolatorType.c_str());
    return false;
  }
  auto blend = std::make_unique<ResampleMotion>(&_exampleSet.motionData);
  blend->weight.assign(1, InterpWeight(0, 1.0f));
  blend->motionParameterFunc = _motionParameter;
  ctx.interpolatedMotion = std::move(blend);
  ctx.interpolator = std::move(interpolator);
  // Switched on only once both the blend and the trained interpolator are in place.
  ctx.exampleMode = true;
  return true;
}

void MeCtReachEngine::syncSkeletonCopy() {
  SkJoint* source = _skeleton ? _skeleton->root() : nullptr;
  SkJoint* target = _skeletonCopy ? _skeletonCopy->root() : nullptr;
  if (!source || !target) return;
  if (source->quat() && target->quat()) target->quat()->value(source->quat()->value());
  // The position part clamps into limited axes and marks matrices stale only on a change.
  for (int axis = 0; axis < 3; ++axis) target->pos()->value(axis, source->pos()->value(axis));
}

void MeCtReachEngine::update(const BodyMotionFrame& inputFrame, float /*time*/, float dt) {
  if (!_context) return;
  ReachContext& ctx = *_context;
  // The first input pose becomes the start, target, current and result pose alike, so the reach
  // begins from where the character is and not from the identity pose set by init().
  if (_firstUpdate) {
    _startFrame = inputFrame;
    ctx.targetPose = _startFrame;
    ctx.currentPose = ctx.targetPose;
    ctx.inputPose = ctx.currentPose;
    _currentState = getState("Idle");
    _resultFrame = _startFrame;
    _firstUpdate = false;
  }
  _inputFrame = inputFrame;
  ctx.inputPose = inputFrame;

  // The matrices must be fresh before the context takes the character's transform and reach centre
  // from them further down.
  if (_skeleton) _skeleton->update_global_matrices();
  syncSkeletonCopy();

  ctx.timeStep = dt;
  ctx.stateTime += dt;
  ctx.handAction = getHandAction(_handActionKind);
  ctx.characterTransform = _characterIKRoot ? _characterIKRoot->gmat() : GmMat();
  // Taken from _resultFrame before it is rewritten, so the states see where the hand ended up in
  // the previous update.
  ctx.effector.effectorTransform = ctx.getEffectorTransform(_resultFrame);
  ctx.reachCenter = _sternoclavicular
                        ? globalPosition(_sternoclavicular)
                        : ctx.characterTransform.get_translation() + ctx.centerOffset;

  _currentState->updateTarget(ctx);
  _currentState->update(ctx);
  // At most one transition happens per update. The new state first runs in the next one, with its
  // clock restarted; a name without a state keeps both the current state and its clock.
  const std::string next = _currentState->nextState(ctx);
  if (next != _currentState->stateName()) {
    ReachStateInterface* state = getState(next);
    if (state) {
      ctx.stateTime = 0.0f;
      _currentState = state;
    }
  }

  // The IK may move the effector three times as fast as the arm reaches by default.
  _ikStepLimit = _defaultReachSpeed * 3.0f * dt;
  if (_footIK)
    solveIK(_resultFrame);
  else
    _resultFrame = ctx.currentPose;
}

bool MeCtReachEngine::placeFootTargets() {
  // Checked before the copy is posed, so a missing joint leaves it untouched.
  for (SkJoint* joint : _footJoints)
    if (!joint) return false;
  _motionParameter->setMotionFrame(_inputFrame, std::string());
  for (int i = 0; i < 4; ++i) _footConstraints[i]->targetPosition = globalPosition(_footJoints[i]);
  return true;
}

void MeCtReachEngine::solveIK(BodyMotionFrame& result) {
  ReachContext& ctx = *_context;
  // The solver columns are seeded from the states' pose only once. Later frames carry on from the
  // last solution, while the reference column below is refreshed on each call.
  if (!_ikInitialised) {
    _ikScenario.setTreeNodeQuat(ctx.currentPose.jointQuat, MeCtIKTreeNode::ColumnSolverStart);
    _ikScenario.setTreeNodeQuat(ctx.currentPose.jointQuat, MeCtIKTreeNode::ColumnWorking);
    _ikInitialised = true;
  }
  _positionConstraint->targetPosition = ctx.effector.ikTarget.translation;
  // The tree root hangs in its parent's frame: the IK root's own placement is its node's.
  SkJoint* rootParent = _characterIKRoot ? _characterIKRoot->parent() : nullptr;
  _ikScenario.setRootMatrix(rootParent ? rootParent->gmat() : GmMat::id);
  _ikScenario.setRootPosition(ctx.currentPose.rootPos);
  _ikScenario.setTreeNodeQuat(ctx.currentPose.jointQuat, MeCtIKTreeNode::ColumnReference);
  _ikScenario.setPositionConstraints(&_effectorPositions);
  // Nothing below changes the copy's fixed rotations or offsets, the tree or the maps'
  // entries: the rounds read the joints once.
  _ikScenario.holdJoints();
  // The hand's rotation is held only where the examples give it. Without examples the target
  // rotation is merely the resting hand's, which a two-joint arm cannot keep at most goals: the
  // reach would stall short of them. An effector without children has no rotation to hold.
  if (_rotationConstraint && ctx.exampleMode) {
    _rotationConstraint->targetRotation = ctx.effector.ikTarget.rotation;
    _rotationConstraint->weight = 0.0f;
    _ikScenario.setRotationConstraints(&_effectorRotations);
  } else {
    _ikScenario.setRotationConstraints(nullptr);
  }

  if (_handActionKind == ReachHandAction::Point) {
    // A pointing arm keeps the states' pose.
    _ikScenario.setTreeNodeQuat(ctx.currentPose.jointQuat, MeCtIKTreeNode::ColumnSolverStart);
    _ikScenario.setTreeNodeQuat(ctx.currentPose.jointQuat, MeCtIKTreeNode::ColumnWorking);
  } else {
    _jacobian.setMaxPositionError(_ikStepLimit);
    _jacobian.setDamping(0.1 * _dampingBase);
    _jacobian.setProjectorDampingFactor(0.05);
    // Each round ends by making its solution the start of the next; without that copy all ten
    // rounds would set out from the same pose.
    for (int round = 0; round < kJacobianRounds; ++round) {
      _jacobian.update(_ikScenario);
      for (MeCtIKTreeNode* node : _ikScenario.nodes())
        node->columns[MeCtIKTreeNode::ColumnSolverStart] =
            node->columns[MeCtIKTreeNode::ColumnWorking];
    }
  }

  // The feet stay where the incoming animation puts them.
  if (_footIK && placeFootTargets()) {
    _ikScenario.setPositionConstraints(&_leftFoot);
    _ccd.update(_ikScenario);
    _ikScenario.setPositionConstraints(&_rightFoot);
    _ccd.update(_ikScenario);
    for (MeCtIKTreeNode* node : _ikScenario.nodes())
      node->columns[MeCtIKTreeNode::ColumnSolverStart] = node->columns[MeCtIKTreeNode::ColumnWorking];
  }
  // The scenario must not stay pointed at a foot map, and the joints held above are released on
  // the one way out.
  _ikScenario.setPositionConstraints(&_effectorPositions);
  _ikScenario.releaseJoints();

  // The solver yields rotations only, so the root position comes from the states' pose.
  result.rootPos = ctx.currentPose.rootPos;
  _ikScenario.getTreeNodeQuat(_rotations);
  result.jointQuat.resize(_rotations.size());
  for (size_t i = 0; i < _rotations.size(); ++i) result.jointQuat[i] = _rotations[i];
}

bool MeCtReachEngine::addHandConstraint(const std::string& jointName, SkJoint* targetJoint) {
  const int index = _ikScenario.findNodeIndex(jointName);
  if (index < 0 || !_ikScenario.nodes()[size_t(index)] || !targetJoint) return false;
  auto it = _handConstraints.find(jointName);
  // A joint that already has a constraint is retargeted in place, so pointers to that constraint
  // stay valid.
  if (it != _handConstraints.end()) {
    it->second->targetJoint = targetJoint;
    return true;
  }
  auto constraint = std::make_unique<EffectorJointConstraint>();
  constraint->effectorName = jointName;
  constraint->targetJoint = targetJoint;
  _handConstraints[jointName] = std::move(constraint);
  return true;
}

const char* MeCtReachEngine::getReachTypeName() const {
  // Before init() the type is -1, which gives an empty name and not a read outside the table.
  return _reachType >= Right && _reachType <= LeftJump ? kReachTypeNames[_reachType] : "";
}

int MeCtReachEngine::getReachType(const std::string& name) {
  for (int type = Right; type <= LeftJump; ++type)
    if (equalsIgnoringCase(name, kReachTypeNames[type])) return type;
  return -1;
}

ReachStateInterface* MeCtReachEngine::getState(const std::string& name) const {
  auto it = _states.find(name);
  return it == _states.end() ? nullptr : it->second.get();
}

bool MeCtReachEngine::setHandActionKind(int kind) {
  if (kind < ReachHandAction::PickUp || kind > ReachHandAction::Point) {
    LOG("MeCtReachEngine ERR: hand action kind %d is none of 0 (pick up), 1 (touch), 2 (put "
        "down) or 3 (point); kind %d kept.",
        kind, _handActionKind);
    return false;
  }
  _handActionKind = kind;
  return true;
}

ReachHandAction* MeCtReachEngine::getHandAction(int kind) const {
  auto it = _handActions.find(kind);
  return it == _handActions.end() ? nullptr : it->second.get();
}
