#include "synthesis/me_ct_reach_engine.h"

#include "gm/kcom_log.h"

MeCtReachEngine::MeCtReachEngine(AvmPawn* character, SkSkeleton* skeleton)
    : _character(character), _skeleton(skeleton) {}

MeCtReachEngine::~MeCtReachEngine() = default;

bool MeCtReachEngine::init(int reachType, SkJoint* handJoint) {
  if (reachType < Right || reachType > LeftJump) {
    LOG("MeCtReachEngine::init ERR: unknown reach type %d.", reachType);
    return false;
  }
  if (!handJoint) {
    LOG("MeCtReachEngine::init ERR: no hand joint for reach type %d.", reachType);
    return false;
  }
  _reachType = reachType;
  _effector = handJoint;
  return true;
}
