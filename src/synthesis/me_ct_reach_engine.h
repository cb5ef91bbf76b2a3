#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_lifeline.h"
#include "synthesis/body_motion_frame.h"
#include "synthesis/me_ct_ccd_ik.h"
#include "synthesis/me_ct_ik_effector_constraint.h"
#include "synthesis/me_ct_ik_tree_scenario.h"
#include "synthesis/me_ct_jacobian_ik.h"
#include "synthesis/motion_example_set.h"

class AvMotion;
class AvSkeleton;
class AvmPawn;
class DataInterpolator;
class ReachHandAction;
class ReachMotionParameter;
class ReachStateInterface;
class SkJoint;
class SkMotion;
class SkSkeleton;
struct ReachContext;

// Makes one arm of one character reach. A character owns one engine per reach type for which
// its skeleton has a hand joint: types 0 and 2 ("Right", "RightJump") use the right hand, 1 and
// 3 ("Left", "LeftJump") the left one.
//
// Each update runs the reach states over the engine's context with the current hand action and
// leaves a result pose (the IK tree's joints, in node order) in which the arm moves toward the
// goal and back. Trained example reach motions, blended by the target point, carry the arm;
// with foot IK on, a damped Jacobian solver on a private copy of the skeleton pulls the hand
// onto the IK target and a CCD pass pins the feet where the input pose has them. Without
// examples the states move the IK target at a limited speed and the solver alone moves the
// arm. An update allocates nothing once the first one has run.
class AVATERA_API MeCtReachEngine {
 public:
  enum ReachType { Right = 0, Left = 1, RightJump = 2, LeftJump = 3 };
  using MotionSet = std::set<std::pair<int, SkMotion*>>;

  // Neither is owned: both belong to the character. The skeleton is copied.
  MeCtReachEngine(AvmPawn* character, SkSkeleton* skeleton);
  MeCtReachEngine(const MeCtReachEngine&) = delete;
  MeCtReachEngine& operator=(const MeCtReachEngine&) = delete;
  virtual ~MeCtReachEngine();
  // Body reach controllers a host keeps watch the engines they were made from, which the
  // character rebuilds with its standard controllers.
  const GmLifeline& lifeline() const { return _lifeline; }

  // Builds the IK tree, constraints, measure, context, states and hand actions for the arm
  // whose end effector is the joint (a joint of the character's skeleton). Called once, right
  // after construction; false (with a log line and nothing built) for a type outside 0..3, a
  // null joint or an engine without skeleton.
  bool init(SkJoint* effectorJoint, int reachType);
  // Turns the motions of the set for this engine's reach type that are not examples yet into
  // examples, in the order of their names (then file names and frame counts, whatever the
  // set's order), and trains a new interpolator of the type ("KNN", "Inverse" or "RBF") over all
  // of them. Examples are only ever added. False, with a log line, for an unknown interpolator
  // type or when training fails: the engine then reaches without examples.
  bool updateMotionExamples(const MotionSet& motions, const std::string& interpolatorType);
  // One step of the reach; the result is left in getResultFrame(). The input frame holds the
  // root position and one rotation per IK-tree node.
  void update(const BodyMotionFrame& inputFrame, float time, float dt);
  // The joint of the character skeleton's IK tree of that name follows the target joint of
  // another skeleton (a held prop); false, nothing stored, for a joint outside the tree or a
  // null target.
  bool addHandConstraint(const std::string& jointName, SkJoint* targetJoint);

  const char* getReachTypeName() const;
  // The reach type of the name, ignoring the case of its letters; -1 for none of the four.
  static int getReachType(const std::string& name);

  AvmPawn* character() const { return _character; }
  SkSkeleton* skeleton() const { return _skeleton; }
  AvSkeleton* getSkeletonCopy() const { return _skeletonCopy; }
  // -1 until init.
  int reachType() const { return _reachType; }
  SkJoint* effectorJoint() const { return _effector; }

  ReachContext* getContext() const { return _context.get(); }
  ReachStateInterface* getCurrentState() const { return _currentState; }
  ReachStateInterface* getState(const std::string& name) const;
  // 0 pick-up, 1 touch, 2 put-down, 3 point. Any other kind is refused with a log line and the
  // current one kept.
  bool setHandActionKind(int kind);
  int getHandActionKind() const { return _handActionKind; }
  ReachHandAction* getHandAction(int kind) const;

  float getFadeWeight() const { return _fadeWeight; }
  void setFadeWeight(float weight) { _fadeWeight = weight; }
  // Without foot IK no IK runs at all: the result is the states' pose.
  bool getFootIK() const { return _footIK; }
  void setFootIK(bool on) { _footIK = on; }
  float getDefaultReachSpeed() const { return _defaultReachSpeed; }
  void setDefaultReachSpeed(float speed) { _defaultReachSpeed = speed; }
  float getReachUnit() const { return _reachUnit; }
  float getIKStepLimit() const { return _ikStepLimit; }

  const BodyMotionFrame& getResultFrame() const { return _resultFrame; }
  const BodyMotionFrame& getInputFrame() const { return _inputFrame; }
  MeCtIKTreeScenario& getIKScenario() { return _ikScenario; }
  ReachMotionParameter* getMotionParameter() const { return _motionParameter; }
  std::map<std::string, std::unique_ptr<EffectorJointConstraint>>& getHandConstraints() {
    return _handConstraints;
  }
  const std::vector<SkJoint*>& getAffectedJoints() const { return _affectedJoints; }
  const MotionExampleSet& getExampleSet() const { return _exampleSet; }
  AvMotion* getReferenceMotion() const { return _referenceMotion; }

  // The first joint down the first-child chain from the root that can translate.
  static SkJoint* findIKRoot(SkSkeleton* skeleton);

 private:
  GmLifeline _lifeline;
  EffectorConstantConstraint* addConstantConstraint(MeCtIKConstraintMap& map,
                                                    const std::string& effectorName,
                                                    const std::string& rootName);
  // The copy's root takes the character root's rotation and position.
  void syncSkeletonCopy();
  void solveIK(BodyMotionFrame& result);
  // The foot constraints' targets where the input pose puts the feet; false when the copy
  // lacks a foot joint.
  bool placeFootTargets();
  DataInterpolator* createInterpolator(const std::string& type) const;

  AvmPawn* _character;
  SkSkeleton* _skeleton;
  AvSkeleton* _skeletonCopy = nullptr;  // one reference held
  int _reachType = -1;
  SkJoint* _effector = nullptr;
  SkJoint* _ikRoot = nullptr;  // of the copy

  MeCtIKTreeScenario _ikScenario;
  MeCtJacobianIK _jacobian;
  MeCtCCDIK _ccd;
  std::vector<std::unique_ptr<EffectorConstantConstraint>> _constraints;
  MeCtIKConstraintMap _effectorPositions;
  MeCtIKConstraintMap _effectorRotations;
  MeCtIKConstraintMap _leftFoot;
  MeCtIKConstraintMap _rightFoot;
  EffectorConstantConstraint* _positionConstraint = nullptr;
  EffectorConstantConstraint* _rotationConstraint = nullptr;
  // "l_forefoot", "r_forefoot", "l_ankle", "r_ankle" and their joints in the copy.
  EffectorConstantConstraint* _footConstraints[4] = {nullptr, nullptr, nullptr, nullptr};
  SkJoint* _footJoints[4] = {nullptr, nullptr, nullptr, nullptr};
  std::map<std::string, std::unique_ptr<EffectorJointConstraint>> _handConstraints;

  std::map<std::string, std::unique_ptr<ReachStateInterface>> _states;
  std::map<int, std::unique_ptr<ReachHandAction>> _handActions;
  ReachStateInterface* _currentState = nullptr;
  int _handActionKind = 1;

  MotionSet _examplePairs;
  AvMotion* _referenceMotion = nullptr;
  MotionExampleSet _exampleSet;
  ReachMotionParameter* _motionParameter = nullptr;  // the context owns it
  std::vector<SkJoint*> _affectedJoints;

  BodyMotionFrame _inputFrame;
  BodyMotionFrame _resultFrame;
  BodyMotionFrame _startFrame;
  std::vector<GmQuat> _rotations;  // scratch of solveIK

  float _reachUnit = 0.0f;
  double _dampingBase = 0.0;
  float _defaultReachSpeed = 0.0f;
  float _ikStepLimit = 0.0f;
  bool _firstUpdate = true;
  bool _ikInitialised = false;
  bool _footIK = false;
  float _fadeWeight = 0.0f;
  // The character skeleton's joints named like the IK root and the sternoclavicular joint of
  // the reach side, looked up at init.
  SkJoint* _characterIKRoot = nullptr;
  SkJoint* _sternoclavicular = nullptr;

  std::unique_ptr<ReachContext> _context;
};
