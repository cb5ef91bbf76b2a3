#pragma once

#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "synthesis/me_ct_ik_tree_scenario.h"
#include "synthesis/motion_example_set.h"

class AvMotion;
class AvSkeleton;
class DataInterpolator;
class MotionParameter;
class ResampleMotion;
class SkJoint;
class SkMotion;
struct Simplex;

// Turns example motions into a trained example set and answers, for its owner, which
// per-motion weights produce a wanted parameter and which parameter a set of weights produces.
// It measures on a private copy of the skeleton it is given.
//
// Use: initMotionParameter(type), then init(motions, interpolator type), on every build; then
// any number of queries. Dense weight vectors have one entry per engine motion, in the order
// the motions were first added (getMotions).
class AVATERA_API MeCtBlendEngine {
 public:
  // Copies the skeleton (none for a null one: every build is then refused).
  MeCtBlendEngine(AvSkeleton* skeleton, const std::string& baseJointName);
  MeCtBlendEngine(const MeCtBlendEngine&) = delete;
  MeCtBlendEngine& operator=(const MeCtBlendEngine&) = delete;
  virtual ~MeCtBlendEngine();

  // The measured chain (every joint from the base joint down) and the measure of a type:
  // "reach" (the right wrist's reach point from "base"), "kick" (the right ankle's), "jump" or
  // "locomotion". False, with a log line, for a skeleton without the base joint or the
  // measure's joints, and for "punch" or an unknown type, which keep the current measure.
  bool initMotionParameter(const std::string& type);
  // Measures the motions not measured before (each motion once; motions that are not AvMotion
  // objects are passed over) and trains a fresh interpolator of the type ("KNN", "Inverse",
  // "RBF" or "Barycentric") over all examples. False, with a log line, without a measure, for
  // an unknown interpolator type, for an empty list, or when training fails (the engine then
  // has no interpolator). Motions without two frames over a positive time span, and motions
  // whose parameter is not finite, are refused with a log line and left out.
  bool init(const std::vector<SkMotion*>& motions, const std::string& interpolatorType);

  // One weight per engine motion, 0 where the interpolator gives none. False, weights
  // untouched, with a log line, before a successful build or for a parameter whose length is
  // not the examples' parameter dimension. Allocates nothing in steady state for the RBF and
  // KNN interpolators (ANN allocates a small heap per search).
  bool getBlendWeights(const std::vector<double>& parameter, std::vector<double>& weights);
  // The weighted sum of the examples' parameters over the positive weights (one weight per
  // engine motion; missing ones count as 0); the synthesised motion takes those weights. False,
  // parameter untouched, without examples or without a positive weight.
  bool getParameterFromWeights(const std::vector<double>& weights, std::vector<double>& parameter);

  // A new interpolator of the type (createDataInterpolator), or null for an unknown one. The
  // caller owns it.
  DataInterpolator* createInterpolator(const std::string& type);

  const MotionExampleSet& getExampleSet() const { return _exampleSet; }
  const std::vector<AvMotion*>& getMotions() const { return _motions; }
  // The simplices of the current interpolator when it is barycentric, else null.
  std::vector<Simplex>* getSimplexList() const { return _simplexList; }
  DataInterpolator* getInterpolator() const { return _interpolator.get(); }
  MotionParameter* getMotionParameter() const { return _motionParameter; }
  ResampleMotion* getResampleMotion() const { return _resampleMotion.get(); }
  AvSkeleton* getSkeleton() const { return _skeleton; }
  const std::vector<SkJoint*>& getAffectedJoints() const { return _affectedJoints; }
  const std::vector<double>& getTargetParameter() const { return _targetParameter; }

 private:
  // The measuring pose: the base joint of both skeletons and the copy's root at rest.
  void resetMeasuringPose();
  // A new example of the motion, measured; null (with a log line) for one that cannot be.
  MotionExample* makeExample(AvMotion* motion, SkJoint* root);

  AvSkeleton* _skeleton = nullptr;  // the copy, one reference held
  AvSkeleton* _sourceSkeleton = nullptr;
  std::string _baseJointName;
  std::vector<AvMotion*> _motions;
  AvMotion* _refMotion = nullptr;
  MotionExampleSet _exampleSet;
  MeCtIKTreeScenario _ikScenario;
  std::vector<SkJoint*> _affectedJoints;
  std::vector<double> _targetParameter;
  MotionParameter* _motionParameter = nullptr;
  // Every measure made: examples measured earlier keep pointing at theirs.
  std::vector<std::unique_ptr<MotionParameter>> _measures;
  std::unique_ptr<DataInterpolator> _interpolator;
  std::unique_ptr<ResampleMotion> _resampleMotion;
  std::vector<Simplex>* _simplexList = nullptr;
  VecOfInterpWeight _pairs;
};
