/*
 * These tests cover the breath cycles, which turn a phase into a lung volume, and MeCtBreathing,
 * which turns that volume into a time in a motion and writes the motion's channels. The controller
 * advances the phase by its breathing rate, samples the top layer of a stack of cycles and scales
 * the volume by the motion's stroke time. Changes of rate, cycle or motion either act at once or
 * wait for the next inhalation, so many tests step through time up to a breath boundary. A
 * sentinel in the chest channel shows whether a frame wrote anything.
 */
#include "controllers/me_ct_breathing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_breathing_cycle.h"
#include "controllers/me_ct_breathing_test_support.h"
#include "controllers/me_frame_data.h"
#include "controllers/me_test_support.h"
#include "gm/av_attribute.h"
#include "gm/av_object.h"
#include "gm/av_test_log_capture.h"
#include "skeleton/av_asset_manager.h"

namespace {

// Lies outside the values the test motions can give, so a chest still holding it was not written.
const float kUnwritten = -99.0f;

// A tree root over the breathing test skeleton with one breathing controller, and the test
// motions it plays.
class BreathingTest : public ::testing::Test {
 protected:
  // The clock is declared before the root and so exists when the tree is created. The reference
  // taken in the body is given back by the destructor.
  BreathingTest() : root(MeControllerTreeRoot::create()) {
    root->ref();
    root->addSkeleton("body", makeBreathingTestSkeleton());
    breathing = new MeCtBreathing;
    root->addController(breathing, MeControllerTreeRoot::kAppend);
    lungs = makeLungsMotion();
  }
  // Releases the tree before the members are destroyed, so the lungs motion, which the controller
  // knows by a plain pointer, outlives the fixture's tree reference.
  ~BreathingTest() override { root->unref(); }

  // Returns the address of the channel's first float, or null when the channel has no place in the
  // buffer. The chest helper dereferences it unchecked and needs a skeleton with that channel.
  float* value(const std::string& joint, SkChannel::Type type) {
    const int channel = root->channels().search(joint, type);
    const int b = root->getFrameData().buffer_index(channel);
    return b < 0 ? nullptr : root->getFrameData().buffer().data() + b;
  }
  float chest() { return *value("chest", SkChannel::XPos); }
  // Evaluates at t with the chest set to the sentinel first, and returns what it holds after.
  float chestAt(double t) {
    // The first pass sets up the layout and takes in any change due at t; the second, at the same
    // time, shows what the controller writes in its settled state. It suits motions that replace
    // the value, since an additive one would add to the sentinel.
    root->evaluate(t);
    *value("chest", SkChannel::XPos) = kUnwritten;
    root->evaluate(t);
    return chest();
  }
  // Evaluates every step from the first time to the last.
  void run(double from, double to, double step = 0.25) {
    // The small margin keeps rounding in the repeated additions from dropping the last step.
    for (double t = from; t <= to + 1e-9; t += step) root->evaluate(t);
  }
  // Additive mode is on by default; turning it off makes the chest hold the motion's own value, 0
  // to 10 over a stroke of one second, so chest / 10 is the volume.
  void playLungs() {
    breathing->set_additive(false);
    breathing->set_motion(lungs.get());
  }

  MeTestClockScope clock;
  MeControllerTreeRoot* root;
  MeCtBreathing* breathing;
  std::unique_ptr<AvMotion> lungs;
};

// Checks each shape at chosen phases, including the exact peak, which already counts as exhaling.
TEST(BreathCycleTest, ShapesGiveTheirVolumeAndInhalationByPhase) {
  LinearBreathCycle linear(0.2f, 1.0f);
  SineBreathCycle sine(0.0f, 2.0f);
  KeyframeBreathCycle keyframe;
  // Out of order, with the largest volume twice: the first in time is the end of inhalation.
  keyframe.add_key(0.5f, 2.0f);
  keyframe.add_key(0.0f, 0.0f);
  keyframe.add_key(1.0f, 1.0f);
  keyframe.add_key(1.0f, 1.5f);
  keyframe.add_key(0.0f, 3.0f);
  // Sorts out keys given as volume and time in any order. By time the volumes are 0, 1, 1, 0.5 and
  // 0 at 0, 1, 1.5, 2 and 3, so the duration is 3 and the peak time is 1, not 1.5.
  keyframe.update();
  SplineBreathCycle spline;
  spline.spline().make_knot(0.0, 0.0, 0.0, 0.0, 0.0);
  spline.spline().make_knot(1.0, 2.0, 0.0, 0.0, 0.0);
  spline.spline().make_knot(3.0, 0.0, 0.0, 0.0, 0.0);
  spline.update();

  EXPECT_EQ(linear.type(), "LinearBreathCycle");
  EXPECT_EQ(sine.type(), "SineBreathCycle");
  EXPECT_EQ(keyframe.type(), "KeyframeBreathCycle");
  EXPECT_EQ(spline.type(), "SplineBreathCycle");
  EXPECT_FLOAT_EQ(linear.duration(), 2.0f);
  EXPECT_FLOAT_EQ(sine.duration(), float(M_PI));
  EXPECT_FLOAT_EQ(keyframe.duration(), 3.0f);
  EXPECT_FLOAT_EQ(keyframe.time_of_maximum(), 1.0f);
  EXPECT_FLOAT_EQ(spline.duration(), 3.0f);
  EXPECT_FLOAT_EQ(spline.time_of_maximum(), 1.0f);

  struct Row {
    BreathCycle* cycle;
    double phase;
    float volume;
    bool inhaling;
  };
  // The order of the keyframe rows matters, because the cycle remembers where its last search
  // ended. At phase 1.75 the value lies halfway between 1 at 1.5 and 0.5 at 2, which is 0.75.
  const std::vector<Row> rows = {
      {&linear, 0.0, 0.2f, true},
      {&linear, 0.5, 0.6f, true},
      {&linear, 1.0, 1.0f, false},
      {&linear, 1.5, 0.6f, false},
      {&sine, M_PI / 6, 1.0f, true},
      {&sine, M_PI / 2, 2.0f, false},
      {&keyframe, 0.5, 0.5f, true},
      {&keyframe, 1.0, 1.0f, false},
      {&keyframe, 1.75, 0.75f, false},
      {&keyframe, 2.5, 0.25f, false},
      // Backwards: the remembered key lies past the phase, so the search starts over.
      {&keyframe, 0.25, 0.25f, true},
      {&spline, 0.5, 1.0f, true},
      {&spline, 2.0, 1.0f, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.cycle->type() + " at " + std::to_string(row.phase));
    // The volume has to be asked for first: inhaling() takes no phase and answers for the one last
    // sampled.
    EXPECT_NEAR(row.cycle->value(0.0, row.phase), row.volume, 1e-5);
    EXPECT_EQ(row.cycle->inhaling(), row.inhaling);
  }
}

// Phase 0.5 comes before the first key at 1, so that key's volume of 0.4 is held, and it counts as
// inhaling because the peak is still ahead. A cycle with no keys must answer zeros instead of
// reading a key that is not there.
TEST(BreathCycleTest, KeyframeCyclesBeforeTheirFirstKeyOrWithoutKeysStayPut) {
  KeyframeBreathCycle late;
  late.add_key(0.4f, 1.0f);
  late.add_key(0.8f, 2.0f);
  late.update();
  EXPECT_FLOAT_EQ(late.value(0.0, 0.5), 0.4f);
  EXPECT_TRUE(late.inhaling());

  KeyframeBreathCycle empty;
  empty.update();
  EXPECT_EQ(empty.duration(), 0.0f);
  EXPECT_EQ(empty.value(0.0, 0.0), 0.0f);
  EXPECT_FALSE(empty.inhaling());
}

// The first argument of set_max and set_min is the target and the second the seconds to reach it.
// Sampling at phase 1 returns the maximum and at phase 0 the minimum, so the returned volume shows
// the moving bound directly.
TEST(BreathCycleTest, BoundsMoveLinearlyOverElapsedTime) {
  LinearBreathCycle cycle(0.0f, 1.0f);
  cycle.set_max(0.5f, 1.0f);
  // Anchored at the first sample: elapsed 2 is the start, 3 the end.
  struct Row {
    double elapsed;
    float max;
  };
  for (const Row& row : std::vector<Row>{{2.0, 1.0f}, {2.5, 0.75f}, {3.0, 0.5f}, {9.0, 0.5f}}) {
    SCOPED_TRACE(row.elapsed);
    EXPECT_FLOAT_EQ(cycle.value(row.elapsed, 1.0), row.max);
    EXPECT_FLOAT_EQ(cycle.max(), row.max);
  }
  // A new transition of the same bound replaces the old; the min moves on its own.
  cycle.set_min(0.2f, 2.0f);
  // This transition is replaced before it is ever sampled, so 0.9 must leave no trace.
  cycle.set_max(0.9f, 1.0f);
  cycle.set_max(0.7f, 2.0f);
  // This sample anchors both transitions at 10. One second later each is half done: the minimum
  // goes from 0 to 0.1, the maximum from 0.5 to 0.6. By 12.5 both have arrived and stay at their
  // targets.
  cycle.value(10.0, 0.0);
  EXPECT_NEAR(cycle.value(11.0, 0.0), 0.1f, 1e-6);
  EXPECT_NEAR(cycle.max(), 0.6f, 1e-6);
  EXPECT_NEAR(cycle.value(12.5, 1.0), 0.7f, 1e-6);
  EXPECT_NEAR(cycle.min(), 0.2f, 1e-6);
}

// At the first sample no time has passed, so dividing by a duration of 0 would be 0 / 0. Zero and
// negative durations must instead put the bound on its target straight away.
TEST(BreathCycleTest, AZeroLengthTransitionArrivesAtOnce) {
  for (float duration : {0.0f, -1.0f}) {
    SineBreathCycle cycle(0.0f, 1.0f);
    cycle.set_min(0.3f, duration);
    const float volume = cycle.value(4.0, 0.0);
    EXPECT_FALSE(std::isnan(volume));
    EXPECT_FLOAT_EQ(volume, 0.3f);
    EXPECT_FLOAT_EQ(cycle.min(), 0.3f);
  }
}

TEST(BreathCycleTest, ATransitionGoesOnTowardsItsTargetWhenTheCycleRestarts) {
  LinearBreathCycle cycle(0.0f, 1.0f);
  cycle.set_max(0.5f, 1.0f);
  // Anchors the transition at 3. At 3.5 half of it is done and the maximum is 0.75, while the
  // volume stays 0 because phase 0 gives the minimum.
  cycle.value(3.0, 0.0);
  EXPECT_FLOAT_EQ(cycle.value(3.5, 0.0), 0.0f);
  EXPECT_FLOAT_EQ(cycle.max(), 0.75f);
  // The cycle's clock starts over at 0: the bound stays where it stood and covers the half
  // second that was left, never rising above its start.
  cycle.value(0.0, 0.0);
  EXPECT_FLOAT_EQ(cycle.max(), 0.75f);
  // From 0.75 the bound has 0.25 left to fall in half a second; halfway through that it stands at
  // 0.625, and at 0.6 it is past the end and holds 0.5.
  cycle.value(0.25, 0.0);
  EXPECT_FLOAT_EQ(cycle.max(), 0.625f);
  cycle.value(0.6, 0.0);
  EXPECT_FLOAT_EQ(cycle.max(), 0.5f);
}

TEST_F(BreathingTest, FifteenBreathsPerMinuteTakeFourSecondsAlongTheLinearCycle) {
  playLungs();
  EXPECT_EQ(breathing->controller_type(), "Breathing");
  EXPECT_EQ(breathing->getType(), "Breathing");
  EXPECT_EQ(breathing->controller_duration(), -1.0);
  EXPECT_EQ(breathing->get_bpm(), 15.0f);
  ASSERT_EQ(breathing->get_breath_cycle_count(), 1);
  EXPECT_EQ(breathing->get_current_breath_layer()->cycle, breathing->get_default_breath_cycle());
  // A count of -1 means the layer repeats without end.
  EXPECT_EQ(breathing->get_current_breath_layer()->cyclesRemaining, -1);
  struct Row {
    double time;
    float chest;
  };
  for (const Row& row : std::vector<Row>{{0.0, 0.0f},
                                         {1.0, 5.0f},
                                         {2.0, 10.0f},
                                         {3.0, 5.0f},
                                         {4.0, 0.0f},
                                         {5.0, 5.0f},
                                         {7.5, 2.5f}}) {
    SCOPED_TRACE(row.time);
    EXPECT_NEAR(chestAt(row.time), row.chest, 1e-4);
    EXPECT_NEAR(breathing->get_motion_time(), row.chest / 10.0f, 1e-5);
  }
}

// One evaluation follows the planted 3, giving 3 + 5 = 8. The chestAt helper is avoided because
// its second pass would add the motion again.
TEST_F(BreathingTest, AnAdditiveMotionAddsToWhatTheBufferHolds) {
  breathing->set_motion(lungs.get());
  EXPECT_TRUE(breathing->get_additive());
  root->evaluate(0.0);
  *value("chest", SkChannel::XPos) = 3.0f;
  root->evaluate(1.0);
  EXPECT_NEAR(chest(), 8.0f, 1e-4);
}

TEST_F(BreathingTest, ASmoothRateWaitsForTheNextInhalationAndRestartsTheCycleThere) {
  playLungs();
  run(0.0, 2.5);
  breathing->set_bpm(30.0f, true);
  EXPECT_EQ(breathing->get_pending_bpm(), 30.0f);
  run(2.75, 3.75);
  EXPECT_EQ(breathing->get_bpm(), 15.0f);
  EXPECT_NEAR(chest(), 1.25f, 1e-4);
  root->evaluate(4.0);
  EXPECT_EQ(breathing->get_bpm(), 30.0f);
  EXPECT_EQ(breathing->get_pending_bpm(), -1.0f);
  // One breath now lasts two seconds, counted from 4.
  EXPECT_NEAR(chestAt(4.25), 2.5f, 1e-4);
  EXPECT_NEAR(chestAt(5.0), 10.0f, 1e-4);
  EXPECT_NEAR(chestAt(6.5), 5.0f, 1e-4);
}

// The immediate call must also discard the pending rate of 20, or it would take over at the next
// breath. At the old rate the chest would read 7.5 at 1.5 seconds instead of 5.
TEST_F(BreathingTest, AnImmediateRateKeepsTheCycleStartSoThePhaseJumps) {
  playLungs();
  run(0.0, 1.0);
  breathing->set_bpm(20.0f, true);
  breathing->set_bpm(30.0f, false);
  EXPECT_EQ(breathing->get_bpm(), 30.0f);
  EXPECT_EQ(breathing->get_pending_bpm(), -1.0f);
  // Phase 30/60 * 2 * 1.5 = 1.5 of the cycle begun at 0.
  EXPECT_NEAR(chestAt(1.5), 5.0f, 1e-4);
}

// The pushed cycle waits for the boundary at 4, drives the breaths from 4 and from 8, and then
// gives way to the default layer at 12. Its maximum of 0.5 halves the peak to 5.
TEST_F(BreathingTest, ACyclePushedForTwoRepetitionsDrivesTwoBreaths) {
  playLungs();
  run(0.0, 1.0);
  auto* shallow = new LinearBreathCycle(0.0f, 0.5f);
  breathing->push_breath_cycle(shallow, 2, true);
  // A layer that is waiting is not yet counted as part of the stack.
  EXPECT_EQ(breathing->get_breath_cycle_count(), 1);
  struct Row {
    double from, to;
    int layers;
    int remaining;
    float peak;
  };
  // Each range stops one step short of the next boundary, because the stack changes in the very
  // frame at 4, 8 or 12. The remaining count includes the breath in progress, so it reads 2 during
  // the first.
  for (const Row& row : std::vector<Row>{{1.25, 3.75, 1, -1, 10.0f},
                                         {4.0, 7.75, 2, 2, 5.0f},
                                         {8.0, 11.75, 2, 1, 5.0f},
                                         {12.0, 15.75, 1, -1, 10.0f}}) {
    SCOPED_TRACE(row.from);
    float peak = 0.0f;
    for (double t = row.from; t <= row.to + 1e-9; t += 0.25) {
      root->evaluate(t);
      peak = std::max(peak, chest());
      // Stops the test here on a wrong count, since an empty stack would make the next line
      // dereference null.
      ASSERT_EQ(breathing->get_breath_cycle_count(), row.layers) << t;
      EXPECT_EQ(breathing->get_current_breath_layer()->cyclesRemaining, row.remaining) << t;
    }
    EXPECT_NEAR(peak, row.peak, 1e-4);
  }
}

// A pop waits for the end of the breath, so the chest still moves at 3. At 4 the last layer goes,
// the current layer becomes null and frames leave the buffer untouched.
TEST_F(BreathingTest, PoppingTheDefaultLayerLeavesNothingWrittenUntilAPush) {
  playLungs();
  run(0.0, 1.0);
  breathing->pop_breath_cycle();
  EXPECT_TRUE(breathing->is_pop_pending());
  EXPECT_NEAR(chestAt(3.0), 5.0f, 1e-4);
  EXPECT_EQ(chestAt(4.0), kUnwritten);
  EXPECT_EQ(breathing->get_breath_cycle_count(), 0);
  EXPECT_EQ(breathing->get_current_breath_layer(), nullptr);
  EXPECT_FALSE(breathing->is_pop_pending());
  EXPECT_EQ(chestAt(4.5), kUnwritten);
  // The default cycle outlives the pop and comes back; the pop restarted the cycle at 4.
  breathing->push_breath_cycle(breathing->get_default_breath_cycle(), -1, false);
  EXPECT_NEAR(chestAt(5.0), 5.0f, 1e-4);
}

// The time stays at 1.5 throughout, so a change in the chest can come only from the stack or from
// the cycle in its top layer. A result kept from an earlier frame would show up as the previous
// step's value.
TEST_F(BreathingTest, EachFrameSamplesTheTopLayerAsTheStackAndItsCycleNowStand) {
  playLungs();
  auto* half = new LinearBreathCycle(0.0f, 0.5f);
  auto* quarter = new LinearBreathCycle(0.0f, 0.25f);
  // Takes the cycle that is swapped out of its layer. The controller no longer holds it after the
  // swap, so the test has to delete it.
  std::unique_ptr<BreathCycle> swapped_out;
  struct Step {
    const char* change;
    std::function<void()> apply;
    // At 1.5 s of the first breath: phase 0.75, three quarters of the way up.
    float chest;
  };
  const std::vector<Step> steps = {
      {"default cycle", [] {}, 7.5f},
      {"pushed at once", [&] { breathing->push_breath_cycle(half, -1, false); }, 3.75f},
      {"cycle swapped in the layer handed out",
       [&] {
         // The old pointer must be taken before the layer is given the new cycle, or nothing would
         // refer to it any more.
         swapped_out.reset(breathing->get_current_breath_layer()->cycle);
         breathing->get_current_breath_layer()->cycle = quarter;
       },
       1.875f},
      // The quarter cycle is deleted here; the next frame must not go near it.
      {"cleared, the default pushed again",
       [&] {
         // Clearing empties the stack but leaves the default cycle alive, so it can be pushed
         // again. The volume of 0.75 then gives 7.5 as in the first step.
         breathing->clear_breath_cycles();
         breathing->push_breath_cycle(breathing->get_default_breath_cycle(), -1, false);
       },
       7.5f},
      {"popped at once by a clear", [&] { breathing->clear_breath_cycles(); }, kUnwritten},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.change);
    step.apply();
    // Sampled twice so that both the frames right after the change and the later ones must agree.
    EXPECT_NEAR(chestAt(1.5), step.chest, 1e-4);
    EXPECT_NEAR(chestAt(1.5), step.chest, 1e-4);
  }
}

// Clearing takes the default layer along with the pushed one and does not wait for a breath
// boundary, unlike a pop.
TEST_F(BreathingTest, ClearingEmptiesTheStackAtOnce) {
  playLungs();
  breathing->push_breath_cycle(new SineBreathCycle, -1, false);
  ASSERT_EQ(breathing->get_breath_cycle_count(), 2);
  breathing->clear_breath_cycles();
  EXPECT_EQ(breathing->get_breath_cycle_count(), 0);
  EXPECT_EQ(chestAt(1.0), kUnwritten);
}

TEST_F(BreathingTest, ACyclePushedTwiceOrReplacedWhileWaitingIsDeletedOnce) {
  playLungs();
  auto* sine = new SineBreathCycle;
  // The same cycle ends up in two layers and in the waiting one. Deleting per layer would free it
  // more than once, so ownership has to be judged by the pointer. No frame is evaluated, which
  // keeps the waiting layer waiting.
  breathing->push_breath_cycle(sine, -1, false);
  breathing->push_breath_cycle(sine, -1, false);
  breathing->push_breath_cycle(sine, 1, true);
  // The waiting layer is replaced; its cycle stays, held by the stack.
  breathing->push_breath_cycle(new KeyframeBreathCycle, 1, true);
  breathing->clear_breath_cycles();
  EXPECT_EQ(breathing->get_breath_cycle_count(), 0);
  // What remains (the waiting keyframe layer) goes with the controller; the sanitizer build
  // checks every cycle is deleted exactly once.
}

TEST_F(BreathingTest, AMotionWithoutAStrokeTimeWritesNothing) {
  SkChannelArray channels;
  channels.add("chest", SkChannel::XPos);
  // The last argument is the stroke time, here -1. Volume is scaled by it to get the motion time,
  // so without a valid one there is no time to sample at; the negative motion time below reflects
  // that.
  auto motion = makeBreathingTestMotion(channels, {{0.0f, {1.0f}}, {1.0f, {2.0f}}}, -1.0);
  breathing->set_additive(false);
  breathing->set_motion(motion.get());
  EXPECT_EQ(breathing->get_ready_ratio(), 1.0f);
  EXPECT_EQ(chestAt(1.0), kUnwritten);
  EXPECT_LT(breathing->get_motion_time(), 0.0f);
}

// The key offset has to be applied when sampling. If each controller moved the motion's keys to 0
// instead, the second would shift them again and both would play wrong times.
TEST_F(BreathingTest, TheSharedMotionIsNotShiftedAndPlaysFromItsFirstKey) {
  // Two characters' controllers share a motion whose first key lies at 2 s.
  auto late = makeLungsMotion(2.0f);
  breathing->set_additive(false);
  breathing->set_motion(late.get());
  MeControllerTreeRoot* other = MeControllerTreeRoot::create();
  other->ref();
  other->addSkeleton("other", makeBreathingTestSkeleton());
  auto* second = new MeCtBreathing;
  second->set_additive(false);
  second->set_motion(late.get());
  other->addController(second, MeControllerTreeRoot::kAppend);

  for (double t : {0.0, 1.0, 2.0}) {
    SCOPED_TRACE(t);
    // The chest goes 0, 5, 10 over the first half breath, just as with a motion that starts at 0,
    // in both trees.
    other->evaluate(t);
    const float expected = t == 1.0 ? 5.0f : (t == 2.0 ? 10.0f : 0.0f);
    EXPECT_NEAR(chestAt(t), expected, 1e-4);
    const int channel = other->channels().search("chest", SkChannel::XPos);
    EXPECT_NEAR(other->getFrameData().buffer()[other->getFrameData().buffer_index(channel)],
                expected, 1e-4);
  }
  // The keys still lie at 2 and 3, so neither controller altered the motion they share.
  EXPECT_EQ(late->keytime(0), 2.0f);
  EXPECT_EQ(late->keytime(1), 3.0f);
  other->unref();
}

TEST_F(BreathingTest, AMotionTakenAtABreathWithAnotherLayoutIsWrittenFromTheNextFrame) {
  playLungs();
  // The new motion drives the root's rotation before the chest: its channels lie elsewhere in
  // the buffer than the old motion's map says.
  SkChannelArray channels;
  channels.add("root", SkChannel::Quat);
  channels.add("chest", SkChannel::XPos);
  // Each key holds the root's four quaternion floats followed by the chest, which therefore sits
  // at float 4 of the frame, where the old motion had it at 0.
  auto wider = makeBreathingTestMotion(
      channels, {{0.0f, {1.0f, 0.0f, 0.0f, 0.0f, 20.0f}}, {1.0f, {1.0f, 0.0f, 0.0f, 0.0f, 40.0f}}},
      1.0);
  run(0.0, 3.0);
  breathing->set_pending_motion(wider.get());
  *value("chest", SkChannel::XPos) = kUnwritten;
  // A single evaluation is used on purpose: chestAt would run a second one at the same time and
  // hide that the frame which takes the new motion writes nothing. Writing through the old map
  // would put quaternion values into the wrong channels.
  root->evaluate(4.0);
  EXPECT_EQ(chest(), kUnwritten);
  EXPECT_EQ(breathing->get_motion(), wider.get());
  EXPECT_EQ(breathing->get_pending_motion(), nullptr);
  // One second into the new breath the volume is 0.5, halfway from 20 to 40.
  EXPECT_NEAR(chestAt(5.0), 30.0f, 1e-4);
  EXPECT_EQ(breathing->controller_channels().size(), 2);
}

// Turning blend channels on swaps the controller's channels for two named ones, both of type XPos,
// and supplies a generated motion, so no set_motion call is needed.
TEST_F(BreathingTest, BlendChannelsWriteBreathXAndBreathYFromTheBuiltInCurve) {
  breathing->set_use_blend_channels(true);
  ASSERT_TRUE(breathing->get_use_blend_channels());
  SkChannelArray& channels = breathing->controller_channels();
  ASSERT_EQ(channels.size(), 2);
  EXPECT_EQ(channels.name(0), "breathX");
  EXPECT_EQ(channels.name(1), "breathY");
  EXPECT_EQ(channels.type(1), SkChannel::XPos);
  SkMotion* generated = breathing->get_motion();
  ASSERT_NE(generated, nullptr);
  // Frames 0 to 50 at a thirtieth of a second end at about 1.667 seconds, twice the stroke time of
  // five sixths.
  EXPECT_EQ(generated->frames(), 51);
  EXPECT_FLOAT_EQ(generated->keytime(50), 50 * 0.033333335f);
  EXPECT_EQ(breathing->get_ready_ratio(), 0.0f);
  EXPECT_EQ(breathing->get_default_breath_cycle()->min(), 0.0f);
  EXPECT_EQ(breathing->get_default_breath_cycle()->max(), 1.0f);

  root->evaluate(0.0);
  *value("chest", SkChannel::XPos) = kUnwritten;
  // The motion is additive; the frame loop starts every frame from reset channels.
  *value("breathX", SkChannel::XPos) = 0.0f;
  *value("breathY", SkChannel::XPos) = 0.0f;
  root->evaluate(1.0);
  // Half a breath in: the motion time is half the stroke time of five sixths, frame 12.5.
  EXPECT_NEAR(*value("breathY", SkChannel::XPos), 0.41666668f, 1e-5);
  // Frame 12.5 is the average of the neighbouring frames' values, -34.1823 and -27.1129 with the
  // signs as written in the sum. The chest keeps its sentinel because the motion has no channel
  // for it.
  EXPECT_NEAR(*value("breathX", SkChannel::XPos), (-34.1823f + 27.1129f) / 2.0f, 1e-3);
  EXPECT_EQ(chest(), kUnwritten);

  // Off: no motion at all, so nothing is written; on again: the built-in curve once more.
  breathing->set_use_blend_channels(false);
  EXPECT_EQ(breathing->get_motion(), nullptr);
  EXPECT_EQ(breathing->controller_channels().size(), 0);
  breathing->set_use_blend_channels(true);
  // The same pointer comes back, so switching off and on does not build a second curve.
  EXPECT_EQ(breathing->get_motion(), generated);
}

// Every controller breathes one built-in curve: the first to let it go leaves it to the others.
TEST_F(BreathingTest, TheBuiltInCurveOutlivesTheFirstControllerThatBreathesIt) {
  // Held by a reference of its own and never added to the tree, so the unref below lets it go
  // while the fixture's controller still breathes the curve.
  auto* first = new MeCtBreathing;
  first->ref();
  first->set_use_blend_channels(true);
  breathing->set_use_blend_channels(true);
  EXPECT_EQ(breathing->get_motion(), first->get_motion());
  first->unref();

  ASSERT_NE(breathing->get_motion(), nullptr);
  EXPECT_EQ(breathing->get_motion()->frames(), 51);
  root->evaluate(0.0);
  *value("breathX", SkChannel::XPos) = 0.0f;
  *value("breathY", SkChannel::XPos) = 0.0f;
  root->evaluate(1.0);
  // Reads a value from the curve as well as its frame count, since a pointer to a destroyed motion
  // could still look non-null.
  EXPECT_NEAR(*value("breathY", SkChannel::XPos), 0.41666668f, 1e-5);
}

// Attribute changes on the character reach the controller as an observer, and motion names are
// looked up in the asset manager set on the clock.
TEST_F(BreathingTest, AttributesOfTheCharacterDriveTheControllerAndEnableStillWorks) {
  AvAssetManager assets;
  clock.clock().setAssetManager(&assets);
  // The unique_ptr gives up the motion because it is handed to the asset manager; keeping both
  // would leave two owners.
  AvMotion* registered = makeLungsMotion(0.0f, "lungs").release();
  assets.addMotion(registered);
  AvTestLogCapture log;

  // The character carries copies of the controller's default attributes and the controller
  // observes them.
  AvObject character;
  for (const DefaultAttributeTable::Entry& entry : breathing->getDefaultAttributes()) {
    AvAttribute* copy = entry.attribute->copy();
    character.addAttribute(copy);
    copy->registerObserver(breathing);
  }
  ASSERT_TRUE(character.hasAttribute("breathing.motion"));
  EXPECT_DOUBLE_EQ(character.getDoubleAttribute("breathing.bpm"), 15.0);
  EXPECT_FALSE(character.getBoolAttribute("breathing.useBlendChannels"));

  // An unknown name logs a message and leaves the controller without a motion. The first known
  // name is then taken at once, because there is no current motion whose breath would have to
  // finish.
  character.setStringAttribute("breathing.motion", "missing");
  EXPECT_EQ(breathing->get_motion(), nullptr);
  EXPECT_EQ(log.lines.back(), "No motion named missing found.\n");
  character.setStringAttribute("breathing.motion", "lungs");
  EXPECT_EQ(breathing->get_motion(), registered);
  // With a motion set, the next one waits for the next breath.
  character.setStringAttribute("breathing.motion", "lungs");
  EXPECT_EQ(breathing->get_pending_motion(), registered);

  // The rate attribute takes the smooth path: 15 stays in force and 12 waits as the pending rate.
  character.setDoubleAttribute("breathing.bpm", 12.0);
  EXPECT_EQ(breathing->get_bpm(), 15.0f);
  EXPECT_EQ(breathing->get_pending_bpm(), 12.0f);
  character.setBoolAttribute("breathing.useBlendChannels", true);
  EXPECT_TRUE(breathing->get_use_blend_channels());

  // The controller's own attributes still reach the base.
  breathing->setBoolAttribute("enable", false);
  EXPECT_FALSE(breathing->enabled());
  breathing->setStringAttribute("handle", "lungs");
  EXPECT_EQ(breathing->handle(), "lungs");
  breathing->setBoolAttribute("enable", true);
  EXPECT_TRUE(breathing->enabled());

  // The asset manager is local to this test and goes before the fixture's clock does, so the clock
  // must drop its pointer here.
  clock.clock().setAssetManager(nullptr);
}

// Being disabled wins over a playable motion: the sentinel survives at a time when the chest would
// otherwise be 5.
TEST_F(BreathingTest, ADisabledControllerWritesNothing) {
  playLungs();
  breathing->setBoolAttribute("enable", false);
  EXPECT_EQ(chestAt(1.0), kUnwritten);
}

// Covers both forms of each part: the controller's name is left out when unset, and a missing
// motion or top cycle prints as NULL.
TEST_F(BreathingTest, PrintStateNamesMotionRateAndTopCycle) {
  AvTestLogCapture log;
  breathing->print_state(0);
  ASSERT_FALSE(log.lines.empty());
  EXPECT_EQ(log.lines.back(),
            "MeCtBreathing, motion=NULL, bpm=15, topBreathCycle name=\"LinearBreathCycle\" "
            "cyclesRemaining=-1\n");
  breathing->setName("bob_breathingController");
  lungs->setName("lungs");
  lungs->filename("breath/lungs.skm");
  breathing->set_motion(lungs.get());
  // The immediate form makes the new rate current before printing. The rate is printed as a whole
  // number with the fraction cut off, so 12.7 appears as 12, not 13.
  breathing->set_bpm(12.7f, false);
  breathing->clear_breath_cycles();
  breathing->print_state(0);
  EXPECT_EQ(
      log.lines.back(),
      "MeCtBreathing \"bob_breathingController\", motion=\"lungs\" file=\"breath/lungs.skm\", "
      "bpm=12, topBreathCycle=NULL\n");
}

}  // namespace
