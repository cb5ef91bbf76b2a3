/*
 * Drives a MeCtReachEngine one frame at a time and checks the states it passes through, the events
 * it sends and the pose it returns. Tests ask for a reach or a return by setting flags and a goal
 * in the ReachContext that the engine hands out; nothing moves until the next update reads them.
 * The ReachStateTest cases skip the engine and call single states on a context filled by hand. The
 * later engine tests build small arm motions, register them as examples and compare reaches made
 * with them. Events pile up in the test scope until taken, so each check sees what happened since
 * the last take.
 */
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "gm/gm_box.h"
#include "reach_test_support.h"
#include "skeleton/av_motion.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint_pos.h"
#include "synthesis/data_interpolator.h"
#include "synthesis/motion_example.h"
#include "synthesis/me_ct_reach_engine.h"
#include "synthesis/reach_context.h"
#include "synthesis/reach_hand_action.h"
#include "synthesis/reach_motion_parameter.h"
#include "synthesis/reach_state.h"

namespace {

using Events = std::vector<std::pair<std::string, std::string>>;
// One frame at 30 per second, the same spacing as the keys of the motions built below, so frame
// counts and motion times convert directly: 0.5 s is 15 updates.
constexpr float kDt = 1.0f / 30.0f;

// Every test gets a fresh right-arm engine in "Idle". ctx belongs to the engine and is only
// borrowed here.
class ReachEngineTest : public ::testing::Test {
 protected:
  // The order matters: the pawn and skeleton must exist before the engine is built, and init must
  // run before the IK nodes are counted, because the rest pose needs one rotation for each node. A
  // failed ASSERT here keeps the test body from running.
  void SetUp() override {
    skeleton = reachTestSkeleton();
    skeleton->ref();
    bob = scope.scene.addPawn("bob", GmVec(), "", 150.0f);
    engine = std::make_unique<MeCtReachEngine>(bob, skeleton);
    ASSERT_TRUE(engine->init(skeleton->search_joint("r_middle1"), MeCtReachEngine::Right));
    ctx = engine->getContext();
    rest.jointQuat.assign(engine->getIKScenario().nodes().size(), GmQuat());
  }
  void TearDown() override {
    // The engine goes before the reference to the skeleton it was built on is dropped. From here
    // on ctx dangles.
    engine.reset();
    skeleton->unref();
  }

  std::string state() const { return engine->getCurrentState()->stateName(); }
  // Only files the request: the goal is a point with no rotation, and the state changes in a later
  // update.
  void reachFor(const GmVec& point) {
    ctx->goal.setTargetTransform(AvTransform(GmQuat(), point));
    ctx->startReach = true;
  }
  // Updates until the state changes or the frames run out; the number of updates made.
  int runWhile(const std::string& name, int frames) {
    // The state is read before each update, so the count includes the update that left the state.
    // A result equal to the limit does not tell whether the last update changed it, and 0 means
    // the engine was not in that state at all.
    int n = 0;
    while (state() == name && n < frames) {
      engine->update(rest, 0.0f, kDt);
      ++n;
    }
    return n;
  }
  // The result's hand (the effector) from the copy's global matrices.
  GmVec resultHand() {
    // The result frame is put on the motion parameter's skeleton, so measuring the hand does not
    // pose the skeleton the fixture shares with the engine.
    SkJoint* hand =
        engine->getMotionParameter()->setMotionFrame(engine->getResultFrame(), "r_middle1");
    return hand->gmat().get_translation();
  }

  ReachTestScope scope;
  AvSkeleton* skeleton = nullptr;
  AvmPawn* bob = nullptr;
  std::unique_ptr<MeCtReachEngine> engine;
  ReachContext* ctx = nullptr;
  // The input pose for every update: identity rotations, except where a test changes a joint to
  // make the pose recognisable.
  BodyMotionFrame rest;
};

}  // namespace

TEST(ReachTypeTest, NamesAreMatchedWithoutRegardToCase) {
  // The index is the engine's reach type and -1 means no match. The whole string must match: a
  // trailing space or an extra letter is enough to fail.
  const std::vector<std::pair<std::string, int>> rows = {
      {"Right", 0}, {"RIGHT", 0}, {"left", 1},  {"RightJump", 2}, {"LeftJump", 3},
      {"lEFTjUMP", 3}, {"middle", -1}, {"", -1}, {"Right ", -1}, {"LeftJumps", -1}};
  for (const auto& row : rows) EXPECT_EQ(MeCtReachEngine::getReachType(row.first), row.second) << row.first;
}

TEST_F(ReachEngineTest, InitBuildsTheArmFromTheSkeleton) {
  EXPECT_STREQ(engine->getReachTypeName(), "Right");
  EXPECT_EQ(MeCtReachEngine::findIKRoot(skeleton)->name(), "base");
  EXPECT_EQ(engine->getIKScenario().nodes().size(), 20u);
  EXPECT_EQ(ctx->characterName, "bob");
  EXPECT_FLOAT_EQ(ctx->reachUnit, 3.0f);
  EXPECT_FLOAT_EQ(ctx->reachSpeed, 45.0f);
  EXPECT_EQ(state(), "Idle");
  // Only the four hand-action kinds exist; another one keeps the current kind.
  EXPECT_TRUE(engine->setHandActionKind(ReachHandAction::Point));
  AvTestLogCapture log;
  EXPECT_FALSE(engine->setHandActionKind(4));
  EXPECT_FALSE(engine->setHandActionKind(-1));
  EXPECT_EQ(engine->getHandActionKind(), ReachHandAction::Point);
  EXPECT_TRUE(logged(log, "hand action kind 4"));
  // Hand constraints only for joints of the tree and a real target.
  EXPECT_FALSE(engine->addHandConstraint("r_wrist", nullptr));
  EXPECT_FALSE(engine->addHandConstraint("tail", skeleton->root()));
  EXPECT_TRUE(engine->addHandConstraint("r_wrist", skeleton->root()));
  // A second constraint on the same joint is accepted, yet the count stays at 1: a joint holds one
  // constraint at a time.
  EXPECT_TRUE(engine->addHandConstraint("r_wrist", skeleton->search_joint("spine")));
  EXPECT_EQ(engine->getHandConstraints().size(), 1u);

  // init fails without a skeleton, without an effector joint, and for a type outside 0 to 3.
  MeCtReachEngine without(bob, nullptr);
  EXPECT_FALSE(without.init(skeleton->search_joint("r_wrist"), 0));
  EXPECT_FALSE(engine->init(nullptr, 0));
  EXPECT_FALSE(engine->init(skeleton->search_joint("r_wrist"), 4));
}

TEST_F(ReachEngineTest, AReachWithoutExamplesGoesOutHoldsAndComesBack) {
  engine->setFootIK(true);
  // With no request an idle update neither changes state nor sends an event.
  engine->update(rest, 0.0f, kDt);
  EXPECT_EQ(state(), "Idle");
  EXPECT_TRUE(scope.takeEvents().empty());

  const GmVec goal(-50.0f, 130.0f, 30.0f);
  reachFor(goal);
  engine->update(rest, 0.0f, kDt);
  EXPECT_EQ(state(), "Start");
  // A frame allows v = 45 / 30 = 1.5 units. The approach covers 2v / (v + d) of the distance d,
  // which is always under 2v = 3 units, and 43 / 3 is a little over 14. The cap of 300 updates
  // only stops a reach that never arrives.
  const int frames = runWhile("Start", 300);
  ASSERT_EQ(state(), "Complete") << frames;
  // The speed limit: the IK target moves less than twice 45 units/s, so the hand needs at
  // least 14 frames for the 43 units to the goal.
  EXPECT_GE(frames, 14);
  EXPECT_EQ(scope.takeEvents(), (Events{{"reachstate", "complete"}}));
  EXPECT_TRUE(ctx->reachSucceeded);
  EXPECT_LT((resultHand() - goal).norm(), 2.0f);

  // It holds until asked to return; the pre-return lasts one update.
  EXPECT_EQ(runWhile("Complete", 20), 20);
  ctx->endReach = true;
  engine->update(rest, 0.0f, kDt);
  EXPECT_EQ(state(), "PreReturn");
  // Drops what entering "PreReturn" sent, so that the five events counted next come from the step
  // to "Return" alone.
  scope.takeEvents();
  engine->update(rest, 0.0f, kDt);
  EXPECT_EQ(state(), "Return");
  Events events = scope.takeEvents();
  ASSERT_EQ(events.size(), 5u);
  // Only the start of the grab command is compared; the second and third events are merely
  // counted.
  EXPECT_EQ(events[0].second.find("bml char bob <avm:grab"), 0u);
  EXPECT_EQ(events[3], (std::make_pair(std::string("reach"), std::string("char bob gazefade out 0.5"))));
  EXPECT_EQ(events[4], (std::make_pair(std::string("reachNotifier"), std::string("bml char bob reach-return"))));

  runWhile("Return", 300);
  EXPECT_EQ(state(), "Idle");
  EXPECT_EQ(scope.takeEvents(),
            (Events{{"reachstate", "return"},
                    {"reachNotifier", "bml char bob reach-stateCurrent: Return reach-stateNew: Idle"}}));
  // Both requests must be used up by the end of the cycle, or the engine would leave "Idle" again
  // without being asked.
  EXPECT_FALSE(ctx->startReach);
  EXPECT_FALSE(ctx->endReach);
}

TEST_F(ReachEngineTest, WithoutFootIKTheResultIsTheStatesPose) {
  engine->setFootIK(false);
  reachFor(GmVec(-50.0f, 130.0f, 30.0f));
  // A turned joint keeps the comparison from passing merely because every rotation is the
  // identity.
  rest.jointQuat[3] = GmQuat(GmVec(0, 0, 1), 0.3f);
  for (int i = 0; i < 10; ++i) {
    engine->update(rest, 0.0f, kDt);
    const BodyMotionFrame& result = engine->getResultFrame();
    // The loop indexes both poses by the same j, so a size mismatch has to stop the test here.
    ASSERT_EQ(result.jointQuat.size(), ctx->currentPose.jointQuat.size());
    // The tolerance is 0: without foot IK the pose must be passed on unchanged, not merely come
    // close.
    for (size_t j = 0; j < result.jointQuat.size(); ++j)
      EXPECT_TRUE(sameQuat(result.jointQuat[j], ctx->currentPose.jointQuat[j], 0.0f)) << j;
    EXPECT_TRUE(result.rootPos == ctx->currentPose.rootPos);
  }
  // Ten updates are fewer than the 14 this goal needs, so every frame compared lies within the
  // outward move.
  EXPECT_EQ(state(), "Start");
}

TEST_F(ReachEngineTest, TheIKStepLimitScalesWithTheFrameTime) {
  engine->update(rest, 0.0f, kDt);
  // 45 units/s over 1/30 s is 1.5 units, and the limit is three times that; a frame twice as long
  // doubles it to 9.
  EXPECT_NEAR(engine->getIKStepLimit(), 4.5f, 1e-4f);
  engine->update(rest, 0.0f, 2.0f * kDt);
  EXPECT_NEAR(engine->getIKStepLimit(), 9.0f, 1e-4f);
}

TEST_F(ReachEngineTest, APointingArmIsNotSolved) {
  engine->setFootIK(true);
  engine->setHandActionKind(ReachHandAction::Point);
  reachFor(GmVec(-50.0f, 130.0f, 30.0f));
  for (int i = 0; i < 10; ++i) engine->update(rest, 0.0f, kDt);
  const BodyMotionFrame& result = engine->getResultFrame();
  for (const char* arm : {"r_shoulder", "r_elbow", "r_wrist"}) {
    // A missing name gives a negative index, which would become a huge one in the size_t cast
    // below, hence the ASSERT.
    const int j = engine->getIKScenario().findNodeIndex(arm);
    ASSERT_GE(j, 0);
    EXPECT_TRUE(sameQuat(result.jointQuat[size_t(j)], ctx->currentPose.jointQuat[size_t(j)])) << arm;
  }
}

// approachTarget works on the context alone, so an idle state serves as well as any other. It
// moves the IK target and the current pose by the same share of their remaining way.
TEST(ReachStateTest, TheSpeedLimitedApproach) {
  ReachStateIdle idle;
  ReachContext ctx;
  ctx.reachSpeed = 10.0f;
  ctx.effector.ikTarget = AvTransform(GmQuat(), GmVec(0, 0, 0));
  ctx.effector.desiredTarget = AvTransform(GmQuat(GmVec(0, 1, 0), 0.5f), GmVec(3, 4, 0));
  ctx.currentPose.jointQuat.assign(2, GmQuat());
  ctx.targetPose.rootPos = GmVec(1, 0, 0);
  ctx.targetPose.jointQuat.assign(2, GmQuat(GmVec(1, 0, 0), 0.4f));

  ctx.timeStep = 0.0f;
  // With no time passed v is 0 and so is the share: target and pose stay exactly where they were.
  idle.approachTarget(ctx);
  EXPECT_TRUE(ctx.effector.ikTarget.translation == GmVec(0, 0, 0));
  EXPECT_TRUE(ctx.currentPose.rootPos == GmVec(0, 0, 0));

  // 1 unit of a distance of 5: 2v / (v + d) of the way.
  ctx.timeStep = 0.1f;
  // v = 10 * 0.1 = 1 and d = 5, so the share is 2 / 6: the target's x goes from 0 to 1 and the
  // root's from 0 to 1/3.
  idle.approachTarget(ctx);
  EXPECT_NEAR(ctx.effector.ikTarget.translation.x, 3.0f * 2.0f / 6.0f, 1e-5f);
  EXPECT_NEAR(ctx.currentPose.rootPos.x, 2.0f / 6.0f, 1e-5f);

  ctx.timeStep = 1.0f;
  // Now v = 10 and about 3.33 units remain, so the formula gives 20 / 13.33 = 1.5. The share stops
  // at 1, and the target lands exactly on the goal instead of passing it.
  idle.approachTarget(ctx);
  EXPECT_TRUE(ctx.effector.ikTarget.translation == GmVec(3, 4, 0));
  EXPECT_TRUE(sameQuat(ctx.effector.ikTarget.rotation, GmQuat(GmVec(0, 1, 0), 0.5f)));
  EXPECT_TRUE(ctx.currentPose.rootPos == GmVec(1, 0, 0));
  EXPECT_TRUE(sameQuat(ctx.currentPose.jointQuat[1], GmQuat(GmVec(1, 0, 0), 0.4f)));
}

TEST(ReachStateTest, CompleteReturnsByTimeOrRequest) {
  ReachTestScope scope;
  ReachStateComplete complete;
  ReachHandAction touch;
  ReachContext ctx;
  ctx.handAction = &touch;
  ctx.autoReturnTime = 2.0f;
  ctx.stateTime = 2.0f;
  // The limit itself still holds; the state is left only once its time is greater than
  // autoReturnTime.
  EXPECT_EQ(complete.nextState(ctx), "Complete");
  ctx.stateTime = 2.001f;
  EXPECT_EQ(complete.nextState(ctx), "PreReturn");

  // A negative time switches the timer off, so only a request ends the hold. Taking the request
  // also clears endReach, or the next reach would end at once.
  ctx.autoReturnTime = -1.0f;
  ctx.stateTime = 100.0f;
  EXPECT_EQ(complete.nextState(ctx), "Complete");
  ctx.endReach = true;
  EXPECT_EQ(complete.nextState(ctx), "PreReturn");
  EXPECT_FALSE(ctx.endReach);

  // A new pawn goal while the hand is empty goes round through "NewTarget".
  scope.scene.addPawn("cup");
  ctx.goal.targetPawnName = "cup";
  ctx.goal.usePawn = true;
  ctx.startReach = true;
  EXPECT_EQ(complete.nextState(ctx), "PreReturn");
  EXPECT_TRUE(ctx.newTarget);
  ReachStatePreReturn preReturn;
  ctx.stateTime = 0.0f;
  // At state time 0 the state holds, which gives it its one update. Any later time leaves it, to
  // "NewTarget" because the flag was set, and the flag is cleared on the way out.
  EXPECT_EQ(preReturn.nextState(ctx), "PreReturn");
  ctx.stateTime = 0.01f;
  EXPECT_EQ(preReturn.nextState(ctx), "NewTarget");
  EXPECT_FALSE(ctx.newTarget);
}

TEST(ReachStateTest, APointAimsAtFortyPercentOfTheHeight) {
  ReachTestScope scope;
  ReachStateStart start;
  ReachHandPointAction point;
  ReachContext ctx;
  ctx.handAction = &point;
  ctx.characterHeight = 150.0f;
  ctx.reachCenter = GmVec(0, 140, 0);
  ctx.goal.setTargetTransform(AvTransform(GmQuat(), GmVec(0, 140, 500)));
  // The goal lies 500 units ahead of the reach centre along z. The direction is kept but the
  // distance becomes 0.4 * 150 = 60, at the centre's height of 140.
  start.computeEffectorTarget(ctx);
  EXPECT_NEAR(ctx.effector.desiredTarget.translation.z, 60.0f, 1e-4f);
  EXPECT_NEAR(ctx.effector.desiredTarget.translation.y, 140.0f, 1e-4f);
}

namespace {

// A reach of the right arm: the shoulder turns from rest to the rotation by the stroke at 0.5 s
// and back by 1 s, over 31 frames (the turn back slower over more); the base stands still.
void fillReachMotion(AvMotion* motion, const std::string& name, const GmQuat& turn, int frames = 31) {
  motion->setName(name);
  // The order of the channels fixes the layout of each posture: floats 0 to 2 are the base
  // position, 3 to 6 its rotation with w first, and 7 to 10 the shoulder's rotation. The writes
  // below rely on it.
  SkChannelArray channels;
  channels.add("base", SkChannel::XPos);
  channels.add("base", SkChannel::YPos);
  channels.add("base", SkChannel::ZPos);
  channels.add("base", SkChannel::Quat);
  channels.add("r_shoulder", SkChannel::Quat);
  motion->init(channels);
  for (int f = 0; f < frames; ++f) {
    const float t = f / 30.0f;
    motion->insert_frame(f, t);
    float* p = motion->posture(f);
    p[0] = p[1] = p[2] = 0.0f;
    p[3] = 1.0f;
    p[4] = p[5] = p[6] = 0.0f;
    GmQuat rest;
    GmQuat q = turn;
    // The weight of the turn is 0.5 at 0.25 s, 1 at 0.5 s and 0.5 again at 0.75 s.
    const GmQuat shoulder = slerp(rest, q, t <= 0.5f ? 2.0f * t : 2.0f - 2.0f * t);
    p[7] = shoulder.w;
    p[8] = shoulder.x;
    p[9] = shoulder.y;
    p[10] = shoulder.z;
  }
  // Frame 15 falls on 0.5 s, where the weight is 1, so the pose at the stroke is exactly the given
  // turn.
  motion->synch_points().set_time(3, 0.5);
}

// The caller owns the motion returned.
AvMotion* reachMotion(const std::string& name, const GmQuat& turn) {
  auto* motion = new AvMotion;
  fillReachMotion(motion, name, turn);
  return motion;
}

}  // namespace

TEST_F(ReachEngineTest, ExamplesCarryTheArmToTheirStrokeAndBack) {
  // This vector owns the motions; the set below holds plain pointers to them.
  std::vector<std::unique_ptr<AvMotion>> motions;
  MeCtReachEngine::MotionSet set;
  const GmQuat turns[] = {GmQuat(GmVec(0, 1, 0), 0.6f), GmQuat(GmVec(0, 1, 0), 1.2f),
                          GmQuat(GmVec(0, 0, 1), 0.5f), GmQuat(GmVec(0, 1, 1), 0.9f)};
  for (const GmQuat& turn : turns) {
    // The name is built before the motion is added, so the names run from "reach0" to "reach3".
    motions.emplace_back(reachMotion("reach" + std::to_string(motions.size()), turn));
    set.insert({MeCtReachEngine::Right, motions.back().get()});
  }
  // A left-hand motion is not this engine's.
  motions.emplace_back(reachMotion("left", GmQuat()));
  set.insert({MeCtReachEngine::Left, motions.back().get()});

  AvTestLogCapture log;
  // An interpolator type that is refused leaves example mode off, although the four right-hand
  // examples have been gathered by then.
  EXPECT_FALSE(engine->updateMotionExamples(set, "Barycentric"));
  EXPECT_FALSE(ctx->exampleMode);
  EXPECT_EQ(engine->getExampleSet().examples.size(), 4u);
  ASSERT_TRUE(engine->updateMotionExamples(set, "Inverse"));
  EXPECT_TRUE(ctx->exampleMode);
  DataInterpolator* first = ctx->interpolator.get();
  // A second call builds the examples anew: there are still 4 rather than 8, and the interpolator
  // is another object.
  ASSERT_TRUE(engine->updateMotionExamples(set, "Inverse"));
  EXPECT_EQ(engine->getExampleSet().examples.size(), 4u);
  EXPECT_NE(ctx->interpolator.get(), first);
  EXPECT_EQ(engine->getReferenceMotion(), motions.front().get());

  // Aim at the stroke point of the first example: the reach takes the stroke's 0.5 s.
  engine->setFootIK(true);
  engine->update(rest, 0.0f, kDt);
  const std::vector<double>& point = engine->getExampleSet().examples.front()->parameter;
  ASSERT_EQ(point.size(), 3u);
  // The example's parameter is a point in the character's space, so the character's transform
  // carries it to the world position that a goal needs.
  const GmVec goal = GmVec(float(point[0]), float(point[1]), float(point[2])) * ctx->characterTransform;
  reachFor(goal);
  engine->update(rest, 0.0f, kDt);
  ASSERT_EQ(state(), "Start");
  // The stroke comes at 0.5 s, which is 15 frames, whatever the distance to the goal.
  const int frames = runWhile("Start", 100);
  EXPECT_EQ(state(), "Complete");
  EXPECT_NEAR(frames, 15, 1);
  EXPECT_EQ(scope.takeEvents(), (Events{{"reachstate", "complete"}}));
  for (int i = 0; i < 10; ++i) engine->update(rest, 0.0f, kDt);
  EXPECT_LT((resultHand() - goal).norm(), 2.0f);

  // The return plays the rest of the motion, then the arm rests again.
  ctx->endReach = true;
  runWhile("Complete", 5);
  runWhile("PreReturn", 5);
  EXPECT_EQ(state(), "Return");
  // From the stroke at 0.5 s to the motion's end at 1 s is another 15 frames.
  const int back = runWhile("Return", 100);
  EXPECT_EQ(state(), "Idle");
  EXPECT_NEAR(back, 15, 2);
}

TEST_F(ReachEngineTest, TheReachCentreIsTheSternoclavicularJointWhenThereIsOne) {
  // The left engine of a skeleton without "l_sternoclavicular": the box point 70% of the way
  // up from the base joint, carried with the base.
  MeCtReachEngine left(bob, skeleton);
  ASSERT_TRUE(left.init(skeleton->search_joint("l_middle1"), MeCtReachEngine::Left));
  const GmBox box = skeleton->getBoundingBox();
  const GmVec base = skeleton->root()->gmat().get_translation();
  // The 70% applies to all three axes between the box corners, and the result is stored relative
  // to the base joint.
  const GmVec offset = box.a * 0.3f + box.b * 0.7f - base;
  EXPECT_TRUE(left.getContext()->centerOffset == offset);
  // Moving the base by 12 along x must carry the centre with it: the base then stands at (12, 95,
  // 0), and the offset is added to that.
  skeleton->root()->pos()->value(0, 12.0f);
  left.update(rest, 0.0f, kDt);
  EXPECT_LT((left.getContext()->reachCenter - (offset + GmVec(12, 95, 0))).norm(), 1e-4f);

  // The right side has one.
  SkJoint* clavicle = skeleton->add_joint(SkJoint::TypeQuat, skeleton->search_joint("spine")->index());
  clavicle->name("r_sternoclavicular");
  clavicle->offset(GmVec(-5, 28, 2));
  // The joint got its name after it was added, so the name lookup is reset before a new engine
  // searches for it.
  skeleton->resetSearchJoint();
  MeCtReachEngine right(bob, skeleton);
  ASSERT_TRUE(right.init(skeleton->search_joint("r_middle1"), MeCtReachEngine::Right));
  right.update(rest, 0.0f, kDt);
  // The base is still 12 to the side, so x is 12 - 5 = 7; the spine at height 110 plus 28 gives
  // 138.
  EXPECT_LT((right.getContext()->reachCenter - GmVec(7, 138, 2)).norm(), 1e-4f);
}

TEST_F(ReachEngineTest, ExamplesAreTakenByNameWhereverTheMotionsLie) {
  // The same four motions of different lengths placed at ascending and at descending
  // addresses, which the character's pointer-ordered set lists in opposite orders: both
  // engines take "reach0" as the reference and number the examples alike, and reach alike.
  struct alignas(AvMotion) Slot {
    // Raw storage with the size and alignment of a motion, so that the test decides which motion
    // has the lower address.
    unsigned char bytes[sizeof(AvMotion)];
  };
  const GmQuat turns[] = {GmQuat(GmVec(0, 1, 0), 0.6f), GmQuat(GmVec(0, 1, 0), 1.2f),
                          GmQuat(GmVec(0, 0, 1), 0.5f), GmQuat(GmVec(0, 1, 1), 0.9f)};
  const int lengths[] = {31, 37, 25, 43};
  struct Run {
    std::string reference;
    std::vector<std::string> examples;
    std::vector<float> poses;
  } runs[2];
  for (int order = 0; order < 2; ++order) {
    SCOPED_TRACE(order == 0 ? "ascending" : "descending");
    // Declared before the motions placed in it, so the storage is freed after they are destroyed.
    std::unique_ptr<Slot[]> slots(new Slot[4]);
    std::vector<std::unique_ptr<AvMotion, void (*)(AvMotion*)>> placed;
    MeCtReachEngine::MotionSet set;
    for (int i = 0; i < 4; ++i) {
      // The motion sits in memory owned by slots, so its deleter runs the destructor and frees
      // nothing.
      placed.emplace_back(new (&slots[order == 0 ? i : 3 - i]) AvMotion,
                          [](AvMotion* m) { m->~AvMotion(); });
      fillReachMotion(placed.back().get(), "reach" + std::to_string(i), turns[i], lengths[i]);
      set.insert({MeCtReachEngine::Right, placed.back().get()});
    }
    // Checks the premise: all entries share the type Right, so the pointer alone orders them and
    // the first is the one in the lowest slot.
    ASSERT_EQ(set.begin()->second->getName(), order == 0 ? "reach0" : "reach3");
    MeCtReachEngine reacher(bob, skeleton);
    ASSERT_TRUE(reacher.init(skeleton->search_joint("r_middle1"), MeCtReachEngine::Right));
    ASSERT_TRUE(reacher.updateMotionExamples(set, "Inverse"));
    Run& run = runs[order];
    run.reference = reacher.getReferenceMotion()->getName();
    for (const MotionExample* example : reacher.getExampleSet().motionExamples)
      run.examples.push_back(example->motion->getName());
    reacher.setFootIK(true);
    reacher.update(rest, 0.0f, kDt);
    reacher.getContext()->goal.setTargetTransform(AvTransform(GmQuat(), GmVec(-40, 120, 30)));
    reacher.getContext()->startReach = true;
    for (int frame = 0; frame < 40; ++frame) {
      reacher.update(rest, 0.0f, kDt);
      for (const GmQuat& q : reacher.getResultFrame().jointQuat)
        run.poses.insert(run.poses.end(), {q.w, q.x, q.y, q.z});
    }
  }
  EXPECT_EQ(runs[0].reference, "reach0");
  EXPECT_EQ(runs[1].reference, "reach0");
  EXPECT_EQ(runs[0].examples, (std::vector<std::string>{"reach0", "reach1", "reach2", "reach3"}));
  EXPECT_EQ(runs[1].examples, runs[0].examples);
  // The floats are compared exactly over all 40 frames, so even a different order of summing the
  // examples could show up here.
  EXPECT_EQ(runs[1].poses, runs[0].poses);
}
