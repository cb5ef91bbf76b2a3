#pragma once

#include <string>

#include "avatera_export.h"
#include "gm/av_transform.h"

struct ReachContext;

// What the hand does at the fixed points of a reach: it composes grab requests and other
// command texts and posts them as "reach" events, posts progress notices as "reachNotifier"
// events, records which pawn the hand holds and corrects the effector target for the shape
// grabbed. It never moves the hand itself. This class is the touch action (kind 1).
//
// Names go into the texts as single command words and XML-escaped attribute values; a
// character or pawn name that no command word can carry (a double quote or a control
// character) makes the action post nothing, with a log line.
class AVATERA_API ReachHandAction {
 public:
  enum Kind { PickUp = 0, Touch = 1, PutDown = 2, Point = 3 };

  virtual ~ReachHandAction() = default;

  // "Start" at 0.8 of its progress.
  virtual void onPreComplete(ReachContext& ctx);
  // "Start" and "NewTarget" when their target is reached.
  virtual void onComplete(ReachContext& ctx);
  // "Complete" when it returns by time or request.
  virtual void onPreReturn(ReachContext& ctx);
  // "Complete" when a new pawn is to be taken: releases the grip of an empty hand.
  virtual void onNewTarget(ReachContext& ctx);
  // "PreReturn" before "Return".
  virtual void onReturn(ReachContext& ctx);
  // The correction of the natural effector transform for the shape grabbed.
  virtual AvTransform handTargetOffset(ReachContext& ctx, const AvTransform& natural);
  // Whether "Complete" should move on to a new pawn.
  virtual bool takesNewPawn(ReachContext& ctx);
  virtual int kind() const { return Touch; }

  // "bml char <N> <avm:grab .../>" for the hand of the context's reach type in the grab state,
  // with the target when not empty; empty when a name cannot be written.
  static std::string buildGrabCommand(ReachContext& ctx, const std::string& state,
                                      const std::string& target);
  // The attach request for the pawn, or the release request for an empty name; empty when a
  // name cannot be written.
  static std::string buildAttachCommand(ReachContext& ctx, const std::string& pawnName);

 protected:
  // Posts the grab request of the state as a "reach" event; false when it could not be built.
  static bool postGrab(ReachContext& ctx, const std::string& state, const std::string& target);
  // Posts "bml char <N>" followed by the notice as a "reachNotifier" event.
  static void postNotice(ReachContext& ctx, const std::string& notice);
  // The held pawn becomes the attached one: attach request, physics off, and the goal becomes
  // the plain point where the hand is.
  static void attachTargetPawn(ReachContext& ctx);
  // The held pawn is let go: release request, physics on.
  static void releaseHeldPawn(ReachContext& ctx);
};

// Takes the pawn along once the hand has it.
class AVATERA_API ReachHandPickUpAction : public ReachHandAction {
 public:
  void onComplete(ReachContext& ctx) override;
  void onPreReturn(ReachContext& ctx) override;
  void onReturn(ReachContext& ctx) override;
  int kind() const override { return PickUp; }
};

// Sets the held pawn down where the hand reaches.
class AVATERA_API ReachHandPutDownAction : public ReachHandAction {
 public:
  void onPreComplete(ReachContext& ctx) override;
  void onComplete(ReachContext& ctx) override;
  void onReturn(ReachContext& ctx) override;
  AvTransform handTargetOffset(ReachContext& ctx, const AvTransform& natural) override;
  int kind() const override { return PutDown; }
};

// Points toward the goal with an empty hand.
class AVATERA_API ReachHandPointAction : public ReachHandAction {
 public:
  void onPreComplete(ReachContext& ctx) override;
  void onComplete(ReachContext& ctx) override;
  void onPreReturn(ReachContext& ctx) override;
  void onNewTarget(ReachContext& ctx) override;
  AvTransform handTargetOffset(ReachContext& ctx, const AvTransform& natural) override;
  bool takesNewPawn(ReachContext& ctx) override;
  int kind() const override { return Point; }
};
