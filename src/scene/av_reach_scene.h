#pragma once

#include "avatera_export.h"
#include "synthesis/reach_scene_interface.h"

// Reaching's view of the process-wide scene: its pawns by name and the collision service in
// the scene's collision slot. Installed with the scene layer (avatera_layers.h).
class AVATERA_API AvReachScene : public ReachSceneInterface {
 public:
  static AvReachScene& instance();

  AvmPawn* findPawn(const std::string& name) override;
  std::string pawnName(AvmPawn* pawn) override;
  float pawnHeight(AvmPawn* pawn) override;
  GmMat pawnWorldMatrix(AvmPawn* pawn) override;
  AvGeomObject* collisionObject(AvmPawn* pawn) override;
  bool isNullGeometry(AvGeomObject* geometry) override;
  bool computeContactPose(AvGeomObject* geometry, const GmQuat& hand, GmVec& position,
                          GmQuat& rotation, float offset) override;
};
