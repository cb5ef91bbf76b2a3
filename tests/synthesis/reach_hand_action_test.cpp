/*
 * Checks what the hand actions of a reach do by the text events they post and the changes they
 * leave in the context. A test puts a pawn in the scene, aims the goal at it, calls a callback
 * such as onComplete(), and compares the result of takeEvents(), which also empties the list for
 * the next step. Grab requests and pawn commands are posted under "reach", progress notices under
 * "reachNotifier". The four actions share one ReachContext, so what a pick-up attaches to its
 * effector is what a later put-down releases, and the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "reach_test_support.h"
#include "synthesis/reach_context.h"
#include "synthesis/reach_hand_action.h"

namespace {

using Events = std::vector<std::pair<std::string, std::string>>;

class ReachHandActionTest : public ::testing::Test {
 protected:
  // Neither the reach type nor the grab speed is set here, so tests that leave them alone see the
  // context's defaults, the right hand and a speed of 50. The height of 150 gives the contact
  // distance of 1.5 expected in the grab offset test.
  void SetUp() override {
    ctx.characterName = "bob";
    ctx.characterHeight = 150.0f;
    ctx.reachUnit = 3.0f;
  }
  // The goal refers to a pawn by name and finds it in the scene when asked, so the pawn has to be
  // added there under the same name.
  void aimAt(const std::string& pawn) {
    ctx.goal.targetPawnName = pawn;
    ctx.goal.usePawn = true;
  }

  ReachTestScope scope;
  ReachContext ctx;
  ReachHandAction touch;
  ReachHandPickUpAction pickUp;
  ReachHandPutDownAction putDown;
  ReachHandPointAction point;
};

}  // namespace

TEST_F(ReachHandActionTest, TouchPostsTheGrabRequestsOfItsSide) {
  scope.scene.addPawn("cup");
  aimAt("cup");
  touch.onPreComplete(ctx);
  EXPECT_EQ(scope.takeEvents(),
            (Events{{"reach",
                     "bml char bob <avm:grab avm:handle=\"bobright_gc\" avm:wrist=\"r_wrist\" "
                     "avm:grab-type=\"right\" avm:grab-state=\"start\" target=\"cup\" "
                     "avm:grab-speed=\"50\"/>"},
                    {"reachNotifier", "bml char bob reach-preComplete"}}));

  // Types 1 and 3 use the left hand, 2 the right; no speed is written when it is not positive.
  struct Row {
    int type;
    float speed;
    std::string request;
    std::string notice;
  };
  // The side shows in four places that must agree: the handle, the wrist joint, the grab type and
  // the notice. The requests are compared as whole strings, so attribute order and number format
  // count too; 12.5 is written without trailing zeros.
  const std::vector<Row> rows = {
      {3, 0.0f,
       "bml char bob <avm:grab avm:handle=\"bobleft_gc\" avm:wrist=\"l_wrist\" "
       "avm:grab-type=\"left\" avm:grab-state=\"reach\" target=\"cup\"/>",
       "bml char bob reach-complete: left"},
      {1, 12.5f,
       "bml char bob <avm:grab avm:handle=\"bobleft_gc\" avm:wrist=\"l_wrist\" "
       "avm:grab-type=\"left\" avm:grab-state=\"reach\" target=\"cup\" avm:grab-speed=\"12.5\"/>",
       "bml char bob reach-complete: left"},
      {2, -1.0f,
       "bml char bob <avm:grab avm:handle=\"bobright_gc\" avm:wrist=\"r_wrist\" "
       "avm:grab-type=\"right\" avm:grab-state=\"reach\" target=\"cup\"/>",
       "bml char bob reach-complete: right"},
  };
  for (const Row& row : rows) {
    ctx.reachType = row.type;
    ctx.grabSpeed = row.speed;
    touch.onComplete(ctx);
    EXPECT_EQ(scope.takeEvents(), (Events{{"reach", row.request}, {"reachNotifier", row.notice}}))
        << row.type;
  }
}

TEST_F(ReachHandActionTest, APawnWithoutCollisionObjectGetsNoRequest) {
  scope.scene.addPawn("ghost", GmVec(), "");
  aimAt("ghost");
  for (ReachHandAction* action : {static_cast<ReachHandAction*>(&touch),
                                  static_cast<ReachHandAction*>(&pickUp)}) {
    action->onPreComplete(ctx);
    action->onComplete(ctx);
    action->onNewTarget(ctx);
    action->onPreReturn(ctx);
  }
  // One check covers both actions and all four callbacks. onReturn() is tested apart because its
  // request names no target and so goes out without a pawn.
  EXPECT_TRUE(scope.takeEvents().empty());
  // A goal that is not a pawn only sees the return requests of an empty hand.
  ctx.goal.setTargetTransform(AvTransform());
  touch.onReturn(ctx);
  EXPECT_EQ(scope.takeEvents(),
            (Events{{"reach",
                     "bml char bob <avm:grab avm:handle=\"bobright_gc\" avm:wrist=\"r_wrist\" "
                     "avm:grab-type=\"right\" avm:grab-state=\"return\" avm:grab-speed=\"50\"/>"},
                    {"reachNotifier", "bml char bob reach-return: right"},
                    {"reach", "char bob gazefade out 0.5"}}));
}

TEST_F(ReachHandActionTest, PickUpAttachesAndPutDownReleases) {
  scope.scene.addPawn("cup", GmVec(10, 100, 40));
  aimAt("cup");
  // The pawn is at height 100, the hand at 104 and its target at 105. The three differ so that the
  // checks below can tell which was used: the attach offset is 100 - 104 = -4, and the goal ends
  // up at 105.
  ctx.effector.ikTarget.translation = GmVec(10, 105, 40);
  ctx.effector.effectorTransform.translation = GmVec(10, 104, 40);

  // A reach that fell short lets go instead of attaching.
  ctx.reachSucceeded = false;
  // With the flag false, completion posts a finishing request and a new-target notice; the
  // attached name, still empty, shows that the hand took nothing.
  pickUp.onComplete(ctx);
  Events events = scope.takeEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_NE(events[0].second.find("avm:grab-state=\"finish\""), std::string::npos);
  EXPECT_EQ(events[1].second, "bml char bob reach-newTarget");
  EXPECT_TRUE(ctx.effector.attachedPawnName.empty());

  ctx.reachSucceeded = true;
  // The first event is the same reach request a touch posts. The last three are the attachment
  // itself, in order: its request, its notice, and the command that switches the pawn's physics
  // off.
  pickUp.onComplete(ctx);
  events = scope.takeEvents();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_NE(events[0].second.find("avm:grab-state=\"reach\" target=\"cup\""), std::string::npos);
  EXPECT_EQ(events[2],
            std::make_pair(std::string("reach"),
                           std::string("bml char bob <avm:grab avm:handle=\"bobright_gc\" "
                                       "avm:source-joint=\"r_wrist\" avm:grab-type=\"right\" "
                                       "avm:attach-pawn=\"cup\" avm:grab-speed=\"50\"/>")));
  EXPECT_EQ(events[3].second, "bml char bob pawn-attached: cup");
  EXPECT_EQ(events[4], std::make_pair(std::string("reach"), std::string("pawn cup physics off")));
  EXPECT_EQ(ctx.effector.attachedPawnName, "cup");
  // The pawn's offset from the hand is kept, and the goal is now where the hand is.
  EXPECT_NEAR(ctx.effector.attachOffset[13], -4.0f, 1e-4f);
  // Attaching turns the pawn goal into a fixed point. A goal still tied to the cup would follow an
  // object that the hand itself now carries.
  EXPECT_FALSE(ctx.goal.usePawn);
  EXPECT_TRUE(ctx.goal.targetPawnName.empty());
  EXPECT_NEAR(ctx.goal.targetTransform.translation.y, 105.0f, 1e-5f);
  // A new point reach with the object in hand moves on to it.
  EXPECT_FALSE(pickUp.takesNewPawn(ctx));
  // This flag alone changes the pick-up's answer, since nothing else in the context differs
  // between the two calls. The pointing action answers false even with it set.
  ctx.startReach = true;
  EXPECT_TRUE(pickUp.takesNewPawn(ctx));
  EXPECT_FALSE(point.takesNewPawn(ctx));

  // A pointing hand does nothing while it holds the pawn.
  point.onPreComplete(ctx);
  point.onComplete(ctx);
  EXPECT_TRUE(scope.takeEvents().empty());

  // The put-down keeps the offset the object was taken with, then lets it go.
  ctx.effector.grabOffset = AvTransform(GmQuat(), GmVec(0, 3, 0));
  // The goal no longer names a pawn, so the 3 can only come from the stored grab offset, not from
  // a shape.
  EXPECT_NEAR(putDown.handTargetOffset(ctx, AvTransform()).translation.y, 3.0f, 1e-6f);
  // The put-down finds the cup through the name the pick-up left in the effector, as the goal has
  // forgotten it.
  putDown.onComplete(ctx);
  events = scope.takeEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].second,
            "bml char bob <avm:grab avm:handle=\"bobright_gc\" avm:source-joint=\"r_wrist\" "
            "avm:grab-type=\"right\" avm:release-pawn=\"true\" avm:grab-speed=\"50\"/>");
  EXPECT_EQ(events[1].second, "bml char bob pawn-released: cup");
  EXPECT_EQ(events[2], std::make_pair(std::string("reach"), std::string("pawn cup physics on")));
  EXPECT_TRUE(ctx.effector.attachedPawnName.empty());
  // The offset is reset along with the name, so nothing of this grip carries over to the next
  // object.
  EXPECT_TRUE(ctx.effector.attachOffset.isid());
}

TEST_F(ReachHandActionTest, TheGrabOffsetComesFromTheShape) {
  scope.scene.addPawn("ball", GmVec(0, 100, 50));
  scope.scene.addPawn("plate", GmVec(0, 100, 50), "null");
  const AvTransform natural(GmQuat(), GmVec(0, 90, 50));
  aimAt("plate");
  EXPECT_FALSE(ctx.goal.hasGeometry());
  // A pawn without geometry gives no surface to place the hand on, so the offset is exactly zero,
  // although the natural hand position is 10 below the pawn.
  EXPECT_TRUE(touch.handTargetOffset(ctx, natural).translation == GmVec());
  aimAt("ball");
  // Offset by 0.01 x height above the 5-unit sphere: 100 + 6.5 - 90.
  EXPECT_NEAR(touch.handTargetOffset(ctx, natural).translation.y, 16.5f, 1e-4f);
  // The distance is 0.01 * 150 = 1.5. The list has a single entry, so the plate caused no contact
  // query and the ball caused one.
  EXPECT_EQ(scope.scene.contactQueries, std::vector<float>{1.5f});
  // Pointing does not touch its target, so it adds no offset even for the ball, which has a shape.
  EXPECT_TRUE(point.handTargetOffset(ctx, natural).translation == GmVec());
}

TEST_F(ReachHandActionTest, NamesAreEscapedQuotedOrRefused) {
  scope.scene.addPawn("salt & <pepper>");
  aimAt("salt & <pepper>");
  ctx.reachSucceeded = true;
  pickUp.onComplete(ctx);
  Events events = scope.takeEvents();
  ASSERT_EQ(events.size(), 5u);
  // Two ways of writing a name are in play: inside the request's markup the special characters
  // become entities, while the plain pawn command keeps them as they are and puts the name in
  // quotes.
  EXPECT_NE(events[0].second.find("target=\"salt &amp; &lt;pepper&gt;\""), std::string::npos);
  EXPECT_NE(events[2].second.find("avm:attach-pawn=\"salt &amp; &lt;pepper&gt;\""),
            std::string::npos);
  // A name with blanks stays one word of the command.
  EXPECT_EQ(events[4].second, "pawn \"salt & <pepper>\" physics off");

  // Quotes or control characters could end the command or the request early: nothing goes out.
  AvTestLogCapture log;
  for (const char* name : {"cu\"p", "cup\nquit", "cup\x01"}) {
    // A fresh context for each name, because ctx still holds the pawn attached above.
    ReachContext other;
    other.characterName = "bob";
    scope.scene.addPawn(name);
    other.goal.targetPawnName = name;
    other.goal.usePawn = true;
    touch.onPreComplete(other);
    EXPECT_TRUE(scope.takeEvents().empty()) << name;
  }
  EXPECT_TRUE(logged(log, "cannot be written into a command"));
  // The character's name is part of the requests and the notices alike, so a quote in it holds
  // back both.
  ctx.characterName = "bo\"b";
  touch.onReturn(ctx);
  EXPECT_TRUE(scope.takeEvents().empty());
}

TEST_F(ReachHandActionTest, TheGoalForgetsADeletedPawn) {
  scope.scene.addPawn("cup", GmVec(1, 2, 3));
  aimAt("cup");
  EXPECT_NEAR(ctx.goal.getTargetTransform().translation.z, 3.0f, 1e-6f);
  // The flag decides, not the pawn's presence: the cup is still in the scene, yet the goal reports
  // no pawn while this is off.
  ctx.goal.usePawn = false;
  EXPECT_EQ(ctx.goal.getTargetPawn(), nullptr);
  ctx.goal.usePawn = true;
  // This is the position the goal falls back to: once the pawn is gone, x must read 7 and not the
  // pawn's 1.
  ctx.goal.targetTransform.translation = GmVec(7, 8, 9);
  scope.scene.removePawn("cup");
  EXPECT_EQ(ctx.goal.getTargetPawn(), nullptr);
  // With the name cleared, a pawn added later as "cup" is not taken for the old target.
  EXPECT_TRUE(ctx.goal.targetPawnName.empty());
  EXPECT_FALSE(ctx.goal.hasGeometry());
  EXPECT_NEAR(ctx.goal.getTargetTransform().translation.x, 7.0f, 1e-6f);

  // A joint goal follows the joint; a point goal keeps neither pawn nor joint.
  AvSkeleton* skeleton = reachTestSkeleton();
  // The test's own reference keeps the skeleton alive while the goal points at one of its joints.
  // It is given up only after setTargetTransform() has cleared that pointer.
  skeleton->ref();
  ctx.goal.targetJoint = skeleton->search_joint("r_wrist");
  ctx.goal.useJoint = true;
  ctx.goal.usePawn = false;
  EXPECT_NEAR(ctx.goal.getTargetTransform().translation.x, -71.0f, 1e-4f);
  ctx.goal.setTargetTransform(AvTransform(GmQuat(), GmVec(0, 1, 0)));
  EXPECT_EQ(ctx.goal.targetJoint, nullptr);
  EXPECT_FALSE(ctx.goal.useJoint);
  skeleton->unref();

  // Nothing is attached from a goal without a shape, and a held pawn that is gone is dropped.
  ctx.effector.attachedPawnName = "old";
  scope.scene.addPawn("old");
  // attachPawn() takes its pawn from the goal, which is a bare point by now, so the call has to
  // leave the pawn already held in place.
  ctx.effector.attachPawn(ctx);
  EXPECT_EQ(ctx.effector.attachedPawnName, "old");
  scope.scene.removePawn("old");
  EXPECT_EQ(ctx.effector.getAttachedPawn(), nullptr);
  EXPECT_TRUE(ctx.effector.attachedPawnName.empty());
}
