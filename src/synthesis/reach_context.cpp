/*
 * Resolves where a reach is going and what the hand holds, and predicts the effector's pose from
 * interpolated example motion. Pawns are kept by name and looked up through the scene interface on
 * each call, so even a query can clear a stale name. For a prediction, the point is taken into the
 * character's frame, the interpolator turns it into weights, the interpolated motion yields a
 * frame from them, and the motion parameter applies that frame to give the joint whose matrix is
 * returned. The free functions at the end post events and check names for command text.
 */
#include "synthesis/reach_context.h"

#include "gm/gm_arg_token.h"
#include "gm/kcom_log.h"
#include "skeleton/av_motion_event.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/sk_joint.h"
#include "synthesis/data_interpolator.h"
#include "synthesis/reach_motion_parameter.h"
#include "synthesis/reach_scene_interface.h"
#include "synthesis/resample_motion.h"

namespace {

AvTransform transformOfMatrix(const GmMat& m) {
  AvTransform t;
  t.gmat(m);
  return t;
}

}  // namespace

AvmPawn* ReachGoal::getTargetPawn() {
  AvmPawn* pawn = nullptr;
  if (!targetPawnName.empty()) {
    pawn = ReachSceneInterface::get()->findPawn(targetPawnName);
    if (!pawn) targetPawnName.clear();
  }
  // The lookup above runs whatever usePawn says, so a stale name is dropped even while the pawn is
  // not in use.
  return usePawn ? pawn : nullptr;
}

bool ReachGoal::hasGeometry() {
  AvmPawn* pawn = getTargetPawn();
  if (!pawn) return false;
  ReachSceneInterface* scene = ReachSceneInterface::get();
  AvGeomObject* geometry = scene->collisionObject(pawn);
  return geometry && !scene->isNullGeometry(geometry);
}

AvTransform ReachGoal::getTargetTransform() {
  // A pawn takes precedence over a joint; when its name no longer resolves, the goal falls through
  // to the joint or the stored transform.
  if (AvmPawn* pawn = getTargetPawn())
    return transformOfMatrix(ReachSceneInterface::get()->pawnWorldMatrix(pawn));
  if (useJoint && targetJoint) {
    targetJoint->update_gmat();
    return transformOfMatrix(targetJoint->gmat());
  }
  return targetTransform;
}

AvTransform ReachGoal::getGrabTransform(const AvTransform& natural, float offset) {
  AvTransform result = natural;
  if (AvmPawn* pawn = getTargetPawn()) {
    ReachSceneInterface* scene = ReachSceneInterface::get();
    if (AvGeomObject* geometry = scene->collisionObject(pawn))
      scene->computeContactPose(geometry, natural.rotation, result.translation, result.rotation,
                                offset);
  }
  return result;
}

void ReachGoal::setTargetTransform(const AvTransform& transform) {
  targetTransform = transform;
  targetPawnName.clear();
  targetJoint = nullptr;
  usePawn = false;
  useJoint = false;
}

AvmPawn* ReachEffector::getAttachedPawn() {
  if (attachedPawnName.empty()) return nullptr;
  AvmPawn* pawn = ReachSceneInterface::get()->findPawn(attachedPawnName);
  if (!pawn) attachedPawnName.clear();
  return pawn;
}

void ReachEffector::attachPawn(ReachContext& context) {
  // This check also guarantees that the pawn fetched next is not null.
  if (!context.goal.hasGeometry()) return;
  AvmPawn* pawn = context.goal.getTargetPawn();
  attachedPawnName = context.goal.targetPawnName;
  GmMat inverseEffector;
  effectorTransform.gmat().inverse(inverseEffector);
  // With no rotations, a pawn at x = 12 and an effector at x = 10 give an offset of 2.
  attachOffset.mult(ReachSceneInterface::get()->pawnWorldMatrix(pawn), inverseEffector);
}

ReachContext::ReachContext() : _localPoint(3, 0.0) {}

ReachContext::~ReachContext() = default;

void ReachContext::setInterpolationTarget(const GmVec& point) {
  if (!interpolator || !interpolatedMotion) return;
  GmMat inverseCharacter;
  characterTransform.inverse(inverseCharacter);
  const GmVec local = point * inverseCharacter;
  _localPoint.assign({double(local.x), double(local.y), double(local.z)});
  _weights.clear();
  if (interpolator->predictInterpWeights(_localPoint, _weights))
    interpolatedMotion->weight.assign(_weights.begin(), _weights.end());
}

AvTransform ReachContext::getEffectorTransform(const BodyMotionFrame& frame) {
  SkJoint* joint = motionParameter ? motionParameter->setMotionFrame(frame, effector.effectorName)
                                   : nullptr;
  return joint ? transformOfMatrix(joint->gmat()) : AvTransform();
}

AvTransform ReachContext::predictEffectorTransform(const GmVec& point, float refTime) {
  // The weights must be set before the frame is sampled; if the interpolator fails, the sample
  // uses the earlier weights.
  setInterpolationTarget(point);
  if (!interpolatedMotion || !motionParameter) return AvTransform();
  interpolatedMotion->getMotionFrame(refTime, motionParameter->skeleton(),
                                     motionParameter->affectedJoints(), _predictedFrame);
  return getEffectorTransform(_predictedFrame);
}

void sendReachEvent(const std::string& parameters, const std::string& type) {
  // The event lives only until this function returns, so a handler must not keep its address.
  AvMotionEvent event;
  event.setType(type);
  event.setParameters(parameters);
  event.setTime(0.0);
  event.setEnabled(true);
  event.setIsOnceOnly(false);
  AvSceneServices::get()->handleMotionEvent(&event, 0.0);
}

bool reachCommandWord(const std::string& name, std::string& word) {
  if (gmArgAsToken(name, word)) return true;
  LOG("Reach: the name \"%s\" cannot be written into a command; nothing is posted for it.",
      name.c_str());
  return false;
}
