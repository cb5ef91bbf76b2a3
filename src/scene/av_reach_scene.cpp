/*
 * Answers reaching's questions about pawns and contact geometry by passing them to the current
 * scene. The scene and its collision service are looked up at each call, so a reset or removed
 * scene leaves no stale pointer here. Null pawns and missing services give neutral answers.
 */
#include "scene/av_reach_scene.h"

#include "scene/av_pawn.h"
#include "scene/av_pawn_collision.h"
#include "scene/av_scene.h"

namespace {

// Never builds a scene: reaching only looks at the one that exists.
AvPawnCollision* collisionService() {
  AvScene* scene = AvScene::peekScene();
  return scene ? scene->getPawnCollision() : nullptr;
}

}  // namespace

AvReachScene& AvReachScene::instance() {
  static AvReachScene scene;
  return scene;
}

AvmPawn* AvReachScene::findPawn(const std::string& name) {
  AvScene* scene = AvScene::peekScene();
  return scene && !name.empty() ? scene->getPawn(name) : nullptr;
}

std::string AvReachScene::pawnName(AvmPawn* pawn) { return pawn ? pawn->getName() : std::string(); }

float AvReachScene::pawnHeight(AvmPawn* pawn) { return pawn ? pawn->getHeight() : 0.0f; }

GmMat AvReachScene::pawnWorldMatrix(AvmPawn* pawn) {
  return pawn ? pawn->get_world_offset() : GmMat();
}

AvGeomObject* AvReachScene::collisionObject(AvmPawn* pawn) {
  // Without a collision service a pawn counts as having no geometry, even if it has some.
  return pawn && collisionService() ? pawn->getGeomObject() : nullptr;
}

bool AvReachScene::isNullGeometry(AvGeomObject* geometry) {
  AvPawnCollision* collision = collisionService();
  return !geometry || !collision || collision->getGeometryType(geometry) == "null";
}

bool AvReachScene::computeContactPose(AvGeomObject* geometry, const GmQuat& hand, GmVec& position,
                                      GmQuat& rotation, float offset) {
  // When geometry or service is missing, the call returns false with position and rotation
  // untouched.
  AvPawnCollision* collision = collisionService();
  return geometry && collision &&
         collision->computeContactPose(geometry, hand, position, rotation, offset);
}
