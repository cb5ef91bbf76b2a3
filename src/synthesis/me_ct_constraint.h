#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "controllers/av_controller.h"
#include "synthesis/me_ct_fading_control.h"
#include "synthesis/me_ct_ik_effector_constraint.h"
#include "synthesis/me_ct_ik_tree_scenario.h"
#include "synthesis/me_ct_jacobian_ik.h"

class GmQuat;
class GmVec;
class SkJoint;
class SkSkeleton;

// Keeps chosen joints of a character on other joints (or at an offset from them) by Jacobian
// IK, layered over what the controllers before it wrote: each evaluation reads the incoming
// rotations of its joints, advances the IK solution by one step and writes a blend between the
// incoming and the IK pose, weighted by its fade. Joints that turn by swing-twist or Euler
// channels are held as they stand: the solve moves the chain around them, and nothing of theirs
// is written.
class AVATERA_API MeCtConstraint : public AvController, public FadingControl {
 public:
  enum ConstraintType { Position = 0, Rotation = 1 };

  // Takes a counted reference on the skeleton (null gives a controller that cannot init).
  explicit MeCtConstraint(SkSkeleton* skeleton);
  MeCtConstraint(const MeCtConstraint&) = delete;
  MeCtConstraint& operator=(const MeCtConstraint&) = delete;
  // Deletes its constraints.
  ~MeCtConstraint() override;

  using MeController::init;
  // Builds the IK tree from the joint of that name (the first child of the skeleton's root
  // when there is none) and one Quat channel per tree node, then initialises as every
  // controller does. False, with a log line, when the skeleton has no such joint either.
  bool init(AvmPawn* pawn, const std::string& rootJointName);

  // Adds, or updates the existing constraint of the same effector and type (1 rotation, any
  // other value position). A root name outside the tree means the tree root. False, changing
  // nothing, when the effector is not a joint of the tree.
  bool addEffectorJointPair(const std::string& rootName, SkJoint* targetJoint,
                            const std::string& effectorName, const GmVec& positionOffset,
                            const GmQuat& rotationOffset, int type);

  // Set by the creator before init, which derives the damping from it.
  void setCharacterHeight(float height) { _characterHeight = height; }
  float characterHeight() const { return _characterHeight; }
  double damping() const { return _damping; }
  // Whether this controller solves and writes. It stops when its fade-out finishes and
  // resumes when it is evaluated fading in; other characters' constraints are not affected.
  bool useIKConstraint() const { return _useIKConstraint; }

  const MeCtIKConstraintMap& rotationConstraints() const { return _rotationConstraints; }
  const MeCtIKConstraintMap& positionConstraints() const { return _positionConstraints; }
  MeCtIKTreeScenario& scenario() { return _scenario; }
  MeCtJacobianIK& solver() { return _solver; }

  void controller_start() override { _restart = true; }
  bool controller_evaluate(double time, MeFrameData& frame) override;
  double controller_duration() override { return _duration; }
  const std::string& controller_type() const override;
  void print_state(int /*indent*/) override {}

 private:
  // The buffer's rotation for the node, or identity when the node's channel has no place in
  // it (or holds no rotation).
  GmQuat readRotation(MeFrameData& frame, size_t node) const;
  // Buffer index of the node's channel, or -1.
  int bufferIndex(MeFrameData& frame, size_t node, int* contextChannel) const;
  void recordTargets();
  void placeTree();

  SkSkeleton* _skeleton;
  SkJoint* _rootJoint = nullptr;
  MeCtJacobianIK _solver;
  MeCtIKTreeScenario _scenario;
  MeCtIKConstraintMap _rotationConstraints;  // owned
  MeCtIKConstraintMap _positionConstraints;  // owned
  // The own channel of each tree node (two nodes of one name share one).
  std::vector<int> _nodeChannels;
  float _characterHeight = 0.0f;
  double _damping = 0.0;
  double _duration = -1.0;
  bool _useIKConstraint = true;
  bool _firstEvaluation = true;
};
