/*
 * Tests a controller that plays other controllers as tracks, usually a blend wrapper around a time
 * warp around the animation. The first part calls the schedule overloads on a bare scheduler and
 * compares the keys of the two wrapper curves, which set the weight and the local time. The second
 * part puts a scheduler in a controller tree, evaluates it and checks values, channels, activity
 * and duration. The rest is about lifetime: tracks leave by several routes, during an evaluation
 * or along with their scheduler, and contexts, lookups and reference counts have to agree
 * afterwards.
 */
#include "controllers/me_ct_scheduler2.h"

#include <gtest/gtest.h>

#include <functional>

#include "controllers/me_controller_type_names.h"
#include "controllers/me_ct_blend.h"
#include "controllers/me_ct_curve_writer.h"
#include "controllers/me_ct_test_tree.h"
#include "controllers/me_ct_time_shift_warp.h"
#include "gm/gm_synch_points.h"
#include "skeleton/sk_motion.h"

namespace {

using Keys = std::vector<std::pair<double, double>>;
using TrackPtr = MeCtScheduler2::TrackPtr;

// A motion of length 2.5 whose sync points lie at 0, 0.3, 0.5, 1, 1.5, 2 and 2.4.
class TestMotionController : public MeTestController, public MeCtScheduler2::MotionController {
 public:
  // The last sync point, 2.4, lies before the motion's end at 2.5, so the expected keys can tell
  // the two apart.
  TestMotionController() {
    motion.insert_frame(0, 0.0f);
    motion.insert_frame(1, 2.5f);
    motion.synch_points().set_all(0.0, 0.3, 0.5, 1.0, 1.5, 2.0, 2.4);
  }
  // The motion is a member, so the pointer is good only as long as this controller lives.
  SkMotion* scheduled_motion() override { return &motion; }
  SkMotion motion;
};

// Differs from the controller made by plain() only in its type name, yet sync points give it time
// keys and the plain one none.
class TestNod : public MeTestController {
 public:
  TestNod() { set_type_name(MeTypeNames::SimpleNod()); }
};

// Needs at least seven times, in the order the scheduler reads them; a shorter list would be read
// past its end.
gmSynchPoints behavior(std::vector<double> t) {
  gmSynchPoints points;
  points.set_all(t[0], t[1], t[2], t[3], t[4], t[5], t[6]);
  return points;
}

// One table row: how to make and schedule a controller, and the keys expected on both curves. A
// duration of -1 stands for an indefinite controller, and an empty time list means the warp curve
// has no keys.
struct ScheduleRow {
  const char* name;
  std::function<MeController*()> make;
  double duration;
  double now;
  std::function<TrackPtr(MeCtScheduler2&, MeController*)> schedule;
  Keys blend;
  Keys time;
};

MeController* plain() { return new MeTestController("anim"); }
MeController* motion() { return new TestMotionController; }
MeController* nod() { return new TestNod; }

// Schedules each row's controller on a fresh scheduler at the row's simulation time and compares
// the wrapper curves' keys.
void check_schedule(const std::vector<ScheduleRow>& rows,
                    const std::function<void(const ScheduleRow&, const TrackPtr&)>& more) {
  for (const ScheduleRow& row : rows) {
    SCOPED_TRACE(row.name);
    MeTestClockScope clock;
    // The time is set before scheduling because sync points already past move the blend-in to the
    // current time.
    clock.clock().now = row.now;
    MeCtScheduler2 scheduler;
    MeController* c = row.make();
    // The cast holds because plain(), motion() and nod() all return classes derived from
    // MeTestController; a new maker has to do the same.
    static_cast<MeTestController*>(c)->duration = row.duration;
    // All makers end up with the same name, since the wrapper names checked later are built from
    // it.
    c->setName("anim");
    TrackPtr track = row.schedule(scheduler, c);
    ASSERT_TRUE(track);
    ASSERT_TRUE(track->blending_ct() && track->timing_ct());
    // Keys are compared exactly and in order, so two keys at the same time, which form a jump,
    // must also come in the right order.
    EXPECT_EQ(me_ct_keys(track->blending_ct()->get_curve()), row.blend);
    EXPECT_EQ(me_ct_keys(track->timing_ct()->get_curve()), row.time);
    more(row, track);
  }
}

TEST(MeCtScheduler2ScheduleTest, OverloadsBuildTheBlendAndTimeKeys) {
  const double open = MeCtScheduler2::kOpenEnd;
  // In the first row the key times are offsets from the start: 0 and 0.5 become 2 and 2.5. With
  // start and end given, the controller's duration is spread over the interval, and a missing
  // blend becomes two keys at one time. An indefinite controller gets no blend-out: its given end
  // of 20 is ignored and its time runs at scene speed up to the open end.
  const std::vector<ScheduleRow> rows = {
      {"time and two blend keys", plain, 3.0, 0.0,
       [](MeCtScheduler2& s, MeController* c) { return s.schedule(c, 2.0, {0.0f, 0.0f}, {0.5f, 1.0f}); },
       {{2, 0}, {2.5, 1}}, {{2, 0}, {2.5, 0.5}}},
      {"start end with blend-in and blend-out", plain, 3.0, 0.0,
       [](MeCtScheduler2& s, MeController* c) { return s.schedule(c, 2.0, 5.0, 0.5f, 1.0f); },
       {{2, 0}, {2.5, 1}, {4, 1}, {5, 0}}, {{2, 0}, {5, 3}}},
      {"start end without blends", plain, 3.0, 0.0,
       [](MeCtScheduler2& s, MeController* c) { return s.schedule(c, 1.0, 4.0, 0.0f, 0.0f); },
       {{1, 0}, {1, 1}, {4, 1}, {4, 0}}, {{1, 0}, {4, 3}}},
      {"start end of an indefinite controller", plain, -1.0, 0.0,
       [](MeCtScheduler2& s, MeController* c) { return s.schedule(c, 10.0, 20.0, 0.5f, 1.0f); },
       {{10, 0}, {10.5, 1}}, {{10, 0}, {open, open - 10}}},
      {"sync points of a motion", motion, 2.4, 0.0,
       [](MeCtScheduler2& s, MeController* c) {
         // Each behaviour time is paired with the motion's own sync point, so 1.3 plays 0.3 and 2
         // plays 1. The last pair is 3.5 with 2.5, the motion's length, not its sync point 2.4.
         // The weight rises from the first time to the second, holds until the sixth and falls to
         // the last.
         return s.schedule(c, behavior({1, 1.3, 1.5, 2, 2.5, 3, 3.5}));
       },
       {{1, 0}, {1.3, 1}, {3, 1}, {3.5, 0}},
       {{1, 0}, {1.3, 0.3}, {1.5, 0.5}, {2, 1}, {2.5, 1.5}, {3, 2}, {3.5, 2.5}}},
      {"sync points scheduled late fade in from now", motion, 2.4, 1.2,
       [](MeCtScheduler2& s, MeController* c) {
         // At 1.2 the start at 1 is already past, so the blend-in keeps its length of 0.3 and
         // moves to 1.2 to 1.5. The time keys stay as they were, which keeps the motion's stroke
         // at scene time 2.
         return s.schedule(c, behavior({1, 1.3, 1.5, 2, 2.5, 3, 3.5}));
       },
       {{1.2, 0}, {1.5, 1}, {3, 1}, {3.5, 0}},
       {{1, 0}, {1.3, 0.3}, {1.5, 0.5}, {2, 1}, {2.5, 1.5}, {3, 2}, {3.5, 2.5}}},
      {"ready at start skips the preparation", motion, 2.4, 0.0,
       [](MeCtScheduler2& s, MeController* c) {
         // With ready equal to start there is no room for the preparation: time begins at the
         // motion's 0.3 instead of 0. The blend-in then runs to the next later point, 1.5, instead
         // of popping in.
         return s.schedule(c, behavior({1, 1, 1.5, 2, 2.5, 3, 3.5}));
       },
       {{1, 0}, {1.5, 1}, {3, 1}, {3.5, 0}},
       {{1, 0.3}, {1.5, 0.5}, {2, 1}, {2.5, 1.5}, {3, 2}, {3.5, 2.5}}},
      {"ready and stroke start at start", motion, 2.4, 0.0,
       [](MeCtScheduler2& s, MeController* c) {
         // Two points coincide with the start, so the last of them counts: time begins at 0.5 and
         // the blend-in reaches on to 2.
         return s.schedule(c, behavior({1, 1, 1, 2, 2.5, 3, 3.5}));
       },
       {{1, 0}, {2, 1}, {3, 1}, {3.5, 0}}, {{1, 0.5}, {2, 1}, {2.5, 1.5}, {3, 2}, {3.5, 2.5}}},
      {"ready to stroke at start", motion, 2.4, 0.0,
       [](MeCtScheduler2& s, MeController* c) {
         // Here the stroke itself is at the start, so time begins at 1 and the blend-in ends at
         // 2.5.
         return s.schedule(c, behavior({1, 1, 1, 1, 2.5, 3, 3.5}));
       },
       {{1, 0}, {2.5, 1}, {3, 1}, {3.5, 0}}, {{1, 1}, {2.5, 1.5}, {3, 2}, {3.5, 2.5}}},
      {"stroke start out of order does not count", motion, 2.4, 0.0,
       [](MeCtScheduler2& s, MeController* c) {
         // The third time equals the start but the second does not, so the run of coinciding
         // points is already broken and the blend-in ends at ready, 1.3.
         return s.schedule(c, behavior({1, 1.3, 1, 2, 2.5, 3, 3.5}));
       },
       {{1, 0}, {1.3, 1}, {3, 1}, {3.5, 0}},
       {{1, 0}, {1, 0.5}, {1.3, 0.3}, {2, 1}, {2.5, 1.5}, {3, 2}, {3.5, 2.5}}},
      {"sync points of a looping motion", motion, -1.0, 0.0,
       [](MeCtScheduler2& s, MeController* c) {
         // A looping motion has no end to align with, so only start and ready are used: a blend-in
         // without a blend-out, and time at scene speed shifted by 1.
         return s.schedule(c, behavior({1, 1.3, 1.5, 2, 2.5, 3, 3.5}));
       },
       {{1, 0}, {1.3, 1}}, {{1, 0}, {open, open - 1}}},
      {"sync points of a nod", nod, 2.0, 0.0,
       [](MeCtScheduler2& s, MeController* c) {
         // The nod has no sync points of its own to pair up. Its whole duration is stretched over
         // the interval instead: 2.5 s of scene time play 2 s of nod.
         return s.schedule(c, behavior({1, 1.2, 1.5, 2, 2.5, 3.5, 3.5}));
       },
       {{1, 0}, {1.2, 1}, {3.5, 0}}, {{1, 0}, {3.5, 2}}},
      {"sync points of another controller", plain, 2.0, 0.0,
       [](MeCtScheduler2& s, MeController* c) {
         // Neither a motion nor a nod: the warp gets no keys. Ready equals start, and for this
         // kind that means no blend-in at all, so the weight is 1 from the first key.
         return s.schedule(c, behavior({1, 1, 1.5, 2, 2.5, 3, 3.5}));
       },
       {{1, 1}, {3, 1}, {3.5, 0}}, {}},
  };
  check_schedule(rows, [](const ScheduleRow&, const TrackPtr& track) {
    EXPECT_EQ(track->blending_ct()->getName(), "blending for anim");
    EXPECT_EQ(track->timing_ct()->getName(), "timing for anim");
  });
}

// Blend ramps that do not fit between start and end, and fade-ins moved so late that they
// would pass the blend-out, are clamped so that the keys stay in time order.
TEST(MeCtScheduler2ScheduleTest, BlendRampsAreClampedToTheInterval) {
  // Two ramps of 2 in an interval of 1 meet in the middle at 0.5, and a lone blend-in of 3 is cut
  // to 1. Ramps of 0.25 and 0.75 fill the interval exactly and stay as they are. Without an end
  // there is nothing to clamp against, so the indefinite controller keeps its ramp of 3.
  const std::vector<ScheduleRow> rows = {
      {"ramps longer than the interval share it", plain, 3.0, 0.0,
       [](MeCtScheduler2& s, MeController* c) { return s.schedule(c, 0.0, 1.0, 2.0f, 2.0f); },
       {{0, 0}, {0.5, 1}, {0.5, 1}, {1, 0}}, {{0, 0}, {1, 3}}},
      {"a blend-in alone longer than the interval", plain, 3.0, 0.0,
       [](MeCtScheduler2& s, MeController* c) { return s.schedule(c, 0.0, 1.0, 3.0f, 0.0f); },
       {{0, 0}, {1, 1}, {1, 1}, {1, 0}}, {{0, 0}, {1, 3}}},
      {"ramps that fit are kept", plain, 3.0, 0.0,
       [](MeCtScheduler2& s, MeController* c) { return s.schedule(c, 0.0, 1.0, 0.25f, 0.75f); },
       {{0, 0}, {0.25, 1}, {0.25, 1}, {1, 0}}, {{0, 0}, {1, 3}}},
      {"an indefinite controller has no end to fit", plain, -1.0, 0.0,
       [](MeCtScheduler2& s, MeController* c) { return s.schedule(c, 0.0, 1.0, 3.0f, 2.0f); },
       {{0, 0}, {3, 1}}, {{0, 0}, {MeCtScheduler2::kOpenEnd, MeCtScheduler2::kOpenEnd}}},
      {"late between ready and relax", motion, 2.4, 2.0,
       [](MeCtScheduler2& s, MeController* c) {
         // The blend-in of 0.3 moved to 2 ends at 2.3, still before the sixth time at 3, so
         // nothing is cut.
         return s.schedule(c, behavior({1, 1.3, 1.5, 2, 2.5, 3, 3.5}));
       },
       {{2, 0}, {2.3, 1}, {3, 1}, {3.5, 0}},
       {{1, 0}, {1.3, 0.3}, {1.5, 0.5}, {2, 1}, {2.5, 1.5}, {3, 2}, {3.5, 2.5}}},
      {"late past relax joins the blend-out", plain, 2.4, 3.2,
       [](MeCtScheduler2& s, MeController* c) {
         // At 3.2 the blend-out from 3 to 3.5 has begun. The blend-in shrinks to a jump at 3, so
         // the track comes in partway down the ramp; starting it at 3.2 would put keys out of
         // order.
         return s.schedule(c, behavior({1, 1.3, 1.5, 2, 2.5, 3, 3.5}));
       },
       {{3, 0}, {3, 1}, {3, 1}, {3.5, 0}}, {}},
      {"late past the end stays silent", plain, 2.4, 5.0,
       [](MeCtScheduler2& s, MeController* c) {
         // The keys are the same as in the row before; at 5 the curve is past its last key, whose
         // weight is 0.
         return s.schedule(c, behavior({1, 1.3, 1.5, 2, 2.5, 3, 3.5}));
       },
       {{3, 0}, {3, 1}, {3, 1}, {3.5, 0}}, {}},
      {"late without a blend-in", plain, 2.4, 4.0,
       [](MeCtScheduler2& s, MeController* c) {
         // Ready equals start, so there is no ramp to move: the opening key itself goes to 3.5,
         // where the closing key also lies.
         return s.schedule(c, behavior({1, 1, 1.5, 2, 2.5, 3.5, 3.5}));
       },
       {{3.5, 1}, {3.5, 0}}, {}},
  };
  check_schedule(rows, [](const ScheduleRow& row, const TrackPtr& track) {
    // Whatever the keys, a track with an end is silent after it.
    if (row.duration >= 0.0) {
      EXPECT_EQ(track->blending_ct()->get_curve().evaluate(1e6), 0.0);
    }
  });
}

// Both overloads return an empty track for a null controller and add no child.
TEST(MeCtScheduler2ScheduleTest, NullControllerIsRefused) {
  MeCtScheduler2 scheduler;
  EXPECT_FALSE(scheduler.schedule(nullptr, 0.0, 1.0, 0.0f, 0.0f));
  EXPECT_FALSE(scheduler.schedule(nullptr, behavior({0, 0, 0, 0, 0, 0, 0})));
  EXPECT_EQ(scheduler.count_children(), 0);
}

class MeCtScheduler2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    scheduler = tree.add(new MeCtScheduler2);
    scheduler->setName("test_motionSchedule");
  }
  // Makes a controller that writes one constant value to one channel, so the buffer shows which
  // track wrote last and with what weight.
  MeCtChannelWriter* writer(const std::string& joint, SkChannel::Type type, float value) {
    return me_ct_writer(me_ct_channels({{joint, type}}), {value}, joint + "_writer");
  }

  MeCtTestTree tree;
  MeCtScheduler2* scheduler = nullptr;
};

TEST_F(MeCtScheduler2Test, TracksBlendInListOrder) {
  scheduler->schedule(writer("root", SkChannel::XPos, 2.0f), 0.0, 10.0, 0.0f, 0.0f);
  tree.evaluate(0.0);
  // The second track fades in from 1 to 2 over the first: at 0.5 it has no weight and 2 remains,
  // at 1.5 it has half and gives 2 + (6 - 2) / 2 = 4, and at 3 it covers the first.
  scheduler->schedule(writer("root", SkChannel::XPos, 6.0f), 1.0, 10.0, 1.0f, 0.0f);
  const std::vector<std::pair<double, float>> rows = {{0.5, 2.0f}, {1.5, 4.0f}, {3.0, 6.0f}};
  for (const auto& row : rows) {
    tree.evaluate(row.first);
    EXPECT_FLOAT_EQ(*tree.value("root", SkChannel::XPos), row.second) << "t = " << row.first;
  }
  EXPECT_EQ(scheduler->count_children(), 2);
  EXPECT_EQ(scheduler->controller_type(), "MeCtScheduler2");
  EXPECT_EQ(scheduler->container_context()->context_type(), "MeCtScheduler2::Context");
}

TEST_F(MeCtScheduler2Test, ChannelsAreTheUnionOfTheTracksAndNewOnesReachTheTree) {
  scheduler->schedule(writer("root", SkChannel::XPos, 1.0f), 0.0, 10.0, 0.0f, 0.0f);
  tree.evaluate(0.0);
  ASSERT_EQ(scheduler->controller_channels().size(), 1);
  // Scheduled while running: the new channel makes the tree remap before the next frame.
  auto* curves = new MeCtCurveWriter;
  curves->init(nullptr, me_ct_channels({{"head", SkChannel::YRot}, {"root", SkChannel::XPos}}));
  // The head curve climbs by 0.5 a second, so the value read back tells the local time. The second
  // curve gets no keys, so the root keeps the first track's 1.
  curves->curve(0).insert(0.0, 0.0);
  curves->curve(0).insert(4.0, 2.0);
  scheduler->schedule(curves, 1.0, 5.0, 0.0f, 0.0f);
  EXPECT_EQ(scheduler->controller_channels().size(), 2);
  tree.evaluate(2.0);
  // The warp maps scene time 2 to the writer's time 1.
  EXPECT_FLOAT_EQ(*tree.value("head", SkChannel::YRot), 0.5f);
  EXPECT_FLOAT_EQ(*tree.value("root", SkChannel::XPos), 1.0f);
}

TEST_F(MeCtScheduler2Test, ActiveWhileItHasTracksOrIsToldToStay) {
  tree.evaluate(0.0);
  EXPECT_FALSE(scheduler->active());
  scheduler->stays_active(true);
  tree.evaluate(0.1);
  EXPECT_TRUE(scheduler->active());
  scheduler->stays_active(false);
  scheduler->schedule(writer("root", SkChannel::XPos, 1.0f), 0.0, 1.0, 0.0f, 0.0f);
  // Time 5 lies after the track's given end of 1: having a track is enough to be active, whether
  // or not it still plays.
  tree.evaluate(5.0);
  EXPECT_TRUE(scheduler->active());
}

// An emptied scheduler answers without evaluating anything; whichever way its last track went,
// it must answer whether it stays active, and evaluate the next track scheduled on it.
TEST_F(MeCtScheduler2Test, EveryWayOfEmptyingItLeavesTheAnswerAndTheNextTrackPlays) {
  // Each way gets the track but may use its root or ignore it; all must leave the scheduler
  // without children.
  const std::vector<std::pair<const char*, std::function<void(const TrackPtr&)>>> ways = {
      {"remove_track", [&](const TrackPtr& t) { EXPECT_TRUE(scheduler->remove_track(t)); }},
      {"remove_tracks", [&](const TrackPtr& t) { scheduler->remove_tracks({t}); }},
      {"remove_child", [&](const TrackPtr& t) { EXPECT_TRUE(scheduler->remove_child(t->root())); }},
      {"the context",
       [&](const TrackPtr& t) { scheduler->container_context()->remove_controller(t->root()); }},
      {"init", [&](const TrackPtr&) { scheduler->init(nullptr); }},
  };
  // Time and value go on rising across all ways, so the scheduler is never evaluated backwards and
  // a value left in the buffer by an earlier round cannot pass for the new one.
  double now = 0.0;
  float value = 1.0f;
  for (const auto& way : ways) {
    for (const bool stay : {false, true}) {
      SCOPED_TRACE(std::string(way.first) + (stay ? ", stays active" : ""));
      scheduler->stays_active(stay);
      TrackPtr track = scheduler->schedule(writer("root", SkChannel::XPos, value), now, now + 100.0,
                                           0.0f, 0.0f);
      tree.evaluate(now += 1.0);
      EXPECT_TRUE(scheduler->active());
      EXPECT_EQ(*tree.value("root", SkChannel::XPos), value);
      way.second(track);
      ASSERT_EQ(scheduler->count_children(), 0);
      // Activity is updated by an evaluation, so the empty scheduler is evaluated before it is
      // asked, and again after the setting is flipped.
      tree.evaluate(now += 1.0);
      EXPECT_EQ(scheduler->active(), stay);
      scheduler->stays_active(!stay);
      tree.evaluate(now += 1.0);
      EXPECT_EQ(scheduler->active(), !stay);
      value += 1.0f;
    }
  }
  scheduler->stays_active(false);
  scheduler->schedule(writer("root", SkChannel::XPos, value), now, now + 100.0, 0.0f, 0.0f);
  tree.evaluate(now += 1.0);
  EXPECT_TRUE(scheduler->active());
  EXPECT_EQ(*tree.value("root", SkChannel::XPos), value);
}

TEST_F(MeCtScheduler2Test, DurationIsTheLongestTrackOrIndefinite) {
  EXPECT_EQ(scheduler->controller_duration(), 0.0);
  auto* a = new MeTestController("a");
  a->duration = 2.0;
  scheduler->schedule(a, 1.0, 3.0, 0.0f, 0.0f);
  auto* b = new MeTestController("b");
  b->duration = 1.0;
  scheduler->schedule(b, 4.0, 5.0, 0.0f, 0.0f);
  // The result is the latest end on the scheduler's own time line: the second track lasts 1 s but
  // ends at 5.
  EXPECT_EQ(scheduler->controller_duration(), 5.0);
  // An indefinite controller's warp runs to the open end; a bare one is indefinite itself.
  scheduler->schedule(writer("root", SkChannel::XPos, 1.0f), 0.0, 1.0, 0.0f, 0.0f);
  EXPECT_EQ(scheduler->controller_duration(), MeCtScheduler2::kOpenEnd);
  scheduler->create_track(nullptr, nullptr, writer("head", SkChannel::YRot, 1.0f));
  EXPECT_EQ(scheduler->controller_duration(), -1.0);
}

TEST_F(MeCtScheduler2Test, RemovingATrackStopsItsRootAtSceneTime) {
  auto* anim = new MeTestController("anim");
  anim->add_channel("root", SkChannel::XPos);
  anim->keep_active = false;
  TrackPtr track = scheduler->schedule(anim, 0.0, 1.0, 0.0f, 0.0f);
  TrackPtr other = scheduler->schedule(writer("head", SkChannel::YRot, 1.0f), 0.0, 1.0, 0.0f, 0.0f);
  // The chain is blend wrapper, time warp, animation: the root is the outermost and the
  // animation's parent the innermost wrapper.
  EXPECT_EQ(track->animation_parent(), track->timing_ct());
  EXPECT_EQ(track->root(), track->blending_ct());
  EXPECT_EQ(scheduler->track_for_anim_ctrl(anim), track);
  tree.evaluate(0.5);
  ASSERT_TRUE(track->root()->active());
  tree.evaluate(2.0);

  // The clock is set apart from the last evaluated time, 2, to show that stopping takes its time
  // from the clock and passes it down to the animation.
  tree.clock_scope.clock().now = 7.0;
  EXPECT_TRUE(scheduler->remove_track(track));
  EXPECT_FALSE(track->root()->active());
  EXPECT_EQ(track->root()->stop_time(), 7.0);
  EXPECT_EQ(anim->stop_time(), 7.0);
  EXPECT_FALSE(track->scheduler());
  EXPECT_EQ(track->animation_parent(), nullptr);
  EXPECT_FALSE(scheduler->track_for_anim_ctrl(anim));
  // Removing a track twice, or an empty one, returns false and changes nothing.
  EXPECT_FALSE(scheduler->remove_track(track));
  EXPECT_FALSE(scheduler->remove_track(TrackPtr()));
  EXPECT_EQ(scheduler->count_children(), 1);
  // The removed track's channel is still listed here while another track remains; the list is
  // empty once the last track has gone.
  EXPECT_EQ(scheduler->controller_channels().size(), 2);

  scheduler->remove_tracks({other});
  EXPECT_EQ(scheduler->count_children(), 0);
  EXPECT_EQ(scheduler->controller_channels().size(), 0);
}

TEST_F(MeCtScheduler2Test, RemovingThroughTheContextDetachesTheRoot) {
  TrackPtr track = scheduler->schedule(writer("root", SkChannel::XPos, 1.0f), 0.0, 1.0, 0.0f, 0.0f);
  MeController* root = track->root();
  // An index past the last child gives null.
  EXPECT_EQ(scheduler->child(0), root);
  EXPECT_EQ(scheduler->child(1), nullptr);
  scheduler->container_context()->remove_controller(root);
  EXPECT_EQ(root->context(), nullptr);
  EXPECT_EQ(scheduler->count_children(), 0);
  EXPECT_FALSE(scheduler->remove_child(root));
}

// A behaviour's controller is often played again after its track went: the wrappers of the old
// track are gone by then, and the controller must not still point into them.
TEST_F(MeCtScheduler2Test, AControllerPlaysAgainAfterItsTrackWasRemovedAndReleased) {
  MeCtChannelWriter* anim = writer("root", SkChannel::XPos, 4.0f);
  // The test's own reference keeps the animation alive when the first track and its wrappers are
  // released below.
  anim->ref();
  TrackPtr first = scheduler->schedule(anim, 0.0, 1.0, 0.0f, 0.0f);
  tree.evaluate(0.5);
  EXPECT_TRUE(scheduler->remove_track(first));
  first.reset();
  EXPECT_EQ(anim->context(), nullptr);

  TrackPtr again = scheduler->schedule(anim, 1.0, 2.0, 0.0f, 0.0f);
  // The animation must belong to the new track's warp; a context left over from the first track
  // would point into a freed wrapper.
  EXPECT_EQ(anim->context(), again->timing_ct()->container_context());
  tree.evaluate(1.5);
  EXPECT_EQ(*tree.value("root", SkChannel::XPos), 4.0f);
  again.reset();
  anim->unref();
}

// A controller whose evaluation removes its own track and the track after it: the scheduler
// holds what it evaluates and goes on by index in the list as it now is (the track that moved
// up plays from the next frame), and the removed tracks' wrappers and controllers are freed
// once nobody holds them (under ASan a freed one read would show).
TEST_F(MeCtScheduler2Test, AnAnimationMayRemoveItsOwnTrackWhileItIsEvaluated) {
  // Writes its value first and then removes two tracks, once, from inside its own evaluation.
  class Remover : public MeCtChannelWriter {
   public:
    bool controller_evaluate(double time, MeFrameData& frame) override {
      MeCtChannelWriter::controller_evaluate(time, frame);
      if (!scheduler) return true;
      MeCtScheduler2* owner = scheduler;
      // Cleared before the removal so that a later evaluation only writes and does not remove
      // again.
      scheduler = nullptr;
      owner->remove_tracks({owner->track_for_anim_ctrl(this), next});
      // Drops the last reference held here to the next track. Touching a member after the own
      // track was removed works only because the scheduler holds what it is evaluating.
      next.reset();
      return true;
    }
    MeCtScheduler2* scheduler = nullptr;
    TrackPtr next;
  };
  auto* remover = new Remover;
  remover->init(nullptr, me_ct_channels({{"root", SkChannel::XPos}}));
  const float value = 3.0f;
  remover->set_data(&value);
  remover->scheduler = scheduler;
  scheduler->schedule(remover, 0.0, 10.0, 0.0f, 0.0f);
  remover->next = scheduler->schedule(writer("root", SkChannel::XPos, 5.0f), 0.0, 10.0, 0.0f, 0.0f);
  scheduler->schedule(writer("head", SkChannel::YRot, 7.0f), 0.0, 10.0, 0.0f, 0.0f);
  // The remover at index 0 takes out itself and index 1, so the head track moves from 2 to 0. The
  // loop goes on at index 1, past the one track left, and ends: 3 stands in the buffer, 5 was not
  // written, and the head is first written in the next frame.
  tree.evaluate(1.0);
  EXPECT_EQ(scheduler->count_children(), 1);
  EXPECT_FLOAT_EQ(*tree.value("root", SkChannel::XPos), 3.0f) << "the removed next track did not run";
  tree.evaluate(2.0);
  EXPECT_EQ(scheduler->count_children(), 1);
  EXPECT_FLOAT_EQ(*tree.value("head", SkChannel::YRot), 7.0f);
}

// A root removed from the scheduler (by track or as a child) is detached at once: after the
// scheduler is gone, putting it anywhere else must not call into the scheduler's context.
TEST_F(MeCtScheduler2Test, RemovedRootsOutliveTheSchedulerDetached) {
  for (const bool byTrack : {true, false}) {
    SCOPED_TRACE(byTrack ? "remove_track" : "remove_child");
    auto* own = new MeCtScheduler2;
    // This scheduler is in no tree, so the test holds the reference that keeps it alive and can
    // end it with unref().
    own->ref();
    TrackPtr track = own->schedule(writer("root", SkChannel::XPos, 1.0f), 0.0, 1.0, 0.0f, 0.0f);
    MeController* root = track->root();
    // The root has to survive both the removal and the scheduler, so it gets a reference of its
    // own.
    root->ref();
    if (byTrack)
      EXPECT_TRUE(own->remove_track(track));
    else
      EXPECT_TRUE(own->remove_child(root));
    EXPECT_EQ(root->context(), nullptr);
    own->unref();

    auto* warp = new MeCtTimeShiftWarp(nullptr);
    warp->ref();
    // Taking a new parent makes a controller leave the context it still has; a stale one would
    // lead into the destroyed scheduler.
    warp->set_child(root);
    EXPECT_EQ(root->context(), warp->container_context());
    warp->unref();
    root->unref();
  }
}

TEST_F(MeCtScheduler2Test, InitRemovesEveryTrack) {
  TrackPtr a = scheduler->schedule(writer("root", SkChannel::XPos, 1.0f), 0.0, 1.0, 0.0f, 0.0f);
  TrackPtr b = scheduler->schedule(writer("head", SkChannel::YRot, 1.0f), 0.0, 1.0, 0.0f, 0.0f);
  tree.evaluate(0.0);
  // Besides emptying the child and channel lists, init must stop the roots and clear the lookup by
  // animation.
  scheduler->init(nullptr);
  EXPECT_EQ(scheduler->count_children(), 0);
  EXPECT_EQ(scheduler->controller_channels().size(), 0);
  EXPECT_FALSE(a->root()->active());
  EXPECT_FALSE(scheduler->track_for_anim_ctrl(b->animation_ct()));
}

TEST_F(MeCtScheduler2Test, TrackWithoutWrappersHangsDirectlyUnderTheScheduler) {
  auto* anim = writer("root", SkChannel::XPos, 3.0f);
  // Without blend and warp the animation is its own root, and its parent is the scheduler itself.
  // It then plays at scene time with full weight.
  TrackPtr track = scheduler->create_track(nullptr, nullptr, anim);
  EXPECT_EQ(track->root(), anim);
  EXPECT_EQ(track->animation_parent(), scheduler);
  tree.evaluate(0.0);
  EXPECT_EQ(*tree.value("root", SkChannel::XPos), 3.0f);
}

TEST_F(MeCtScheduler2Test, TrackOutlivingItsSchedulerNoLongerReachesIt) {
  auto* own = new MeCtScheduler2;
  own->ref();
  TrackPtr track = own->schedule(writer("root", SkChannel::XPos, 1.0f), 0.0, 1.0, 0.0f, 0.0f);
  // Drops the last reference to the scheduler while the caller still holds the track, so the
  // track's way back must turn empty instead of dangling.
  own->unref();
  EXPECT_FALSE(track->scheduler());
  EXPECT_EQ(track->animation_parent(), nullptr);
  EXPECT_EQ(track->root()->context(), nullptr);
}

TEST_F(MeCtScheduler2Test, PrintStateListsTheTracks) {
  testing::internal::CaptureStdout();
  scheduler->print_state(0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "MeCtScheduler2 \"test_motionSchedule\": No Tracks\n");
  scheduler->schedule(writer("root", SkChannel::XPos, 1.0f), 0.0, 1.0, 0.0f, 0.0f);
  // Fetching the captured output also ends the capture, so it is started again for the second
  // print.
  testing::internal::CaptureStdout();
  scheduler->print_state(0);
  const std::string out = testing::internal::GetCapturedStdout();
  // rfind with position 0 tests only the beginning; the description of the track after it is left
  // open.
  EXPECT_EQ(out.rfind("MeCtScheduler2 \"test_motionSchedule\":\n\tTrack #1: ", 0), 0u) << out;
}

}  // namespace

namespace {

TEST(MeCtScheduler2TreeTest, TreeRootFindsATrackAnimationByHandle) {
  MeCtTestTree tree;
  auto* scheduler = tree.add(new MeCtScheduler2);
  auto* anim = me_ct_writer(me_ct_channels({{"root", SkChannel::XPos}}), {1.0f}, "gesture");
  anim->set_handle("gesture_handle");
  scheduler->schedule(anim, 0.0, 1.0, 0.0f, 0.0f);
  // The search has to pass through the scheduler and both wrappers to reach the animation. The
  // name is not a handle, so searching for it finds nothing.
  EXPECT_EQ(tree.root->findControllerByHandle("gesture_handle"), anim);
  EXPECT_EQ(tree.root->findControllerByHandle("gesture"), nullptr);
}

}  // namespace

// The lookups by animation and by root over many tracks, one animation on two of them: the later
// track answers for it, forgetting the earlier leaves that answer, forgetting the later leaves
// none; each track is held by the scheduler's own references and the caller's copy only.
TEST_F(MeCtScheduler2Test, LookupsFollowEveryTrackAddedAndRemoved) {
  std::vector<MeController*> animations;
  std::vector<TrackPtr> tracks;
  for (int i = 0; i < 9; i++) {
    animations.push_back(writer("joint" + std::to_string(i), SkChannel::XPos, float(i)));
    tracks.push_back(scheduler->schedule(animations.back(), 0.0, 1.0, 0.0f, 0.0f));
  }
  MeController* shared = animations[4];
  // Scheduling the same animation again takes it over: the lookup by animation now leads to this
  // track and no longer to tracks[4].
  const TrackPtr later = scheduler->schedule(shared, 0.0, 1.0, 0.0f, 0.0f);
  EXPECT_EQ(scheduler->track_for_anim_ctrl(shared), later);
  for (int i = 0; i < 9; i++) {
    if (i != 4) {
      EXPECT_EQ(scheduler->track_for_anim_ctrl(animations[size_t(i)]), tracks[size_t(i)]);
    }
    // Besides the scheduler's own references there is the copy in the vector. The fifth track has
    // one less, because the lookup by animation no longer refers to it.
    EXPECT_EQ(tracks[size_t(i)].use_count(), MeCtScheduler2::kOwnTrackReferences + (i == 4 ? 0 : 1))
        << i;
  }
  EXPECT_EQ(later.use_count(), MeCtScheduler2::kOwnTrackReferences + 1);

  // The earlier track of the shared animation leaves through its root.
  EXPECT_TRUE(scheduler->remove_child(tracks[4]->root()));
  EXPECT_FALSE(scheduler->remove_child(tracks[4]->root()));
  EXPECT_EQ(scheduler->track_for_anim_ctrl(shared), later);
  EXPECT_TRUE(scheduler->remove_track(later));
  EXPECT_FALSE(scheduler->track_for_anim_ctrl(shared));

  // The others in an order unlike the one they came in, each leaving the rest as they were.
  const std::vector<int> order = {7, 0, 8, 2, 5, 1, 6, 3};
  for (size_t k = 0; k < order.size(); k++) {
    const int gone = order[k];
    EXPECT_TRUE(scheduler->remove_child(tracks[size_t(gone)]->root())) << gone;
    EXPECT_FALSE(scheduler->track_for_anim_ctrl(animations[size_t(gone)])) << gone;
    // One reference is left, the vector's own copy: the scheduler must have let go of the track in
    // its list and in both lookups.
    EXPECT_EQ(tracks[size_t(gone)].use_count(), 1) << gone;
    // Removing one track must not disturb the entries of those still waiting in the order, so each
    // of them is looked up again after every removal.
    for (size_t j = k + 1; j < order.size(); j++) {
      const size_t left = size_t(order[j]);
      EXPECT_EQ(scheduler->track_for_anim_ctrl(animations[left]), tracks[left]) << left;
    }
    EXPECT_EQ(scheduler->count_children(), int(order.size() - k - 1));
  }
}
