/*
 * Builds a parametric blend space from motions and converts between parameters and per-motion
 * weights. initMotionParameter must first choose what is measured; init then turns each usable
 * motion into a measured example, trains an interpolator on the set and prepares the resampler.
 * After that, getBlendWeights maps a parameter to weights and getParameterFromWeights goes the
 * other way. Both directions depend on motion i and example i being the same entry, and both
 * overwrite the scratch list _pairs.
 */
#include "synthesis/me_ct_blend_engine.h"

#include <algorithm>
#include <cmath>

#include "gm/kcom_log.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "synthesis/barycentric_interpolator.h"
#include "synthesis/interpolator_factory.h"
#include "synthesis/jump_parameter.h"
#include "synthesis/locomotion_parameter.h"
#include "synthesis/motion_example.h"
#include "synthesis/motion_profile.h"
#include "synthesis/rbf_interpolator.h"
#include "synthesis/reach_motion_parameter.h"
#include "synthesis/resample_motion.h"
#include "synthesis/simple_time_warp.h"

namespace {

void restJoint(SkJoint* joint) {
  if (!joint) return;
  joint->quat()->value(GmQuat());
  // The position part clamps to the joint's limits and stores only a change.
  for (int axis = 0; axis < 3; ++axis) joint->pos()->value(axis, 0.0f);
}

}  // namespace

MeCtBlendEngine::MeCtBlendEngine(AvSkeleton* skeleton, const std::string& baseJointName)
    : _sourceSkeleton(skeleton), _baseJointName(baseJointName) {
  if (skeleton) {
    // Measuring works on a private copy of the skeleton; the reference taken here is the one the
    // destructor gives back.
    _skeleton = new AvSkeleton(*skeleton);
    _skeleton->ref();
  }
}

MeCtBlendEngine::~MeCtBlendEngine() {
  // The resampler and the interpolator were given pointers into _exampleSet, so they are dropped
  // while it still exists, and the skeleton is released after them.
  _resampleMotion.reset();
  _interpolator.reset();
  if (_skeleton) _skeleton->unref();
}

bool MeCtBlendEngine::initMotionParameter(const std::string& type) {
  if (!_skeleton) {
    LOG("ERROR: MeCtBlendEngine::initMotionParameter: no skeleton to measure on");
    return false;
  }
  SkJoint* root = _skeleton->search_joint(_baseJointName);
  if (!root) {
    LOG("ERROR: MeCtBlendEngine::initMotionParameter: skeleton %s has no joint %s",
        _skeleton->getName().c_str(), _baseJointName.c_str());
    return false;
  }
  _ikScenario.buildIKTreeFromJointRoot(root);
  _affectedJoints.clear();
  // Order matters: init uses the first joint of this list as the root for measuring the base
  // transform.
  for (MeCtIKTreeNode* node : _ikScenario.nodes())
    _affectedJoints.push_back(_skeleton->search_joint(node->name));

  MotionParameter* measure = nullptr;
  if (type == "reach" || type == "kick") {
    // Reach and kick share one measure and differ only in the effector joint it follows.
    const char* effectorName = type == "reach" ? "r_wrist" : "r_ankle";
    SkJoint* effector = _skeleton->search_joint(effectorName);
    SkJoint* measureRoot = _skeleton->search_joint("base");
    if (!effector || !measureRoot) {
      LOG("ERROR: MeCtBlendEngine::initMotionParameter: skeleton %s lacks the joint %s for a "
          "%s parameter",
          _skeleton->getName().c_str(), effector ? "base" : effectorName, type.c_str());
      return false;
    }
    measure = new ReachMotionParameter(_skeleton, _affectedJoints, effector, measureRoot);
  } else if (type == "jump") {
    measure = new JumpParameter(_skeleton, _affectedJoints, "base");
  } else if (type == "locomotion") {
    measure = new LocomotionParameter(_skeleton, _affectedJoints, "base");
  } else {
    // "punch" has no measure of its own.
    LOG("MeCtBlendEngine::initMotionParameter: no motion parameter of type '%s', the current "
        "one is kept",
        type.c_str());
    return false;
  }
  // The new measure is appended, not swapped in, because examples made earlier keep a raw pointer
  // to the measure they were built with.
  _measures.emplace_back(measure);
  _motionParameter = measure;
  _exampleSet.motionParameterFunc = measure;
  _exampleSet.skeleton = measure->skeleton();
  _exampleSet.affectedJoints = measure->affectedJoints();
  return true;
}

void MeCtBlendEngine::resetMeasuringPose() {
  if (_sourceSkeleton) restJoint(_sourceSkeleton->search_joint(_baseJointName));
  if (_skeleton) restJoint(_skeleton->root());
}

MotionExample* MeCtBlendEngine::makeExample(AvMotion* motion, SkJoint* root) {
  const float duration = motion->duration();
  // Written as a negated comparison so that a NaN duration is rejected too.
  if (motion->frames() < 2 || !(duration > 0.0f)) {
    LOG("ERROR: MeCtBlendEngine: motion %s has no time span to measure, left out",
        motion->getName().c_str());
    return nullptr;
  }
  // The first accepted motion has no reference yet and is warped onto its own duration. If it
  // lasts 2 seconds, a later one of 3 seconds gets a warp built from 2 and 3.
  const double reference = _refMotion ? double(_refMotion->duration()) : double(duration);
  auto* example = new MotionExample;
  example->motion = motion;
  example->timeWarp = new SimpleTimeWarp(reference, double(duration));
  example->motionParameterFunc = _motionParameter;
  example->motionProfile = new MotionProfile(motion);
  measureBaseTransform(_skeleton, *example, root);
  example->getMotionParameter(example->parameter);
  // A single NaN or infinite component would enter the training data, so the whole example is left
  // out.
  const bool finite = std::all_of(example->parameter.begin(), example->parameter.end(),
                                  [](double v) { return std::isfinite(v); });
  if (!finite || example->parameter.empty()) {
    LOG("ERROR: MeCtBlendEngine: motion %s measures no usable parameter, left out",
        motion->getName().c_str());
    delete example;
    return nullptr;
  }
  return example;
}

bool MeCtBlendEngine::init(const std::vector<SkMotion*>& motions,
                           const std::string& interpolatorType) {
  if (motions.empty()) {
    LOG("ERROR: MeCtBlendEngine::init: no motions to build from");
    return false;
  }
  if (!_skeleton || !_motionParameter || _affectedJoints.empty() || !_affectedJoints.front()) {
    LOG("ERROR: MeCtBlendEngine::init: no motion parameter to measure with; build refused");
    return false;
  }
  // Created before any state changes, so an unknown type name leaves an engine that is already
  // built as it was.
  std::unique_ptr<DataInterpolator> interpolator(createInterpolator(interpolatorType));
  if (!interpolator) {
    LOG("ERROR: MeCtBlendEngine::init: unknown interpolator type '%s'; build refused",
        interpolatorType.c_str());
    return false;
  }

  resetMeasuringPose();
  SkJoint* root = _affectedJoints.front();
  for (SkMotion* candidate : motions) {
    auto* motion = dynamic_cast<AvMotion*>(candidate);
    // Motions of another class, null entries and motions already taken are passed over, so a
    // repeated init only adds the new ones to the existing examples.
    if (!motion || std::find(_motions.begin(), _motions.end(), motion) != _motions.end()) continue;
    MotionExample* example = makeExample(motion, root);
    if (!example) continue;
    // Recorded only once its example exists; a motion that failed to measure takes no slot, which
    // keeps _motions and the examples aligned.
    _motions.push_back(motion);
    if (!_refMotion) _refMotion = motion;
    // Each example is a blend of itself alone: the third gets the list (2, 1.0). The index is the
    // size before adding, so this must come before addMotionExample.
    example->weight.assign(1, InterpWeight(int(_exampleSet.examples.size()), 1.0f));
    _exampleSet.addMotionExample(example);
  }
  if (_exampleSet.examples.empty()) {
    LOG("ERROR: MeCtBlendEngine::init: none of the motions could be measured");
    return false;
  }

  _resampleMotion.reset();
  _interpolator = std::move(interpolator);
  auto* barycentric = dynamic_cast<BarycentricInterpolator*>(_interpolator.get());
  // This points inside the interpolator, so it has to be cleared or reassigned whenever the
  // interpolator is replaced or dropped.
  _simplexList = barycentric ? &barycentric->simplexList : nullptr;
  _interpolator->init(&_exampleSet);
  if (!_interpolator->train()) {
    LOG("ERROR: MeCtBlendEngine::init: the %s interpolator could not be trained",
        interpolatorType.c_str());
    // After failed training the measured examples stay, but getBlendWeights refuses until an init
    // succeeds.
    _interpolator.reset();
    _simplexList = nullptr;
    return false;
  }
  _resampleMotion = std::make_unique<ResampleMotion>(&_exampleSet.motionData);
  _resampleMotion->motionParameterFunc = _motionParameter;
  return true;
}

DataInterpolator* MeCtBlendEngine::createInterpolator(const std::string& type) {
  return createDataInterpolator(type);
}

// Spreads the interpolator's sparse pairs over one weight per motion: with four motions, (0, 0.3)
// and (2, 0.7) become 0.3, 0, 0.7, 0. A refused parameter leaves weights untouched. True means the
// query was valid, not that any weight is non-zero.
bool MeCtBlendEngine::getBlendWeights(const std::vector<double>& parameter,
                                      std::vector<double>& weights) {
  if (!_interpolator) {
    LOG("ERROR: MeCtBlendEngine::getBlendWeights: the engine has not been built");
    return false;
  }
  if (int(parameter.size()) != _exampleSet.parameterDim) {
    LOG("ERROR: MeCtBlendEngine::getBlendWeights: a parameter of %d values for examples of %d",
        int(parameter.size()), _exampleSet.parameterDim);
    return false;
  }
  for (double v : parameter)
    if (!std::isfinite(v)) {
      LOG("ERROR: MeCtBlendEngine::getBlendWeights: a parameter value is not a number");
      return false;
    }
  _targetParameter = parameter;
  _pairs.clear();
  // A point the interpolator has no answer for (outside every simplex) weighs nothing.
  _interpolator->predictInterpWeights(_targetParameter, _pairs);
  weights.assign(_motions.size(), 0.0);
  for (const InterpWeight& pair : _pairs)
    if (pair.first >= 0 && pair.first < int(weights.size()))
      weights[size_t(pair.first)] = double(pair.second);
  return true;
}

// Estimates the parameter as a weighted sum of the example parameters, without measuring a blend.
// Zero and negative weights are ignored, as are those beyond the last example. Weights are not
// normalised: 0.25 and 0.75 on components 2 and 4 give 3.5, while 0.5 and 1.5 would give 7.
bool MeCtBlendEngine::getParameterFromWeights(const std::vector<double>& weights,
                                              std::vector<double>& parameter) {
  const std::vector<InterpolationExample*>& examples = _exampleSet.examples;
  _pairs.clear();
  for (size_t i = 0; i < weights.size() && i < examples.size(); ++i)
    if (weights[i] > 0.0) _pairs.emplace_back(int(i), float(weights[i]));
  // With no positive weight, the caller's parameter and the resampler's weights both keep their
  // old values.
  if (_pairs.empty()) return false;
  // The call also has a side effect: the resampler takes over this blend.
  if (_resampleMotion) _resampleMotion->weight = _pairs;
  for (size_t p = 0; p < _pairs.size(); ++p) {
    const std::vector<double>& example = examples[size_t(_pairs[p].first)]->parameter;
    // The first contributing example sets the length of the result and clears what the caller
    // passed in.
    if (p == 0) parameter.assign(example.size(), 0.0);
    for (size_t c = 0; c < example.size() && c < parameter.size(); ++c)
      parameter[c] += weights[size_t(_pairs[p].first)] * example[c];
  }
  return true;
}
