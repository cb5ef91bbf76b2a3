/*
 * Drives a parametric animation controller through a test rig, one simulated frame at a time, and
 * checks what it schedules, blends and writes. A test builds states from generated motions and
 * puts them in the controller's queue. It then advances the scene clock, so that an entry goes
 * from waiting, through an optional transition, to being the current state. The results are read
 * back from the controller's queue and blend data, the pose buffer, the world offset and the log.
 * Scheduling by itself changes no pose, so frames have to run before a test can look at the
 * current state.
 */
#include "synthesis/me_ct_param_animation.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "controllers/me_controller_type_names.h"
#include "gm/bool_attribute.h"
#include "gm/double_attribute.h"
#include "synthesis/av_animation_transition.h"
#include "synthesis/av_animation_transition_rule.h"
#include "synthesis/pa_test_rig.h"
#include "synthesis/pa_time_manager.h"
#include "synthesis/pa_transition_manager.h"
#include "synthesis/pa_world_offset_tracker.h"

namespace {

// The step of the scene clock. Events can be seen only on a frame, so the time checks below allow
// one or two of these steps as tolerance.
const double kFrame = 1.0 / 30.0;

// Shared helpers around one rig for each test. The run helpers expect times that go on from the
// last frame played, which is why callers pass their previous time plus one step.
class MeCtParamAnimationTest : public ::testing::Test {
 protected:
  // A 0-D looping state of one motion of that length walking at speed.
  AvAnimationBlend0D* cycle(const std::string& name, double length = 1.0, double speed = 0.0) {
    PAMotionSpec spec;
    spec.duration = length;
    spec.speed = speed;
    rig.addMotion(name + "Motion", spec);
    return rig.state0D(name, name + "Motion");
  }

  // Puts the full weight on the state's first motion and zero on the others. The state must have
  // at least one motion, because the first weight is written without a check.
  void schedule(PABlend* state, PABlendData::ScheduleMode mode = PABlendData::Queued,
                PABlendData::WrapMode wrap = PABlendData::Loop, double length = -1.0) {
    MeCtParamAnimation::ScheduleType options;
    options.scheduleMode = mode;
    options.wrapMode = wrap;
    options.transitionLength = length;
    std::vector<double> weights(size_t(state->getNumMotions()), 0.0);
    weights[0] = 1.0;
    rig.controller->schedule(state, weights, options);
  }

  // Frames until the current state has that name; the time it did, or -1.
  double runUntilCurrent(const std::string& name, double from, double to) {
    // The small slack keeps the last frame in the loop: adding the step again and again gathers
    // rounding error, which could put t just above the end.
    for (double t = from; t <= to + 1e-9; t += kFrame) {
      rig.frame(t);
      if (rig.currentName() == name) return t;
    }
    // Scene times in these tests start at zero, so a negative result cannot be mistaken for a
    // time. Callers check for it before they use the value.
    return -1.0;
  }

  // Frames until a transition is running; the time it started, or -1.
  double runUntilBlending(double from, double to) {
    for (double t = from; t <= to + 1e-9; t += kFrame) {
      rig.frame(t);
      // Asked again on each frame, since the manager is null while no transition exists and
      // appears once one begins.
      PATransitionManager* transition = rig.controller->getTransitionManager();
      if (transition && transition->active()) return t;
    }
    return -1.0;
  }

  PATestRig rig;
  // A reference to the rig's own pointer, not a second pointer, so both names stay the same
  // controller. The rig is declared first and is therefore constructed before this binds to it.
  MeCtParamAnimation*& controller = rig.controller;
};

// The idle takes two frames to arrive: the first puts it in the queue, the second makes it the
// current state.
TEST_F(MeCtParamAnimationTest, AFreshControllerGoesIdleAndWritesNothing) {
  EXPECT_EQ(controller->controller_type(), "MeCtParamAnimation");
  rig.tree.root->channels();
  // No component of a unit quaternion can reach 4, so a joint rotation written by the idle would
  // show up in the comparison below.
  rig.tree.fill(4.0f);
  // Held by value, whereas the later buffer is a reference: the comparison needs the numbers from
  // before the two frames.
  const GmBuffer<float> before = rig.tree.root->getFrameData().buffer();
  // True here because nothing is scheduled at all, and true again once the idle plays. In between,
  // while the idle's entry waits, it is false.
  EXPECT_TRUE(controller->isIdle());
  rig.frame(0.0);
  EXPECT_FALSE(controller->isIdle()) << "the idle waits in the queue";
  EXPECT_TRUE(controller->hasPABlend("PseudoIdle"));
  rig.frame(kFrame);
  EXPECT_TRUE(controller->isIdle());
  EXPECT_EQ(rig.currentName(), "PseudoIdle");
  const GmBuffer<float>& after = rig.tree.root->getFrameData().buffer();
  // Only the writer, first in the tree, put the world offset in.
  for (const char* joint : {"base", "spine1", "l_hip"}) {
    const int channel = rig.tree.root->channels().search(joint, SkChannel::Quat);
    // The search gives a channel's number, which still has to be turned into its place in the
    // float buffer. A quaternion takes four floats from there on.
    const int index = rig.tree.root->buffer_index(channel);
    for (int k = 0; k < 4; k++) EXPECT_EQ(after[index + k], before[index + k]) << joint;
  }

  // The idle again while it plays: the entry goes without a transition.
  std::vector<double> none;
  // A null state asks for the idle, and no weights are needed for it.
  controller->schedule(nullptr, none, PABlendData::Loop, PABlendData::Now, PABlendData::Overwrite,
                       "", true);
  EXPECT_FALSE(controller->isIdle());
  rig.frame(2 * kFrame);
  EXPECT_TRUE(controller->isIdle());
  EXPECT_EQ(controller->getTransitionManager(), nullptr);
}

// An idle controller with nothing waiting skips its evaluation; whatever changes what the next
// evaluation would do must end that: a state scheduled, a reset, the idle's state renamed.
TEST(MeCtParamAnimationIdleTest, AnIdleControllerWakesForWhatChangesItsNextFrame) {
  // One way to wake an idle controller: change is applied once the idle has played for a while,
  // and check looks at the rig half a second later.
  struct Case {
    const char* what;
    std::function<void(PATestRig&)> change;
    std::function<void(PATestRig&)> check;
  };
  const std::vector<Case> cases = {
      {"a state scheduled",
       [](PATestRig& rig) {
         PAMotionSpec spec;
         spec.speed = 1.5;
         rig.addMotion("walkMotion", spec);
         std::vector<double> weights = {1.0};
         rig.controller->schedule(rig.state0D("walk", "walkMotion"), weights,
                                  MeCtParamAnimation::ScheduleType());
       },
       [](PATestRig& rig) {
         EXPECT_EQ(rig.currentName(), "walk");
         // Half a second at speed 1.5 carries the character at most 0.75, so this bound asks just
         // that it has clearly moved.
         EXPECT_GT(rig.worldPosition().z, 0.1f);
       }},
      {"a reset", [](PATestRig& rig) { rig.controller->reset(); },
       [](PATestRig& rig) {
         // The reset leaves no current state, so this name can come back only if the controller
         // has evaluated again and queued a new idle.
         EXPECT_EQ(rig.currentName(), "PseudoIdle") << "the idle is scheduled again";
       }},
      {"the idle's state renamed",
       [](PATestRig& rig) {
         rig.blends.getBlend("PseudoIdle")->setName("stand");
         // Drops what was recorded before the change, so that a non-empty list in the check proves
         // a new offset was handed over.
         rig.pawnOffsets.clear();
       },
       [](PATestRig& rig) {
         // Now a state of its own: it plays, and hands the character its world offset.
         EXPECT_EQ(rig.currentName(), "stand");
         EXPECT_FALSE(rig.pawnOffsets.empty());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new rig for each case, because the changes last: one of them renames the idle's state,
    // which would spoil the precondition of a case after it.
    PATestRig rig;
    rig.run(0.0, 1.0);
    ASSERT_EQ(rig.currentName(), "PseudoIdle");
    ASSERT_TRUE(rig.controller->isIdle());
    c.change(rig);
    // Starts one step after the last run ended, so the clock moves forward and no time is played
    // twice.
    rig.run(1.0 + kFrame, 1.5);
    c.check(rig);
  }
}

TEST_F(MeCtParamAnimationTest, TheFirstStateStartsWithoutATransitionAndMovesTheCharacter) {
  AvAnimationBlend0D* walk = cycle("walk", 1.0, 1.5);
  schedule(walk);
  rig.run(0.0, 2.0);
  EXPECT_EQ(rig.currentName(), "walk");
  // Scheduled before the first evaluation, it starts at once; its first frame measures where
  // the base is, every later one moves the character on.
  EXPECT_NEAR(rig.worldPosition().z, 1.5 * 2.0, 1e-4);
  EXPECT_NEAR(rig.worldPosition().x, 0.0, 1e-4);
  ASSERT_FALSE(rig.pawnOffsets.empty());
  EXPECT_NEAR(rig.pawnOffsets.back().z, rig.worldPosition().z, 1e-5);
  // The pose holds the base in place: the world offset carries it.
  EXPECT_EQ(*rig.tree.value("base", SkChannel::ZPos), 0.0f);
  EXPECT_NEAR(*rig.tree.value("world_offset", SkChannel::ZPos), rig.worldPosition().z, 1e-6);
}

// The base rests away from the origin, so a world offset that just turned would swing it to
// another place. The offset must also carry a translation that makes up for this.
TEST_F(MeCtParamAnimationTest, ATurningStateTurnsTheWorldOffsetAboutTheBase) {
  PAMotionSpec spec;
  spec.turn = 0.6;
  rig.addMotion("turnMotion", spec);
  schedule(rig.state0D("turn", "turnMotion"));
  rig.run(0.0, 1.0);
  EXPECT_NEAR(rig.worldHeading(), 0.6, 1e-4);
  // The base's rest position (0.5, 0.25) stays where it was on the ground.
  const GmVec restBase(0.5f, 0.0f, 0.25f);
  const GmVec placed = restBase * rig.worldOffset();
  EXPECT_NEAR(placed.x, 0.5, 1e-4);
  EXPECT_NEAR(placed.z, 0.25, 1e-4);
}

// Measures when a fade begins and how long it is, for a state scheduled at a given point of the
// walk's cycle.
TEST(MeCtParamAnimationSchedulingTest, ImmediateAndQueuedStatesStartWhereTheyShould) {
  struct Row {
    const char* name;
    PABlendData::ScheduleMode mode;
    double scheduleAt;  // seconds into the walk's cycle
    double expectedStart;
    double expectedLength;
  };
  // A queued state fades so as to finish with the cycle: with a cycle of 1.0 and a fade of 0.3 it
  // begins at 0.7. Scheduled at 0.9 that moment has passed, so the fade begins at once and shrinks
  // to 0.1 - 1/30, about 0.067.
  const std::vector<Row> rows = {
      {"now", PABlendData::Now, 0.2, 0.2, 0.3},
      {"queued", PABlendData::Queued, 0.2, 0.7, 0.3},
      // Only 0.1 s of the cycle left: the fade is cut to that less the last step and starts.
      {"queued late", PABlendData::Queued, 0.9, 0.9, 0.1 - kFrame},
  };
  for (const Row& row : rows) {
    PATestRig local;
    PAMotionSpec spec;
    local.addMotion("walkMotion", spec);
    local.addMotion("runMotion", spec);
    AvAnimationBlend0D* walk = local.state0D("walk", "walkMotion");
    AvAnimationBlend0D* run = local.state0D("run", "runMotion");
    std::vector<double> one = {1.0};
    local.controller->schedule(walk, one, PABlendData::Loop, PABlendData::Queued,
                               PABlendData::Overwrite, "", true);
    // Scheduled before the first evaluation, the walk starts with the scene clock.
    const double start = 0.0;
    local.run(0.0, start + row.scheduleAt);
    std::vector<double> other = {1.0};
    // The last argument is the requested fade length, which the late row shows can be cut short.
    local.controller->schedule(run, other, PABlendData::Loop, row.mode, PABlendData::Overwrite,
                               "", true, 0.0, 0.0, 0.0, 0.3);
    double blendingAt = -1.0;
    double length = 0.0;
    for (double t = start + row.scheduleAt + kFrame; t < 3.0; t += kFrame) {
      local.frame(t);
      PATransitionManager* transition = local.controller->getTransitionManager();
      if (transition && transition->active()) {
        blendingAt = t;
        // Read on the frame that first shows the transition active, while the manager is known to
        // exist.
        length = transition->duration();
        break;
      }
    }
    // The cycle position when the fade began, from the frame that activated it.
    EXPECT_NEAR(blendingAt - start, row.expectedStart, kFrame + 1e-6) << row.name;
    EXPECT_NEAR(length, row.expectedLength, kFrame + 1e-6) << row.name;
    // Half a second outlasts the longest fade of 0.3, so the destination must have taken over by
    // the end.
    local.run(blendingAt + kFrame, blendingAt + 0.5);
    EXPECT_EQ(local.currentName(), "run") << row.name;
  }
}

TEST_F(MeCtParamAnimationTest, TheDefaultTransitionComesFromTheCharacter) {
  DoubleAttribute* attribute = rig.character.createDoubleAttribute("defaultTransition", 0.0);
  AvAnimationBlend0D* walk = cycle("walk");
  // Pairs of attribute value and expected fade length. A negative value falls back to 0.3, while
  // zero is taken as it is and means no fade.
  const std::vector<std::pair<double, double>> rows = {{0.5, 0.5}, {-1.0, 0.3}, {0.0, 0.0}};
  for (const auto& row : rows) {
    attribute->setValue(row.first);
    std::vector<double> weights = {1.0};
    controller->schedule(walk, weights, PABlendData::Loop, PABlendData::Queued,
                         PABlendData::Overwrite, "", true);
    // The length is settled when the state is scheduled, so it can be read from the newest queue
    // entry without running a frame.
    EXPECT_NEAR(controller->getScheduleQueue().back().transitionLength, row.second, 1e-6)
        << row.first;
    // A length given with the scheduling wins.
    controller->schedule(walk, weights, PABlendData::Loop, PABlendData::Queued,
                         PABlendData::Overwrite, "", true, 0.0, 0.0, 0.0, 0.7);
    EXPECT_NEAR(controller->getScheduleQueue().back().transitionLength, 0.7, 1e-6);
    controller->reset();
  }
}

// The speed is the motion's length over the wanted duration: 1.0 / 2.0 = 0.5. The state has to be
// current before its speed can be read, hence the frames in between.
TEST_F(MeCtParamAnimationTest, ADurationSetsThePlaySpeed) {
  AvAnimationBlend0D* walk = cycle("walk", 1.0);
  std::vector<double> weights = {1.0};
  MeCtParamAnimation::ScheduleType options;
  options.duration = 2.0;
  controller->schedule(walk, weights, options);
  rig.run(0.0, 2 * kFrame);
  ASSERT_EQ(rig.currentName(), "walk");
  EXPECT_NEAR(controller->getCurrentPABlendData()->playSpeed(), 0.5, 1e-6);
}

// The first two frames bring up the idle, so the wave fades in from a playing state. Its end must
// call the idle back early enough for a fade of the same length.
TEST_F(MeCtParamAnimationTest, AOnceStateFadesToTheIdleBeforeItsEnd) {
  AvAnimationBlend0D* wave = cycle("wave", 1.0);
  rig.frame(0.0);
  rig.frame(kFrame);
  schedule(wave, PABlendData::Now, PABlendData::Once, 0.3);
  const double started = runUntilCurrent("wave", 2 * kFrame, 1.0);
  ASSERT_GE(started, 0.0);
  double idleQueuedAt = -1.0;
  for (double t = started + kFrame; t < started + 1.5; t += kFrame) {
    rig.frame(t);
    // The idle may still wait in the queue or may already have been taken as the next state, so
    // both places are looked at.
    if (controller->getNextStateName() == "PseudoIdle" || !controller->getScheduleQueue().empty()) {
      idleQueuedAt = controller->getCurrentPABlendData()->timeManager().getLocalTime();
      break;
    }
  }
  // Taken from the wave's own clock, not the scene's: a length of 1.0 less the fade of 0.3 leaves
  // 0.7.
  EXPECT_NEAR(idleQueuedAt, 0.7, kFrame + 1e-6);
  EXPECT_GE(runUntilCurrent("PseudoIdle", started + 0.8, started + 2.0), 0.0);
  EXPECT_TRUE(controller->isIdle());
}

TEST_F(MeCtParamAnimationTest, ScheduleRefusesEmptyStatesAndFillsMissingWeights) {
  AvAnimationBlend0D* empty = rig.blends.createBlend0D("empty");
  std::vector<double> none;
  controller->schedule(empty, none, PABlendData::Loop, PABlendData::Queued,
                       PABlendData::Overwrite, "", true);
  // A state without motions gives two messages, one for the missing weights and one for the
  // missing motions, and leaves the queue empty.
  EXPECT_TRUE(logged(rig.log, "MeCtParamAnimation::schedule Warning: state empty has no weights"));
  EXPECT_TRUE(logged(rig.log, "MeCtParamAnimation::schedule ERR: state empty has no motions attached."));
  EXPECT_TRUE(controller->getScheduleQueue().empty());

  AvAnimationBlend1D* pace = rig.state1D("pace", {});
  rig.addMotion("slow", PAMotionSpec());
  rig.addMotion("fast", PAMotionSpec());
  pace->addMotion("slow", 0.0f);
  pace->addMotion("fast", 1.0f);
  // Left empty on purpose: schedule() fills the caller's vector in place, giving the first motion
  // the full weight.
  std::vector<double> weights;
  controller->schedule(pace, weights, PABlendData::Loop, PABlendData::Queued,
                       PABlendData::Overwrite, "", true);
  EXPECT_EQ(weights, (std::vector<double>{1.0, 0.0}));
  ASSERT_EQ(controller->getScheduleQueue().size(), 1u);
  EXPECT_TRUE(controller->hasPABlend("pace"));

  // By parameters: the 1-D state's weights at x.
  controller->schedule(pace, PABlendData::Loop, PABlendData::Queued, PABlendData::Overwrite, "",
                       true, 0.25, 0.0, 0.0);
  // The motions sit at 0 and 1, so x = 0.25 gives the slow one 1 - 0.25 = 0.75 and the fast one
  // 0.25.
  EXPECT_EQ(controller->getScheduleQueue().back().weights, (std::vector<double>{0.75, 0.25}));
}

TEST_F(MeCtParamAnimationTest, UpdatedWeightsAreNormalisedOrIgnored) {
  rig.addMotion("slow", PAMotionSpec());
  rig.addMotion("fast", PAMotionSpec());
  AvAnimationBlend1D* pace = rig.state1D("pace", {{"slow", 0.0f}, {"fast", 1.0f}});
  std::vector<double> weights = {0.5, 0.5};
  controller->schedule(pace, weights, PABlendData::Loop, PABlendData::Queued,
                       PABlendData::Overwrite, "", true);
  // The update acts on the current state, so the queued entry has to start first.
  rig.run(0.0, 2 * kFrame);
  ASSERT_EQ(rig.currentName(), "pace");
  EXPECT_EQ(controller->getNumWeights(), 2);
  PABlendData* current = controller->getCurrentPABlendData();
  controller->updateWeights({0.2, 0.8});
  EXPECT_EQ(current->weights(), (std::vector<double>{0.2, 0.8}));
  // These add up to 0.6, not one. The result is not a rescaled pair of halves: the full weight
  // goes to the first motion.
  controller->updateWeights({0.3, 0.3});
  EXPECT_EQ(current->weights(), (std::vector<double>{1.0, 0.0}));
  // Three weights for two motions do not fit, so the weights from the call before stay in place.
  controller->updateWeights({0.1, 0.2, 0.7});
  EXPECT_EQ(current->weights(), (std::vector<double>{1.0, 0.0}));
}

// Holds from the moment it is asked, and counts the asking.
class AlwaysRule : public AvAnimationTransitionRule {
 public:
  // Takes no account of the character or the state, so nothing but the controller's own
  // bookkeeping can keep the destination from being scheduled on each asking.
  bool check(AvCharacter*, AvAnimationBlend*) override {
    ++asked;
    return true;
  }
  int asked = 0;
};

TEST_F(MeCtParamAnimationTest, ARuleThatStaysTrueSchedulesItsDestinationOnce) {
  AvAnimationBlend0D* walk = cycle("walk");
  cycle("run");
  AlwaysRule rule;
  // The transition is given the address of a local rule, which must therefore outlive the frames
  // run below.
  rig.blends.createTransition("walk", "run")->setTransitionRule(&rule);
  schedule(walk);
  rig.run(0.0, 0.3);
  EXPECT_GT(rule.asked, 0);

  // Queued behind the walk's cycle: it is next or waiting, once.
  int runs = controller->getNextStateName() == "run" ? 1 : 0;
  // Each comparison adds one or zero, so the sum counts the waiting entries for the run on top of
  // the one that may already be next.
  for (const auto& entry : controller->getScheduleQueue()) runs += entry.state->getName() == "run";
  EXPECT_EQ(runs, 1);
  // The transition defines no interval to ease out on: it plays as a fade at the cycle's end.
  EXPECT_NEAR(runUntilCurrent("run", 0.3 + kFrame, 2.0), 1.0, 2 * kFrame);
}

// With windows defined, the fade is tied to positions in the two motions: the walk eases out from
// 0.5 to 0.7 while the run eases in from 0.2 to 0.4.
TEST_F(MeCtParamAnimationTest, ADefinedTransitionStartsTheDestinationInItsWindow) {
  AvAnimationBlend0D* walk = cycle("walk");
  cycle("run");
  AvAnimationTransition* transition = rig.blends.createTransition("walk", "run");
  transition->addEaseOutInterval("walkMotion", 0.5f, 0.7f);
  transition->setEaseInInterval("runMotion", 0.2f, 0.4f);
  schedule(walk);
  rig.run(0.0, 0.1);
  // Scheduled near 0.1, before the walk reaches its ease-out start at 0.5, so the run has to wait
  // for the window.
  schedule(rig.blends.getBlend("run"));
  const double started = runUntilBlending(0.1 + kFrame, 2.0);
  ASSERT_GE(started, 0.0);
  // The destination begins at its window; the source was at its ease-out start.
  EXPECT_NEAR(controller->getNextPABlendData()->timeManager().getLocalTime(), 0.2, 1e-6);
  // It crossed the start during the frame before, and played on alone in that frame.
  EXPECT_NEAR(controller->getCurrentPABlendData()->timeManager().getLocalTime(), 0.5,
              2 * kFrame + 1e-6);
  EXPECT_GE(runUntilCurrent("run", started + kFrame, started + 1.0), 0.0);
}

// A state limited to the joints from spine1 down must still pose them but leave the character
// where it is.
TEST_F(MeCtParamAnimationTest, AStateOnAJointTreeMovesNoWorldOffset) {
  AvAnimationBlend0D* walk = cycle("walk", 1.0, 2.0);
  std::vector<double> weights = {1.0};
  controller->schedule(walk, weights, PABlendData::Loop, PABlendData::Queued,
                       PABlendData::Overwrite, "spine1", true);
  rig.run(0.0, 1.0);
  EXPECT_EQ(rig.currentName(), "walk");
  // Compared exactly: one second at speed 2.0 would have moved the character by about 2, and here
  // not even rounding error may get in.
  EXPECT_EQ(rig.worldPosition().z, 0.0f);
  // The expected rotation is worked out at the motion's own time, so the check does not depend on
  // when the state started.
  EXPECT_TRUE(sameQuat(rig.tree.rotation("spine1"),
                       spineRotation(PAMotionSpec(),
                                     controller->getCurrentPABlendData()->timeManager()
                                         .motionTimes()[0])));
}

// The missing joint keeps the state from starting, but it is not dropped from the queue.
TEST_F(MeCtParamAnimationTest, ASkeletonWithoutTheBaseJointKeepsTheStateQueued) {
  controller->setBaseJointName("pelvis");
  AvAnimationBlend0D* walk = cycle("walk");
  schedule(walk);
  rig.run(0.0, 0.5);
  EXPECT_EQ(rig.currentName(), "");
  // It holds the head of the queue; the idle the empty controller asked for waits behind it.
  ASSERT_EQ(controller->getScheduleQueue().size(), 2u);
  EXPECT_EQ(controller->getScheduleQueue().front().state, walk);
  int reports = 0;
  for (const std::string& line : rig.log.lines)
    reports += line.find("has no joint pelvis") != std::string::npos;
  // The state stays blocked over about half a second of frames, yet the log must name the missing
  // joint a single time.
  EXPECT_EQ(reports, 1);
}

TEST_F(MeCtParamAnimationTest, ACrossFadeRunsAtTheFasterPlaySpeed) {
  AvAnimationBlend0D* walk = cycle("walk");
  AvAnimationBlend0D* run = cycle("run");
  schedule(walk);
  rig.run(0.0, 0.1);
  std::vector<double> weights = {1.0};
  MeCtParamAnimation::ScheduleType options;
  options.scheduleMode = PABlendData::Now;
  options.playSpeed = 2.0;
  options.transitionLength = 0.3;
  controller->schedule(run, weights, options);
  const double started = runUntilBlending(0.1 + kFrame, 1.0);
  ASSERT_GE(started, 0.0);
  // 0.3 s of transition at twice the speed.
  const double switched = runUntilCurrent("run", started + kFrame, 1.0);
  // At normal speed the fade would take 0.3, which lies well outside the tolerance of two steps,
  // about 0.067.
  EXPECT_NEAR(switched - started, 0.15, 2 * kFrame);
}

// The second state is scheduled behind the first, so the reset has to clear a playing state and
// one still to come.
TEST_F(MeCtParamAnimationTest, ResetEmptiesEverything) {
  AvAnimationBlend0D* walk = cycle("walk");
  schedule(walk);
  schedule(cycle("run"));
  rig.run(0.0, 0.2);
  controller->reset();
  EXPECT_EQ(controller->getCurrentPABlendData(), nullptr);
  EXPECT_EQ(controller->getNextPABlendData(), nullptr);
  EXPECT_EQ(controller->getTransitionManager(), nullptr);
  EXPECT_TRUE(controller->isIdle());
}

// Looks the controller up by character name. An unknown name gives an empty string or false, the
// same answers as a character with nothing playing or scheduled.
TEST_F(MeCtParamAnimationTest, TheBlendManagerAnswersForTheCharacter) {
  rig.addMotion("slow", PAMotionSpec());
  rig.addMotion("fast", PAMotionSpec());
  AvAnimationBlend1D* pace = rig.state1D("pace", {{"slow", 1.0f}, {"fast", 3.0f}});
  EXPECT_EQ(rig.blends.getCurrentBlend("bob"), "");
  EXPECT_FALSE(rig.blends.isBlendScheduled("bob", "pace"));
  EXPECT_FALSE(rig.blends.isBlendScheduled("nobody", "pace"));
  std::vector<double> weights = {0.25, 0.75};
  controller->schedule(pace, weights, PABlendData::Loop, PABlendData::Queued,
                       PABlendData::Overwrite, "", true);
  // True while the state still waits in the queue; it becomes the current blend only after the
  // frames below.
  EXPECT_TRUE(rig.blends.isBlendScheduled("bob", "pace"));
  rig.run(0.0, 2 * kFrame);
  EXPECT_EQ(rig.blends.getCurrentBlend("bob"), "pace");
  // The parameter is the weighted mean of the motions' positions: 0.25 * 1 + 0.75 * 3 = 2.5.
  EXPECT_NEAR(rig.blends.getCurrentBlendParameters("bob").x, 2.5, 1e-6);
  EXPECT_EQ(rig.blends.getCurrentBlend("nobody"), "");
}

}  // namespace
