#pragma once

#include <map>
#include <string>

#include "avatera_export.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"

class SkJoint;

// Asks the IK node named by the effector name to reach a position or take a rotation, moving
// the joints of its chain up to the one named by the root name.
class AVATERA_API EffectorConstraint {
 public:
  virtual ~EffectorConstraint();
  virtual GmVec getPosTarget() = 0;
  virtual GmQuat getRotTarget() = 0;

  // Not consulted by the solvers.
  float weight = 1.0f;
  std::string effectorName;
  std::string rootName;
};

// Constraints by effector name; they iterate in ascending name order, which fixes the order of
// the solvers' rows and sweeps. The maps do not own their constraints.
using MeCtIKConstraintMap = std::map<std::string, EffectorConstraint*>;

// Follows a joint (of any skeleton) at an offset in that joint's frame.
class AVATERA_API EffectorJointConstraint : public EffectorConstraint {
 public:
  // The position offset in the target joint's frame, plus its position; (0, 0, 0) without a
  // target joint. The target's chain of global matrices is brought up to date first.
  GmVec getPosTarget() override;
  // The target joint's global rotation after the rotation offset; identity without a target.
  GmQuat getRotTarget() override;

  // May be null; not owned.
  SkJoint* targetJoint = nullptr;
  GmQuat rotationOffset;
  GmVec positionOffset;
};

// A fixed target in world coordinates.
class AVATERA_API EffectorConstantConstraint : public EffectorConstraint {
 public:
  GmVec getPosTarget() override { return targetPosition; }
  GmQuat getRotTarget() override { return targetRotation; }

  GmQuat targetRotation;
  GmVec targetPosition;
};
