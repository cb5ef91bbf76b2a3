#pragma once

#include <string>

#include "avatera_export.h"
#include "gm/gm_mat.h"

class AvGeomObject;
class AvmPawn;
class GmQuat;
class GmVec;

// What reaching needs of the scene, whose pawns and collision shapes live in the layers above:
// pawns by name, their height and world placement, their collision shapes and where a hand
// rests on one. The scene layer installs its implementation (avatera_layers.h); until then
// the empty one finds no pawn.
class AVATERA_API ReachSceneInterface {
 public:
  virtual ~ReachSceneInterface() = default;

  // The installed implementation, or the empty one; never null.
  static ReachSceneInterface* get();
  // Not owned; null restores the empty one.
  static void install(ReachSceneInterface* scene);

  // The pawn or character of that name, or null.
  virtual AvmPawn* findPawn(const std::string& /*name*/) { return nullptr; }
  virtual std::string pawnName(AvmPawn* /*pawn*/) { return std::string(); }
  virtual float pawnHeight(AvmPawn* /*pawn*/) { return 0.0f; }
  // The pawn's world-offset matrix, its cached world offset refreshed first.
  virtual GmMat pawnWorldMatrix(AvmPawn* /*pawn*/) { return GmMat(); }
  // The collision shape registered for the pawn, or null.
  virtual AvGeomObject* collisionObject(AvmPawn* /*pawn*/) { return nullptr; }
  // A shape of the "null" kind, which reaching treats as no shape.
  virtual bool isNullGeometry(AvGeomObject* /*geometry*/) { return true; }
  // Where a hand with the natural rotation rests on the shape, kept offset away from its
  // surface. False, outputs untouched, when the shape gives no such pose.
  virtual bool computeContactPose(AvGeomObject* /*geometry*/, const GmQuat& /*hand*/,
                                  GmVec& /*position*/, GmQuat& /*rotation*/, float /*offset*/) {
    return false;
  }
};
