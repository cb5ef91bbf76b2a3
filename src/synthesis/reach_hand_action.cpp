/*
 * Composes the texts that make a character's hand grab, hold and let go during a reach, and posts
 * them as events. The builders return an empty string when a name cannot be written, and the steps
 * test for that before they post the request or the notice tied to it. The reach states call the
 * steps through the virtual interface; the pick-up, put-down and point actions replace some of
 * them and reuse base versions by qualified name. The working data lives in the ReachContext: the
 * goal tells what to grab, the effector records what is held.
 */
#include "synthesis/reach_hand_action.h"

#include "gm/gm_arg_token.h"
#include "gm/gm_number_text.h"
#include "gm/kcom_log.h"
#include "gm/xml_escape.h"
#include "synthesis/reach_context.h"
#include "synthesis/reach_scene_interface.h"

namespace {

// Types 1 and 3 mean the left hand and any other value the right, so type 2 gives "right" and
// "r_wrist".
bool isLeftHand(const ReachContext& ctx) { return ctx.reachType == 1 || ctx.reachType == 3; }
const char* sideName(const ReachContext& ctx) { return isLeftHand(ctx) ? "left" : "right"; }
const char* wristName(const ReachContext& ctx) { return isLeftHand(ctx) ? "l_wrist" : "r_wrist"; }

// The value XML-escaped; false for one XML cannot carry (names are checked before).
bool appendAttribute(std::string& out, const char* name, const std::string& value) {
  std::string escaped;
  // Escaping comes before the first append, so a failure leaves out unchanged.
  if (!xml_utils::xml_escape(value, escaped)) return false;
  out += ' ';
  out += name;
  out += "=\"";
  out += escaped;
  out += '"';
  return true;
}

// The grab speed in its shortest exact form (50 gives "50").
void appendGrabSpeed(std::string& out, const ReachContext& ctx) {
  // The negated test skips NaN along with zero and negative speeds; the request then carries no
  // speed attribute.
  if (!(ctx.grabSpeed > 0.0f)) return;
  char number[32];
  gm_write_number(number, sizeof number, ctx.grabSpeed);
  appendAttribute(out, "avm:grab-speed", number);
}

// "bml char <N> <avm:grab" with the handle attribute; false when N cannot be written.
bool startGrabRequest(const ReachContext& ctx, std::string& out) {
  std::string character;
  if (!reachCommandWord(ctx.characterName, character)) return false;
  out = "bml char " + character + " <avm:grab";
  // The handle joins the raw character name, the side and "_gc": name c1 with reach type 1 gives
  // c1left_gc.
  return appendAttribute(out, "avm:handle", ctx.characterName + sideName(ctx) + "_gc");
}

// A null pawn is answered here, before the scene is asked for its shape.
bool hasCollisionObject(AvmPawn* pawn) {
  return pawn && ReachSceneInterface::get()->collisionObject(pawn);
}

// An empty text is the builders' sign of failure and is dropped.
void postReachCommand(const std::string& command) {
  if (!command.empty()) sendReachEvent(command, "reach");
}

// "pawn <p> physics on|off" for the pawn.
void postPhysicsSwitch(const std::string& pawnName, bool on) {
  std::string pawn;
  if (reachCommandWord(pawnName, pawn)) postReachCommand("pawn " + pawn + " physics " + (on ? "on" : "off"));
}

// The notice followed by ": " and the held pawn's name while the hand holds one.
std::string withHeldPawn(ReachContext& ctx, const std::string& notice) {
  std::string pawn;
  if (ctx.effector.getAttachedPawn() && gmArgAsToken(ctx.effector.attachedPawnName, pawn))
    return notice + ": " + pawn;
  return notice;
}

// Releases the grip of an empty hand on a shaped goal (the touch action's new-target and
// pre-return steps).
void releaseGrip(ReachContext& ctx) {
  // A held pawn keeps its grip, and a goal without a shape gets no grab request at all.
  if (ctx.effector.getAttachedPawn() || !ctx.goal.hasGeometry()) return;
  std::string request = ReachHandAction::buildGrabCommand(ctx, "finish", "");
  if (request.empty()) return;
  postReachCommand(request);
  std::string character;
  // The result needs no test: the same name has already passed reachCommandWord inside
  // buildGrabCommand.
  gmArgAsToken(ctx.characterName, character);
  sendReachEvent("bml char " + character + " reach-newTarget", "reachNotifier");
}

}  // namespace

std::string ReachHandAction::buildGrabCommand(ReachContext& ctx, const std::string& state,
                                              const std::string& target) {
  // word only proves that the target can be a command word; the attribute below takes the raw
  // name. An empty target is valid and leaves the attribute out.
  std::string word;
  if (!target.empty() && !reachCommandWord(target, word)) return std::string();
  std::string out;
  if (!startGrabRequest(ctx, out)) return std::string();
  // These results are not tested because the wrist and side are fixed words that XML can carry.
  appendAttribute(out, "avm:wrist", wristName(ctx));
  appendAttribute(out, "avm:grab-type", sideName(ctx));
  appendAttribute(out, "avm:grab-state", state);
  if (!target.empty() && !appendAttribute(out, "target", target)) return std::string();
  appendGrabSpeed(out, ctx);
  out += "/>";
  return out;
}

// The name selects the request: "ball" gives avm:attach-pawn with that name, an empty one gives
// avm:release-pawn "true". The empty string returned on failure is therefore distinct from a
// release.
std::string ReachHandAction::buildAttachCommand(ReachContext& ctx, const std::string& pawnName) {
  std::string word;
  if (!pawnName.empty() && !reachCommandWord(pawnName, word)) return std::string();
  std::string out;
  if (!startGrabRequest(ctx, out)) return std::string();
  appendAttribute(out, "avm:source-joint", wristName(ctx));
  appendAttribute(out, "avm:grab-type", sideName(ctx));
  if (!pawnName.empty() && !appendAttribute(out, "avm:attach-pawn", pawnName))
    return std::string();
  if (pawnName.empty()) appendAttribute(out, "avm:release-pawn", "true");
  appendGrabSpeed(out, ctx);
  out += "/>";
  return out;
}

bool ReachHandAction::postGrab(ReachContext& ctx, const std::string& state,
                               const std::string& target) {
  const std::string request = buildGrabCommand(ctx, state, target);
  if (request.empty()) return false;
  postReachCommand(request);
  return true;
}

// The notice is appended directly to the character word, so it has to begin with its own space.
void ReachHandAction::postNotice(ReachContext& ctx, const std::string& notice) {
  std::string character;
  if (reachCommandWord(ctx.characterName, character))
    sendReachEvent("bml char " + character + notice, "reachNotifier");
}

void ReachHandAction::onPreComplete(ReachContext& ctx) {
  AvmPawn* pawn = ctx.goal.getTargetPawn();
  if (!hasCollisionObject(pawn)) return;
  // The notice goes out only after a request was posted, so listeners hear of no grab that was not
  // asked for.
  if (postGrab(ctx, "start", ctx.goal.targetPawnName)) postNotice(ctx, " reach-preComplete");
}

void ReachHandAction::onComplete(ReachContext& ctx) {
  AvmPawn* pawn = ctx.goal.getTargetPawn();
  if (!hasCollisionObject(pawn)) return;
  if (postGrab(ctx, "reach", ctx.goal.targetPawnName))
    postNotice(ctx, std::string(" reach-complete: ") + sideName(ctx));
}

void ReachHandAction::onNewTarget(ReachContext& ctx) { releaseGrip(ctx); }

void ReachHandAction::onPreReturn(ReachContext& ctx) { releaseGrip(ctx); }

// While a pawn is held the hand stays closed on the way back, so the request, the notice and the
// gaze fade are all skipped.
void ReachHandAction::onReturn(ReachContext& ctx) {
  if (ctx.effector.getAttachedPawn()) return;
  if (!postGrab(ctx, "return", "")) return;
  postNotice(ctx, std::string(" reach-return: ") + sideName(ctx));
  std::string character;
  gmArgAsToken(ctx.characterName, character);
  postReachCommand("char " + character + " gazefade out 0.5");
}

// The contact pose is asked for at a distance of 0.01 of the character's height, so 1.8 for a
// height of 180. The result is the difference from natural to that pose, which
// computeEffectorTarget adds to its effector transform. A goal without a shape gets no correction.
AvTransform ReachHandAction::handTargetOffset(ReachContext& ctx, const AvTransform& natural) {
  if (!ctx.goal.hasGeometry()) return AvTransform();
  const AvTransform grab = ctx.goal.getGrabTransform(natural, 0.01f * ctx.characterHeight);
  return AvTransform::diff(natural, grab);
}

// Needs a pending start request. A target pawn counts as new unless the hand already holds it. A
// goal that is neither a pawn nor a joint counts only while something is held, and a joint goal
// does not count.
bool ReachHandAction::takesNewPawn(ReachContext& ctx) {
  if (!ctx.startReach) return false;
  if (AvmPawn* pawn = ctx.goal.getTargetPawn()) return ctx.effector.getAttachedPawn() != pawn;
  if (!(ctx.goal.useJoint && ctx.goal.targetJoint)) return ctx.effector.getAttachedPawn() != nullptr;
  return false;
}

void ReachHandAction::attachTargetPawn(ReachContext& ctx) {
  // Attaching comes first because the pawn, its name and the notice below are all read back from
  // the effector. A pawn without a collision shape gets no request, and its physics are not
  // switched.
  ctx.effector.attachPawn(ctx);
  AvmPawn* pawn = ctx.effector.getAttachedPawn();
  if (!hasCollisionObject(pawn)) return;
  const std::string name = ctx.effector.attachedPawnName;
  const std::string request = buildAttachCommand(ctx, name);
  if (request.empty()) return;
  LOG("   pawn attached: %s", name.c_str());
  postReachCommand(request);
  postNotice(ctx, withHeldPawn(ctx, " pawn-attached"));
  postPhysicsSwitch(name, false);
  // Later reaches with the object start from where the hand is.
  ctx.goal.setTargetTransform(ctx.effector.ikTarget);
}

void ReachHandAction::releaseHeldPawn(ReachContext& ctx) {
  AvmPawn* pawn = ctx.effector.getAttachedPawn();
  if (!hasCollisionObject(pawn)) return;
  // A copy, because the member is cleared below while the name is still needed for the commands.
  const std::string name = ctx.effector.attachedPawnName;
  const std::string request = buildAttachCommand(ctx, std::string());
  std::string word;
  // Both texts are checked before anything is posted, so the release request does not go out
  // without its physics switch. On failure the effector still records the pawn as held.
  if (request.empty() || !reachCommandWord(name, word)) return;
  postReachCommand(request);
  // withHeldPawn reads the name from the effector, so this has to come before the name is cleared.
  postNotice(ctx, withHeldPawn(ctx, " pawn-released"));
  LOG("   pawn released: %s", name.c_str());
  postPhysicsSwitch(name, true);
  ctx.effector.attachedPawnName.clear();
  ctx.effector.attachOffset = GmMat();
}

// ReachStateStart sets reachSucceeded just before this call. After a miss nothing is attached and
// the grip is released instead, through the base version of onNewTarget.
void ReachHandPickUpAction::onComplete(ReachContext& ctx) {
  if (ctx.reachSucceeded) {
    ReachHandAction::onComplete(ctx);
    attachTargetPawn(ctx);
  } else {
    ReachHandAction::onNewTarget(ctx);
  }
}

// Empty so that the grip is not released before the way back, when the hand may be carrying the
// pawn.
void ReachHandPickUpAction::onPreReturn(ReachContext& /*ctx*/) {}

// The gaze fade of the "PreReturn" state still follows.
void ReachHandPickUpAction::onReturn(ReachContext& /*ctx*/) {}

// The hand arrives with the pawn already in it, so there is no grab to start.
void ReachHandPutDownAction::onPreComplete(ReachContext& /*ctx*/) {}

void ReachHandPutDownAction::onComplete(ReachContext& ctx) {
  // The pawn has to be let go first, since the grip release that follows does nothing while one is
  // held.
  releaseHeldPawn(ctx);
  ReachHandAction::onNewTarget(ctx);
}

void ReachHandPutDownAction::onReturn(ReachContext& ctx) {
  // The base step posts nothing if a pawn is still held; the notice below goes out in either case.
  ReachHandAction::onReturn(ctx);
  postNotice(ctx, std::string(" reach-returned: ") + sideName(ctx));
}

// The object keeps the offset it was taken with.
AvTransform ReachHandPutDownAction::handTargetOffset(ReachContext& ctx,
                                                     const AvTransform& /*natural*/) {
  // computeEffectorTarget stores this result back into grabOffset, so the value carries over
  // unchanged from frame to frame.
  return ctx.effector.grabOffset;
}

// Unlike the touch action this needs no target pawn or shape, only an empty hand, and the request
// names no target.
void ReachHandPointAction::onPreComplete(ReachContext& ctx) {
  if (ctx.effector.getAttachedPawn()) return;
  if (postGrab(ctx, "point", "")) postNotice(ctx, " reach-preComplete");
}

void ReachHandPointAction::onComplete(ReachContext& /*ctx*/) {}

void ReachHandPointAction::onPreReturn(ReachContext& /*ctx*/) {}

void ReachHandPointAction::onNewTarget(ReachContext& /*ctx*/) {}

AvTransform ReachHandPointAction::handTargetOffset(ReachContext& /*ctx*/,
                                                   const AvTransform& /*natural*/) {
  return AvTransform();
}

// With no new pawn to take, "Complete" is left only by its time limit or an end request.
bool ReachHandPointAction::takesNewPawn(ReachContext& /*ctx*/) { return false; }
