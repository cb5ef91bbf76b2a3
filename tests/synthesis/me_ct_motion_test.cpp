/*
 * Checks the controller that plays a motion on a skeleton: how it takes its timing from the
 * motion, turns tree time into a position in it, fires its events and writes its channels. bind
 * stores the motion in the fixture, initialises a controller with an offset and a scale and adds
 * it to the tree. Tests then evaluate at chosen times and compare the buffer with the values the
 * motion has there. Several tables build a fresh tree or scheduler per row, so that no playing
 * state carries over.
 */
#include "synthesis/me_ct_motion.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "controllers/me_controller_type_names.h"
#include "controllers/me_ct_blend.h"
#include "controllers/me_ct_scheduler2.h"
#include "controllers/me_ct_test_tree.h"
#include "controllers/me_ct_time_shift_warp.h"
#include "skeleton/av_retarget_manager.h"
#include "synthesis/synthesis_test_support.h"

namespace {

// Marks a timing point that is not set; durations and stroke times use the same -1 when they are
// undefined.
const double kUndefined = -1.0;

class MeCtMotionTest : public ::testing::Test {
 protected:
  // A controller bound to the motion (owned by the test) on the test tree.
  MeCtMotion* bind(AvMotion* motion, double offset = 0.0, double scale = 1.0) {
    motions.emplace_back(motion);
    auto* controller = new MeCtMotion;
    controller->setName("c");
    // A gtest ASSERT works only in functions that return void, so this helper reports a failed
    // init with EXPECT and goes on.
    EXPECT_TRUE(controller->init(motion, nullptr, offset, scale));
    tree.add(controller);
    return controller;
  }

  // The motion's values at time t (from its start) reached the buffer.
  void expectPlayed(double t) {
    EXPECT_NEAR(*tree.value("base", SkChannel::XPos), baseX(t), 1e-4) << "at " << t;
    EXPECT_TRUE(sameQuat(tree.rotation("base"), baseRotation(t))) << "at " << t;
    EXPECT_TRUE(sameQuat(tree.rotation("l_wrist"), leftRotation(t))) << "at " << t;
    EXPECT_TRUE(sameQuat(tree.rotation("r_wrist"), rightRotation(t))) << "at " << t;
  }

  SynthesisTestScope scope;
  SynthesisTestTree tree;
  AvTestLogCapture log;
  std::vector<std::unique_ptr<AvMotion>> motions;
};

// points and expected follow the argument order of set_all: start, ready, stroke start, stroke,
// stroke end, relax, stop. expected holds them after binding, moved by offset and stretched by
// scale.
struct TimingRow {
  const char* name;
  std::vector<double> points;
  double offset;
  double scale;
  std::vector<double> expected;
  float blendIn;
  float blendOut;
  double duration;
  float stroke;
};

TEST_F(MeCtMotionTest, BindingMovesAndStretchesTheTimingPoints) {
  const double u = kUndefined;
  // Blend-in runs from start to ready and blend-out from relax to stop; a missing end point makes
  // that blend 0. The duration is the moved stop point, so offset 1 turns 1.5 into 2.5, and it is
  // -1 without a stop. In the last row the ramps are 1.0 and 1.5 - 0.2 = 1.3, together 2.3 for a
  // motion of 1.5. Each is multiplied by 1.5 / 2.3, giving about 0.65 and 0.85, which add up to
  // 1.5.
  const std::vector<TimingRow> rows = {
      {"scale 1", {0, 0.3, u, u, u, 1.2, 1.5}, 0, 1, {0, 0.3, u, u, u, 1.2, 1.5}, 0.3f, 0.3f, 1.5,
       -1.0f},
      // The blend times of the stretched points are stretched once more by the time scale.
      {"scale 2", {0, 0.3, u, u, u, 1.2, 1.5}, 0, 2, {0, 0.6, u, u, u, 2.4, 3.0}, 1.2f, 1.2f, 3.0,
       -1.0f},
      {"offset 1 with a stroke", {0, 0.3, 0.5, 0.8, 1, 1.2, 1.5}, 1, 1,
       {1, 1.3, 1.5, 1.8, 2, 2.2, 2.5}, 0.3f, 0.3f, 2.5, 1.8f},
      {"no ready point", {0, u, u, u, u, 1.2, 1.5}, 0, 1, {0, u, u, u, u, 1.2, 1.5}, 0.0f, 0.3f,
       1.5, -1.0f},
      {"no relax point", {0, 0.3, u, u, u, u, 1.5}, 0, 1, {0, 0.3, u, u, u, u, 1.5}, 0.3f, 0.0f,
       1.5, -1.0f},
      {"no stop point", {0, 0.3, u, u, u, 1.2, u}, 0, 1, {0, 0.3, u, u, u, 1.2, u}, 0.3f, 0.0f,
       -1.0, -1.0f},
      // Ramps longer than the motion share its duration.
      {"ramps past the stop", {0, 1.0, u, u, u, 0.2, 1.5}, 0, 1, {0, 1.0, u, u, u, 0.2, 1.5},
       float(1.0 * 1.5 / 2.3), float(1.3 * 1.5 / 2.3), 1.5, -1.0f},
  };
  for (const TimingRow& row : rows) {
    SCOPED_TRACE(row.name);
    AvMotion* motion = synthesisTestMotion({0.0, 1.0, 2.0});
    const std::vector<double>& p = row.points;
    // The points have to be set before bind, because init reads them from the motion.
    motion->synch_points().set_all(p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
    MeCtMotion* c = bind(motion, row.offset, row.scale);
    for (int i = 0; i < gmSynchPoints::NUM_SYNCH_TAGS; i++)
      EXPECT_NEAR(c->synch_points().get_time(i), row.expected[size_t(i)], 1e-9) << "point " << i;
    EXPECT_NEAR(c->in_time(), row.blendIn, 1e-6);
    EXPECT_NEAR(c->out_time(), row.blendOut, 1e-6);
    EXPECT_NEAR(c->controller_duration(), row.duration, 1e-9);
    EXPECT_NEAR(c->stroke_time(), row.stroke, 1e-6);
    EXPECT_EQ(c->offset(), row.offset);
    // init takes a stretch of the duration, while time_scale() reports playing speed, its
    // reciprocal: a scale of 2 reads back as 0.5.
    EXPECT_FLOAT_EQ(c->time_scale(), float(1.0 / row.scale));
  }
}

TEST_F(MeCtMotionTest, BindingPlaysFromTheFirstKeyAndLeavesTheSharedMotionAsItIs) {
  AvMotion* motion = synthesisTestMotion({3.0, 4.0, 5.0});
  MeCtMotion* c = bind(motion);
  // Other users of the motion still find its keys where they were.
  EXPECT_FLOAT_EQ(motion->keytime(0), 3.0f);
  EXPECT_FLOAT_EQ(motion->keytime(2), 5.0f);
  // The addresses are compared: the controller hands out the motion's own channel array, not a
  // copy.
  EXPECT_EQ(&c->controller_channels(), &motion->channels());
  EXPECT_EQ(c->controller_type(), "Motion");
  EXPECT_EQ(c->scheduled_motion(), motion);
  // Tree time 0.5 reaches the key time 3.5, since playing starts at the first key, 3.0.
  tree.evaluate(0.5);
  expectPlayed(0.5);
}

TEST_F(MeCtMotionTest, RefusesWhatItCannotPlayAndKeepsItsBinding) {
  AvMotion* kept = synthesisTestMotion({0.0, 1.0, 2.0}, "kept");
  MeCtMotion* c = bind(kept);
  auto frameless = std::make_unique<AvMotion>();
  frameless->setName("empty");
  struct Row {
    const char* name;
    SkMotion* motion;
    double offset;
    double scale;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::unique_ptr<AvMotion> other(synthesisTestMotion({0.0, 4.0}, "other"));
  // The scale must be positive and finite, and its reciprocal must also fit a float. 1e-50 would
  // give 1e50, beyond the largest float, and 1e300 would give 1e-300, which becomes 0. Each row
  // has to fail and leave the binding to "kept" untouched.
  const std::vector<Row> rows = {
      {"no motion", nullptr, 0, 1},      {"no frames", frameless.get(), 0, 1},
      {"zero scale", other.get(), 0, 0}, {"negative scale", other.get(), 0, -2},
      {"NaN scale", other.get(), 0, nan}, {"infinite scale", other.get(), 0, inf},
      // Below the single-precision range the reciprocal would be infinite.
      {"tiny scale", other.get(), 0, 1e-50}, {"huge scale", other.get(), 0, 1e300},
      {"NaN offset", other.get(), nan, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Cleared for each row, so that the error found below comes from this row's init.
    log.lines.clear();
    EXPECT_FALSE(c->init(row.motion, nullptr, row.offset, row.scale));
    EXPECT_TRUE(logged(log, "ERROR: MeCtMotion::init")) << log.lines.size();
    EXPECT_EQ(c->motion(), kept);
    EXPECT_DOUBLE_EQ(c->controller_duration(), 2.0);
    EXPECT_NEAR(c->in_time(), 0.5, 1e-6);
  }
  // The refused motion keeps its last key at 4.0, so a failed init does not alter its argument
  // either.
  EXPECT_FLOAT_EQ(other->keytime(1), 4.0f);
  EXPECT_FALSE(c->set_time_scale(0.0f));
  EXPECT_FALSE(c->set_time_scale(std::numeric_limits<float>::infinity()));
  EXPECT_FLOAT_EQ(c->time_scale(), 1.0f);
  // This value is a speed, not a stretch: playing twice as fast halves the blend times from 0.5 to
  // 0.25.
  EXPECT_TRUE(c->set_time_scale(2.0f));
  EXPECT_NEAR(c->in_time(), 0.25, 1e-6);
  EXPECT_NEAR(c->out_time(), 0.25, 1e-6);
}

TEST_F(MeCtMotionTest, PlaysItsLocalTimeStoppingOrLooping) {
  struct Row {
    bool loop;
    double time;
    bool alive;
    double played;
  };
  // A looping pass is 2 s long, so 5.0 plays at 5.0 - 2 * 2 = 1.0 and 4.5 at 0.5. Exactly 2.0
  // still shows the end of the first pass and not the start of the next. The -1 marks a time whose
  // place within the pass is not predicted, only bounded.
  const std::vector<Row> rows = {
      {false, 0.0, true, 0.0},  {false, 1.3, true, 1.3},   {false, 1.999, true, 1.999},
      // The stop time ends the controller, whose last frame is still written.
      {false, 2.0, false, 2.0}, {false, 3.5, false, 2.0},  {true, 1.0, true, 1.0},
      {true, 2.0, true, 2.0},   {true, 5.0, true, 1.0},    {true, 4.5, true, 0.5},
      {true, 1e300, true, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << (row.loop ? "looping at " : "at ") << row.time);
    SynthesisTestTree fresh;
    auto motion = std::unique_ptr<AvMotion>(synthesisTestMotion({0.0, 0.5, 1.0, 1.5, 2.0}));
    auto* c = new MeCtMotion;
    ASSERT_TRUE(c->init(motion.get(), nullptr));
    c->loop(row.loop);
    fresh.add(c);
    fresh.evaluate(row.time);
    EXPECT_EQ(c->active(), row.alive);
    // A looping controller has no end, so it reports -1 although its motion has a stop time.
    EXPECT_EQ(c->controller_duration(), row.loop ? -1.0 : 2.0);
    if (row.played < 0) {
      // Far beyond the float range a pass is still a position inside the motion.
      const float x = *fresh.value("base", SkChannel::XPos);
      EXPECT_TRUE(x >= baseX(0) && x <= baseX(2)) << x;
      continue;
    }
    EXPECT_NEAR(*fresh.value("base", SkChannel::XPos), baseX(row.played), 1e-4);
    EXPECT_TRUE(sameQuat(fresh.rotation("l_wrist"), leftRotation(row.played)));
  }
}

TEST_F(MeCtMotionTest, OneFramePoseHoldsItsFrameWhetherLoopingOrNot) {
  AvMotion* pose = synthesisTestMotion({1.0});
  MeCtMotion* c = bind(pose);
  // With a duration of 0, the evaluation at time 0 already reaches the stop. The controller ends
  // there but still writes its frame.
  EXPECT_EQ(c->controller_duration(), 0.0);
  tree.evaluate(0.0);
  EXPECT_FALSE(c->active());
  expectPlayed(0.0);
  // Turning looping on makes the ended controller active again at the next evaluation. There is no
  // pass length to divide by, so time 5.0 shows the same frame and loop_count gives -1.
  c->loop(true);
  for (double t : {0.0, 0.7, 5.0}) {
    tree.evaluate(t);
    EXPECT_TRUE(c->active());
    expectPlayed(0.0);
  }
  EXPECT_EQ(c->loop_count(), -1.0);
}

TEST_F(MeCtMotionTest, UndefinedStopTimeLoopsWithoutWrapping) {
  AvMotion* motion = synthesisTestMotion({0.0, 1.0, 2.0});
  // Without a stop time there is no length to wrap at. At 7.0 the motion holds its last key, at
  // 2.0, where a 2 s loop would play 1.0.
  motion->synch_points().set_time(gmSynchPoints::STOP, -1.0);
  MeCtMotion* c = bind(motion);
  c->loop(true);
  EXPECT_EQ(c->controller_duration(), -1.0);
  tree.evaluate(1.5);
  expectPlayed(1.5);
  tree.evaluate(7.0);
  expectPlayed(2.0);
}

TEST_F(MeCtMotionTest, EventsFireOncePerPassInTimeOrder) {
  AvMotion* motion = synthesisTestMotion({0.0, 1.0, 2.0});
  // The later event is added first, and still "a" at 0.5 has to fire before "b" at 1.5.
  motion->addEvent(1.5, "test", "b", true);
  motion->addEvent(0.5, "test", "a", false);
  MeCtMotion* c = bind(motion);
  c->loop(true);
  SynthesisTestServices& services = scope.services();
  // Each list is everything handled so far. At 2.2 the second pass is only 0.2 s old, so nothing
  // new fires; at 2.6 it is 0.6 s old and "a" fires again.
  const std::vector<std::pair<double, std::vector<std::string>>> steps = {
      {0.4, {}},
      {0.6, {"a"}},
      {1.6, {"a", "b"}},
      // A new pass refills the queue; its events fire again as their times come.
      {2.2, {"a", "b"}},
      {2.6, {"a", "b", "a"}},
      {3.6, {"a", "b", "a", "b"}},
      {4.2, {"a", "b", "a", "b"}},
      {5.0, {"a", "b", "a", "b", "a"}},
      // The same pass again: nothing is refilled.
      {5.0, {"a", "b", "a", "b", "a"}},
  };
  for (const auto& step : steps) {
    tree.evaluate(step.first);
    EXPECT_EQ(services.handledParameters(), step.second) << "at " << step.first;
  }
  // At 5.0 two passes of 2 s are complete.
  EXPECT_EQ(c->loop_count(), 2.0);
  // The handler receives the time within the pass, 5.0 - 4.0 = 1.0, and neither the tree time nor
  // the event's own 0.5.
  EXPECT_NEAR(services.handled.back().time, 1.0, 1e-9);
}

TEST_F(MeCtMotionTest, DisabledEventHoldsBackTheEventsAfterIt) {
  AvMotion* motion = synthesisTestMotion({0.0, 1.0, 2.0});
  motion->addEvent(0.5, "test", "x", false);
  motion->addEvent(0.7, "test", "y", false);
  // Events are taken from the front of the queue. The disabled "x" stays there and blocks "y",
  // although "y" is enabled and its time has passed. Once "x" is enabled again, a single
  // evaluation fires both in order.
  motion->getMotionEvents()[0]->setEnabled(false);
  bind(motion);
  tree.evaluate(1.0);
  tree.evaluate(1.9);
  EXPECT_TRUE(scope.services().handled.empty());
  motion->getMotionEvents()[0]->setEnabled(true);
  tree.evaluate(1.95);
  EXPECT_EQ(scope.services().handledParameters(), (std::vector<std::string>{"x", "y"}));
}

TEST_F(MeCtMotionTest, RebindingTheSameMotionKeepsTimingAndFiredEvents) {
  AvMotion* motion = synthesisTestMotion({0.0, 1.0, 2.0});
  motion->addEvent(0.5, "test", "a", false);
  // Stretched by 2, the event at 0.5 falls due at 1.0, so the evaluation at 1.2 has fired it.
  MeCtMotion* c = bind(motion, 0.0, 2.0);
  tree.evaluate(1.2);
  ASSERT_EQ(scope.services().handled.size(), 1u);
  EXPECT_EQ(c->last_frame(), 1);
  // Binding the same motion resets the last frame and the active state but ignores the default
  // scale of 1: the duration stays 4.0. The event queue is kept as well, so "a" does not fire a
  // second time at 1.3.
  EXPECT_TRUE(c->init(motion, nullptr));
  EXPECT_EQ(c->last_frame(), 0);
  EXPECT_FALSE(c->active());
  EXPECT_DOUBLE_EQ(c->controller_duration(), 4.0);
  tree.evaluate(1.3);
  EXPECT_EQ(scope.services().handled.size(), 1u);

  // Another motion replaces the timing and the events.
  AvMotion* other = synthesisTestMotion({0.0, 3.0}, "other");
  motions.emplace_back(other);
  other->addEvent(0.1, "test", "o", false);
  EXPECT_TRUE(c->init(other, nullptr));
  EXPECT_DOUBLE_EQ(c->controller_duration(), 3.0);
  // The new motion brings its own queue, in which "o" has yet to fire.
  EXPECT_EQ(c->pending_events(), 1);
}

TEST_F(MeCtMotionTest, JointListPlaysOnlyThoseRotations) {
  AvMotion* motion = synthesisTestMotion({0.0, 1.0, 2.0});
  motions.emplace_back(motion);
  auto* c = new MeCtMotion;
  // A name the motion lacks is passed over without making init fail.
  ASSERT_TRUE(c->init({"l_wrist", "no_such_joint"}, motion, nullptr));
  tree.add(c);
  tree.evaluate(0.0);
  // The marker goes in between two evaluations, so a slot that still holds 0.25 was not written by
  // the second one.
  tree.fill(0.25f);
  tree.evaluate(1.0);
  EXPECT_TRUE(sameQuat(tree.rotation("l_wrist"), leftRotation(1.0)));
  EXPECT_EQ(*tree.value("base", SkChannel::XPos), 0.25f);
  EXPECT_EQ(tree.value("base", SkChannel::Quat)[0], 0.25f);
  EXPECT_EQ(tree.value("r_wrist", SkChannel::Quat)[0], 0.25f);
  // Only the channel written counts as updated in this evaluation.
  MeFrameData& frame = tree.root->getFrameData();
  SkChannelArray& channels = tree.root->channels();
  EXPECT_TRUE(frame.is_channel_updated(channels.search("l_wrist", SkChannel::Quat)));
  EXPECT_FALSE(frame.is_channel_updated(channels.search("r_wrist", SkChannel::Quat)));
  EXPECT_FALSE(frame.is_channel_updated(channels.search("base", SkChannel::XPos)));
}

TEST_F(MeCtMotionTest, ChannelsTheTreeLacksAreNotWritten) {
  AvMotion* motion = synthesisTestMotion({0.0, 1.0, 2.0});
  MeCtMotion* c = bind(motion);
  tree.evaluate(1.0);
  // The map has one entry per motion channel, holding that channel's index in the tree's list, or
  // -1 if the tree does not have it.
  const GmBuffer<int>& map = c->channel_map();
  ASSERT_EQ(map.size(), motion->channels().size());
  for (int i = 0; i < map.size(); i++) EXPECT_GE(map[i], 0) << i;

  // A skeleton without joints offers none of the motion's channels. Evaluating must still work,
  // with each entry of the map at -1.
  SynthesisTestTree small(new AvSkeleton);
  auto* unmapped = new MeCtMotion;
  ASSERT_TRUE(unmapped->init(motion, nullptr));
  small.add(unmapped);
  small.evaluate(1.0);
  for (int i = 0; i < unmapped->channel_map().size(); i++)
    EXPECT_EQ(unmapped->channel_map()[i], -1);
}

TEST_F(MeCtMotionTest, UnboundControllerDeclaresAndWritesNothing) {
  auto* c = new MeCtMotion;
  tree.add(c);
  tree.evaluate(0.0);
  // The marker shows that a controller without a motion leaves the buffer alone.
  tree.fill(0.5f);
  tree.evaluate(1.0);
  EXPECT_FALSE(c->active());
  EXPECT_TRUE(c->controller_channels().empty());
  EXPECT_EQ(*tree.value("base", SkChannel::XPos), 0.5f);
  c->print_state(0);
  EXPECT_EQ(log.lines.back(), "MeCtMotion, motion=NULL\n");
}

TEST_F(MeCtMotionTest, StateReportNamesControllerMotionAndFile) {
  AvMotion* motion = synthesisTestMotion({0.0, 1.0});
  motion->filename("clips/swing.skm");
  // bind names the controller "c", while "swing" in the expected text is the name
  // synthesisTestMotion gives by default.
  MeCtMotion* c = bind(motion);
  c->print_state(3);
  EXPECT_EQ(log.lines.back(), "MeCtMotion \"c\", motion \"swing\" file \"clips/swing.skm\"\n");
}

TEST_F(MeCtMotionTest, CharacterRetargetsMotionsMadeForAnotherSkeleton) {
  SynthesisTestServices& services = scope.services();
  AvRetargetManager* retargets = services.getRetargetManager();
  // An uninitialised retargeting turns every rotation into the identity: plain to see.
  ASSERT_NE(retargets->createRetarget("source", "rig"), nullptr);
  struct Row {
    const char* name;
    bool character;
    const char* motionSkeleton;
    bool retargeted;
  };
  // Retargeting needs two things: a pawn that is a character, and a retargeting known for the
  // motion's skeleton and the pawn's. The second and third rows each lack one of them and play the
  // rotations as they are.
  const std::vector<Row> rows = {
      {"character, known pair", true, "source", true},
      {"plain pawn", false, "source", false},
      {"character, unknown pair", true, "elsewhere", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SynthesisTestTree fresh;
    AvmPawn* pawn = services.addPawn(fresh.skeleton, row.character);
    auto motion = std::unique_ptr<AvMotion>(synthesisTestMotion({0.0, 1.0, 2.0}));
    motion->setMotionSkeletonName(row.motionSkeleton);
    auto* c = new MeCtMotion;
    ASSERT_TRUE(c->init(motion.get(), pawn));
    fresh.add(c);
    fresh.evaluate(1.0);
    // A default GmQuat is the identity, which is what the uninitialised retargeting yields for the
    // wrist.
    const GmQuat expected = row.retargeted ? GmQuat() : leftRotation(1.0);
    EXPECT_TRUE(sameQuat(fresh.rotation("l_wrist"), expected));
    // The position is the same in all rows, as this retargeting changes rotations only.
    EXPECT_NEAR(*fresh.value("base", SkChannel::XPos), baseX(1.0), 1e-4);
  }
}

TEST_F(MeCtMotionTest, SchedulerFollowsTheMotionsOwnSyncTimes) {
  AvMotion* motion = synthesisTestMotion({0.0, 1.0, 2.0});
  motions.emplace_back(motion);
  motion->synch_points().set_all(0.0, 0.25, 0.5, 1.0, 1.25, 1.5, 2.0);
  gmSynchPoints behaviour;
  // The behaviour spans 4 s and the motion 2 s, with the points in the same proportions, so each
  // segment plays at half speed.
  behaviour.set_all(10.0, 10.5, 11.0, 12.0, 12.5, 13.0, 14.0);
  struct Row {
    const char* name;
    bool loop;
    std::vector<std::pair<double, double>> time;
  };
  // Each pair is a scheduler time and the local time the motion plays then. Playing once, all
  // seven points are matched, for example 12.0 to the stroke at 1.0. Looping, only the start is
  // matched, and local time then runs at normal speed to the open end, 10 s behind the scheduler.
  const std::vector<Row> rows = {
      {"playing once",
       false,
       {{10.0, 0.0}, {10.5, 0.25}, {11.0, 0.5}, {12.0, 1.0}, {12.5, 1.25}, {13.0, 1.5},
        {14.0, 2.0}}},
      {"looping", true, {{10.0, 0.0}, {MeCtScheduler2::kOpenEnd, MeCtScheduler2::kOpenEnd - 10.0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MeCtScheduler2 scheduler;
    auto* c = new MeCtMotion;
    ASSERT_TRUE(c->init(motion, nullptr));
    c->loop(row.loop);
    MeCtScheduler2::TrackPtr track = scheduler.schedule(c, behaviour);
    ASSERT_TRUE(track);
    // The keys of the track's timing curve are compared directly, so nothing has to be evaluated
    // here.
    EXPECT_EQ(me_ct_keys(track->timing_ct()->get_curve()), row.time);
  }
}

}  // namespace
