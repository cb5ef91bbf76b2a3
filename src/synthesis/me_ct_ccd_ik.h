#pragma once

#include <vector>

#include "avatera_export.h"
#include "gm/gm_vec.h"
#include "synthesis/me_ct_ik_interface.h"

class EffectorConstraint;
class MeCtIKTreeNode;

// Cyclic coordinate descent over the position constraints: three sweeps per call, each turning
// one joint at a time, up every effector's chain, so that the joint-to-effector direction
// points at the target. Works on column 3 and leaves the global matrices consistent with it.
// Rotation constraints, weights and limits are not used.
class AVATERA_API MeCtCCDIK : public MeCtIKInterface {
 public:
  static constexpr int kSweeps = 3;

  bool update(MeCtIKTreeScenario& scenario) override;

 private:
  struct Chain {
    int level;
    MeCtIKTreeNode* effector;
    MeCtIKTreeNode* stop;
    // Read once per call: the target cannot move while the scenario is solved.
    GmVec target;
  };

  // Turns node so that the direction toward the chain's effector points at its target.
  void turn(MeCtIKTreeScenario& scenario, const Chain& chain, MeCtIKTreeNode& node);

  std::vector<Chain> _chains;  // kept between calls so that a steady call allocates nothing
};
