/*
 * Runs a reach as a chain of states: Idle, Start, Complete, PreReturn, Return and back to Idle,
 * with NewTarget leading from PreReturn to Complete again. In each state updateTarget sets the
 * desired effector transform, update moves the pose and the IK target toward it, and nextState
 * returns the name of the state to go on with. With example motions progress follows the reference
 * time around the stroke; without them the effector simply approaches its target by speed. The
 * states share everything through the ReachContext, and its request flags are cleared at the
 * transitions that consume them.
 */
#include "synthesis/reach_state.h"

#include <algorithm>

#include "synthesis/me_ct_fading_control.h"
#include "synthesis/reach_context.h"
#include "synthesis/reach_hand_action.h"
#include "synthesis/reach_motion_parameter.h"
#include "synthesis/resample_motion.h"

namespace {

constexpr float kFadeDuration = 0.5f;

float clampProgress(float p) {
  if (!(p > 0.0f)) return 0.0f;  // NaN of a zero-length span included
  return p > 1.0f ? 1.0f : p;
}

// Needs an interpolated motion, so callers check usesExamples first.
float strokeTime(ReachContext& ctx) {
  return float(ctx.interpolatedMotion->strokeEmphasisTime());
}

float translationLength(const AvTransform& from, const AvTransform& to) {
  return (to.translation - from.translation).norm();
}

void sampleExample(ReachContext& ctx, float referenceTime, BodyMotionFrame& frame) {
  ctx.interpolatedMotion->getMotionFrame(referenceTime, ctx.motionParameter->skeleton(),
                                         ctx.motionParameter->affectedJoints(), frame);
}

bool usesExamples(const ReachContext& ctx) {
  return ctx.exampleMode && ctx.interpolatedMotion && ctx.motionParameter;
}

// "bml char <N>" + notice, as a "reachNotifier" event.
void postStateNotice(ReachContext& ctx, const std::string& notice) {
  std::string character;
  if (reachCommandWord(ctx.characterName, character))
    sendReachEvent("bml char " + character + notice, "reachNotifier");
}

}  // namespace

float ReachStateInterface::progress(ReachContext& /*ctx*/, float /*referenceTime*/) {
  return 0.0f;
}

// Aims at the incoming animation instead of the goal, which is how Idle tracks it and Return gets
// back to it. Without examples targetPose is left alone.
void ReachStateInterface::followInputPose(ReachContext& ctx) {
  if (usesExamples(ctx)) ctx.targetPose = ctx.inputPose;
  ctx.effector.desiredTarget = ctx.getEffectorTransform(ctx.inputPose);
}

void ReachStateInterface::computeEffectorTarget(ReachContext& ctx) {
  AvTransform target = ctx.goal.getTargetTransform();
  if (ctx.handAction && ctx.handAction->kind() == ReachHandAction::Point) {
    // Pointing keeps only the direction to the goal: the hand goes 0.4 of the character's height
    // from the reach center, 72 for a height of 180, however far away the goal is.
    GmVec direction = target.translation - ctx.reachCenter;
    direction.normalize();
    target.translation = ctx.reachCenter + direction * (0.4f * ctx.characterHeight);
  }
  AvTransform natural = ctx.getEffectorTransform(ctx.targetPose);
  if (usesExamples(ctx)) {
    const float stroke = strokeTime(ctx);
    ctx.effector.parameterTarget = target.translation;
    // With examples the rotation comes from the predicted effector at the stroke, and targetPose
    // becomes the example's pose at that time.
    natural = ctx.predictEffectorTransform(ctx.effector.parameterTarget, stroke);
    sampleExample(ctx, stroke, ctx.targetPose);
  }
  // Only the rotation of the natural transform survives; the position is the target's own.
  natural.translation = target.translation;

  // The hand action sees the target in the effector's own frame at its zero pose.
  GmMat inverseZero;
  ctx.effector.zeroPoseMatrix.inverse(inverseZero);
  GmMat placed;
  placed.mult(inverseZero, AvTransform(natural.rotation, target.translation).gmat());
  const AvTransform handFrame(GmQuat(placed), target.translation);
  const AvTransform grab =
      ctx.handAction ? ctx.handAction->handTargetOffset(ctx, handFrame) : AvTransform();

  natural.add(grab);
  ctx.effector.desiredTarget = natural;
  // Kept because the put-down action returns this offset as its own correction.
  ctx.effector.grabOffset = grab;
}

void ReachStateInterface::approachTarget(ReachContext& ctx) {
  const float v = ctx.reachSpeed * ctx.timeStep;
  // With v = 2 and d = 6 the ratio is 4 / 8, a move of 3; with d = 2 it is 4 / 4 and the target is
  // reached. A step thus stays below 2v and shrinks toward v as the distance closes.
  const float d = translationLength(ctx.effector.ikTarget, ctx.effector.desiredTarget);
  // Lands on the target in one step when it is within reach, else takes 2v / (v + d) of the
  // way; no time step moves nothing.
  const float ratio = d > 0.0f ? (v + std::min(d, v)) / (v + d) : 1.0f;
  interpolateFrame(ctx.currentPose, ctx.targetPose, ratio, ctx.currentPose);
  ctx.effector.ikTarget = AvTransform::blend(ctx.effector.ikTarget, ctx.effector.desiredTarget, ratio);
}

// The IK target is the pose's own effector plus an offset that grows into the one needed at the
// stroke. The old offset has to be measured before currentPose is overwritten with this frame's
// sample.
void ReachStateInterface::advanceExampleMotion(ReachContext& ctx) {
  if (!usesExamples(ctx)) {
    approachTarget(ctx);
    return;
  }
  // The offset the IK applied last frame.
  AvTransform ikOffset = AvTransform::diff(ctx.getEffectorTransform(ctx.currentPose),
                                           ctx.effector.ikTarget);
  // This frame's pose: the example, blended toward the input pose by the blend weight.
  sampleExample(ctx, ctx.referenceTime, ctx.currentPose);
  interpolateFrame(ctx.currentPose, ctx.inputPose, ctx.blendWeight, ctx.currentPose);
  // The offset needed at the stroke.
  AvTransform neededOffset = AvTransform::diff(ctx.getEffectorTransform(ctx.targetPose),
                                               ctx.effector.desiredTarget);

  const float p = progress(ctx, ctx.referenceTime);
  const float p0 = progress(ctx, ctx.referenceTime - ctx.referenceStep);
  // With p = 0.5 and p0 = 0.4 the step is 0.1 and the rest 0.5, so a fifth of the gap is closed.
  // Once the rest is no larger than the step the ratio is 1 and the whole offset applies.
  const float dp = p - p0;
  const float rest = 1.0f - p;
  // The offset moves to the needed one spread over what remains of the motion.
  const float ratio = rest > dp && rest != 0.0f ? dp / rest : 1.0f;
  AvTransform ikTarget = ctx.getEffectorTransform(ctx.currentPose);
  ikTarget.add(AvTransform::blend(ikOffset, neededOffset, ratio));
  ctx.effector.ikTarget = ikTarget;

  // The step is taken at the old time and kept, so that the next frame can find its previous
  // progress by subtracting it.
  ctx.referenceStep =
      float(ctx.interpolatedMotion->getRefDeltaTime(ctx.referenceTime, ctx.timeStep));
  ctx.referenceTime += ctx.referenceStep;
}

// With examples arrival is a matter of time alone and says nothing about distance; without them
// the effector has to be within a tenth of the reach unit.
bool ReachStateInterface::targetReached(ReachContext& ctx) {
  if (usesExamples(ctx)) return progress(ctx, ctx.referenceTime) >= 1.0f;
  return translationLength(ctx.effector.effectorTransform, ctx.effector.desiredTarget) <
         0.1f * ctx.reachUnit;
}

void ReachStateInterface::fadeIn(ReachContext& ctx) {
  if (ctx.controller) ctx.controller->setFadeIn(kFadeDuration);
}

void ReachStateInterface::fadeOut(ReachContext& ctx) {
  if (ctx.controller) ctx.controller->setFadeOut(kFadeDuration);
}

// --- Idle ---

void ReachStateIdle::update(ReachContext& ctx) { approachTarget(ctx); }

void ReachStateIdle::updateTarget(ReachContext& ctx) {
  followInputPose(ctx);
  // With no distance left, approachTarget takes a ratio of 1 and goes to the target pose at once.
  ctx.effector.ikTarget = ctx.effector.desiredTarget;
}

float ReachStateIdle::progress(ReachContext& /*ctx*/, float /*referenceTime*/) { return 0.0f; }

std::string ReachStateIdle::nextState(ReachContext& ctx) {
  if (!ctx.startReach) return "Idle";
  // The example has to play from its beginning. startReach stays set, since Start uses it to
  // trigger the pre-complete step.
  ctx.referenceTime = 0.0f;
  ctx.reachSucceeded = false;
  fadeIn(ctx);
  return "Start";
}

// --- Start ---

void ReachStateStart::update(ReachContext& ctx) {
  advanceExampleMotion(ctx);
  // Taken after the advance, so it is the progress of the new reference time. At 0.125 the blend
  // weight below is 0.5, and from 0.25 on it is 0.
  const float p = progress(ctx, ctx.referenceTime);
  if (p > 0.8f && ctx.startReach) {
    if (ctx.handAction) ctx.handAction->onPreComplete(ctx);
    // Clearing the request makes the pre-complete step run once per reach, though the progress
    // stays above 0.8 for many frames.
    ctx.startReach = false;
  }
  // The input pose gives way to the example within the first quarter of the way.
  ctx.blendWeight = std::max(1.0f - 4.0f * p, 0.0f);
}

void ReachStateStart::updateTarget(ReachContext& ctx) { computeEffectorTarget(ctx); }

float ReachStateStart::progress(ReachContext& ctx, float referenceTime) {
  if (!usesExamples(ctx)) return 0.0f;
  // The stroke counts as the end of the way: time 1.5 with a stroke at 2 gives 0.75.
  return clampProgress(referenceTime / strokeTime(ctx));
}

std::string ReachStateStart::nextState(ReachContext& ctx) {
  if (!targetReached(ctx)) return "Start";
  // Arrival by time may leave the hand short of the goal, so success is judged by distance, within
  // two reach units. It has to be set before onComplete, where the pick-up action reads it.
  ctx.reachSucceeded = translationLength(ctx.effector.effectorTransform,
                                         ctx.effector.desiredTarget) < 2.0f * ctx.reachUnit;
  if (ctx.handAction) ctx.handAction->onComplete(ctx);
  sendReachEvent("complete", "reachstate");
  return "Complete";
}

// --- Complete and NewTarget ---

void ReachStateComplete::update(ReachContext& ctx) { approachTarget(ctx); }

void ReachStateComplete::updateTarget(ReachContext& ctx) {
  computeEffectorTarget(ctx);
  // Holds the time at the stroke, where the progress of Return begins at 0.
  if (usesExamples(ctx)) ctx.referenceTime = strokeTime(ctx);
}

float ReachStateComplete::progress(ReachContext& /*ctx*/, float /*referenceTime*/) {
  return 0.0f;
}

std::string ReachStateComplete::nextState(ReachContext& ctx) {
  // A positive autoReturnTime ends the state once it is exceeded; an end request ends it with or
  // without such a limit.
  bool go = ctx.autoReturnTime > 0.0f ? ctx.stateTime > ctx.autoReturnTime : ctx.endReach;
  go = go || ctx.endReach;
  // A new pawn takes precedence over returning. Both paths lead to "PreReturn", and newTarget
  // tells that state which way to go on.
  if (ctx.handAction && ctx.handAction->takesNewPawn(ctx)) {
    ctx.handAction->onNewTarget(ctx);
    ctx.newTarget = true;
    return "PreReturn";
  }
  if (!go) return "Complete";
  if (ctx.handAction) ctx.handAction->onPreReturn(ctx);
  ctx.endReach = false;
  return "PreReturn";
}

std::string ReachStateNewTarget::nextState(ReachContext& ctx) {
  // Compares the IK target, not the solved effector, with the desired transform.
  if (!(translationLength(ctx.effector.ikTarget, ctx.effector.desiredTarget) <
        0.1f * ctx.reachUnit))
    return "NewTarget";
  if (ctx.handAction) ctx.handAction->onComplete(ctx);
  // The request is used up; left set, it could make takesNewPawn fire again in "Complete".
  ctx.startReach = false;
  sendReachEvent("newtarget", "reachstate");
  return "Complete";
}

// --- PreReturn ---

void ReachStatePreReturn::update(ReachContext& /*ctx*/) {}

void ReachStatePreReturn::updateTarget(ReachContext& /*ctx*/) {}

std::string ReachStatePreReturn::nextState(ReachContext& ctx) {
  // Stays until some time has passed in this state.
  if (ctx.stateTime <= 0.0f) return "PreReturn";
  if (ctx.newTarget) {
    // Cleared on use, so that the next pass through this state returns. The hand's return step is
    // skipped on this path.
    ctx.newTarget = false;
    return "NewTarget";
  }
  if (ctx.handAction) ctx.handAction->onReturn(ctx);
  std::string character;
  if (reachCommandWord(ctx.characterName, character))
    sendReachEvent("char " + character + " gazefade out 0.5", "reach");
  postStateNotice(ctx, " reach-return");
  return "Return";
}

// --- Return ---

void ReachStateReturn::update(ReachContext& ctx) {
  advanceExampleMotion(ctx);
  // Rises from 0 at the stroke to 1 at the end, handing the body from the example back to the
  // input pose.
  ctx.blendWeight = progress(ctx, ctx.referenceTime);
}

void ReachStateReturn::updateTarget(ReachContext& ctx) { followInputPose(ctx); }

float ReachStateReturn::progress(ReachContext& ctx, float referenceTime) {
  if (!usesExamples(ctx)) return 0.0f;
  const float stroke = strokeTime(ctx);
  const float duration =
      float(ctx.interpolatedMotion->motionDuration(BodyMotionInterface::DurationReference));
  // With the stroke at 2 and a duration of 5, time 3.5 gives 0.5; times before the stroke are
  // clamped to 0.
  return clampProgress((referenceTime - stroke) / (duration - stroke));
}

std::string ReachStateReturn::nextState(ReachContext& ctx) {
  if (!targetReached(ctx)) return "Return";
  // Requests still pending from the way back are dropped, so Idle does not start a reach for them.
  ctx.startReach = false;
  ctx.endReach = false;
  fadeOut(ctx);
  ctx.blendWeight = 0.0f;
  sendReachEvent("return", "reachstate");
  std::string notice = " reach-stateCurrent: Return reach-stateNew: Idle";
  std::string pawn;
  // The hand may come back holding a pawn, in which case the notice names it.
  if (ctx.effector.getAttachedPawn() && reachCommandWord(ctx.effector.attachedPawnName, pawn))
    notice += " pawn-attached: " + pawn;
  postStateNotice(ctx, notice);
  return "Idle";
}
