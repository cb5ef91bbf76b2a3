/*
 * Checks the clock behind a playing blend state: how it blends the key times of several motions,
 * maps its own time back onto each motion, wraps or runs out, and fires the state's events. A test
 * builds a state with the fixture's helpers, wraps it in a PABlendData and steps that object's
 * PATimeManager by hand. Time accumulates from step to step, so the order and size of the steps
 * decide what is expected. Fired events are read back from the services of the shared rig, which
 * collect them in firing order.
 */
#include "synthesis/pa_blend_data.h"

#include <gtest/gtest.h>

#include <functional>

#include "skeleton/av_motion_event.h"
#include "synthesis/pa_test_rig.h"
#include "synthesis/pa_time_manager.h"

namespace {

class PABlendDataTest : public ::testing::Test {
 protected:
  // A 1-D state of motions of the given lengths, whose keys are [0, length] each.
  AvAnimationBlend1D* state(const std::vector<double>& lengths) {
    // The blend count so far goes into the motion and state names, so that a test calling this in
    // a loop does not reuse a name. A motion's parameter is its index: lengths {1.0, 2.0} sit at 0
    // and 1.
    std::vector<std::pair<std::string, float>> motions;
    for (size_t i = 0; i < lengths.size(); i++) {
      PAMotionSpec spec;
      spec.duration = lengths[i];
      const std::string name = "m" + std::to_string(rig.blends.getNumBlends()) + "_" +
                               std::to_string(i);
      rig.addMotion(name, spec);
      motions.emplace_back(name, float(i));
    }
    AvAnimationBlend1D* s = rig.state1D("s" + std::to_string(rig.blends.getNumBlends()), motions);
    s->validateState();
    return s;
  }

  // The weights are passed in directly, one per motion, so these tests do not depend on how a
  // state derives weights from parameters. The caller owns the result, while the state stays a
  // plain pointer obtained from the rig.
  std::unique_ptr<PABlendData> play(PABlend* s, const std::vector<double>& weights,
                                    PABlendData::WrapMode wrap = PABlendData::Loop,
                                    double offset = 0.0, double trim = 0.0) {
    return std::make_unique<PABlendData>(s, weights, PABlendData::Overwrite, wrap,
                                         PABlendData::Queued, offset, trim, true);
  }

  // Destroyed after the locals of a test body, so a PABlendData held there is gone before the rig
  // is.
  PATestRig rig;
};

// The blended key is the weighted sum of the motions' keys: 0.5 * 1.0 + 0.5 * 2.0 = 1.5. Halfway
// through it, at 0.75, each motion is halfway through its own length, at 0.5 and 1.0.
TEST_F(PABlendDataTest, BlendedKeysAndParallelTimes) {
  auto data = play(state({1.0, 2.0}), {0.5, 0.5});
  PATimeManager& clock = data->timeManager();
  EXPECT_EQ(clock.keys(), (std::vector<double>{0.0, 1.5}));

  struct Row {
    double t;
    std::vector<double> expected;
  };
  const std::vector<Row> rows = {
      {0.75, {0.5, 1.0}},
      {0.0, {0.0, 0.0}},
      // On the last key every motion is on its last key; before the first, all at 0.
      {1.5, {1.0, 2.0}},
      {3.0, {1.0, 2.0}},
      {-0.1, {0.0, 0.0}},
  };
  std::vector<double> out;
  for (const Row& row : rows) {
    clock.getParallelTimes(row.t, out);
    ASSERT_EQ(out.size(), 2u) << row.t;
    EXPECT_NEAR(out[0], row.expected[0], 1e-9) << row.t;
    EXPECT_NEAR(out[1], row.expected[1], 1e-9) << row.t;
  }
  // Section 0 lies between the two keys. On the last key the result is the number of keys, 2, and
  // before the first it is -1, so a caller can't use the result as a key index unchecked.
  EXPECT_EQ(clock.getSection(0.75), 0);
  EXPECT_EQ(clock.getSection(1.5), 2);
  EXPECT_EQ(clock.getSection(-0.1), -1);
}

// The offset cuts the start and the trim cuts the end: a cycle of 1.0 with 0.2 and 0.1 runs from
// 0.2 to 0.9. The clock also starts at 0.2, not at zero.
TEST_F(PABlendDataTest, TimeOffsetAndTrimMoveTheCycle) {
  auto data = play(state({1.0, 1.0}), {0.5, 0.5}, PABlendData::Loop, 0.2, 0.1);
  const PATimeManager& clock = data->timeManager();
  ASSERT_EQ(clock.keys().size(), 2u);
  EXPECT_NEAR(clock.keys()[0], 0.2, 1e-6);
  EXPECT_NEAR(clock.keys()[1], 0.9, 1e-6);
  EXPECT_NEAR(clock.localTimes()[0], 0.2, 1e-6);
  EXPECT_NEAR(clock.getLocalTime(), 0.2, 1e-6);
}

TEST_F(PABlendDataTest, ALoopWrapsAndFiresItsEventsAgain) {
  AvAnimationBlend1D* s = state({1.0, 2.0});
  s->addEvent(s->getMotion(0), 0.1, "step", "left", false);
  s->addEvent(s->getMotion(1), 1.2, "step", "right", false);
  auto data = play(s, {0.5, 0.5});
  PATimeManager& clock = data->timeManager();
  // The cycle is 1.5 long, so 1.4 stays within the first pass and step returns true, with both
  // events behind the clock.
  EXPECT_TRUE(clock.step(1.4));
  EXPECT_EQ(rig.scope.services().handledParameters(), (std::vector<std::string>{"left", "right"}));

  // 1.4 + 0.3 = 1.7 runs over the cycle of 1.5. The step returns false and the remaining 0.2 is
  // carried into the next pass.
  EXPECT_FALSE(clock.step(0.3));
  EXPECT_NEAR(clock.getLocalTime(), 0.2, 1e-9);
  // The reload starts the pass over: the left step at 0.1 is behind 0.2 again.
  EXPECT_EQ(rig.scope.services().handledParameters(),
            (std::vector<std::string>{"left", "right", "left"}));
  // The right step, at 1.2, is still waiting in the new pass.
  EXPECT_EQ(clock.pendingEvents(), 1u);
}

TEST_F(PABlendDataTest, AnEarlierListedEventWithALaterTimeHoldsBackTheRest) {
  AvAnimationBlend1D* s = state({1.0});
  s->addEvent(s->getMotion(0), 0.6, "e", "late", false);
  s->addEvent(s->getMotion(0), 0.2, "e", "early", false);
  auto data = play(s, {1.0});
  data->timeManager().step(0.4);
  EXPECT_TRUE(rig.scope.services().handled.empty());
  data->timeManager().step(0.3);
  EXPECT_EQ(rig.scope.services().handledParameters(),
            (std::vector<std::string>{"late", "early"}));
}

TEST_F(PABlendDataTest, AOncePlayedStatePastItsEndStopsWriting) {
  rig.frame(0.0);
  auto data = play(state({1.0}), {1.0}, PABlendData::Once);
  // Past the end of a state played once, step returns false as it does on a wrap, but the time is
  // kept at 1.2 instead of being brought back into the cycle.
  EXPECT_FALSE(data->timeManager().step(1.2));
  EXPECT_NEAR(data->timeManager().getLocalTime(), 1.2, 1e-9);

  GmBuffer<float> buffer(8);
  // A value evaluate would hardly produce by itself, so a channel it wrote to would show.
  buffer.setall(7.0f);
  data->evaluate(0.1, buffer);
  EXPECT_FALSE(data->active());
  for (int i = 0; i < buffer.size(); i++) EXPECT_EQ(buffer[i], 7.0f);
}

TEST_F(PABlendDataTest, MotionTimesRunModuloEachMotionsLength) {
  // One motion of 1 s whose keys span 3 s: the clock passes it three times per cycle.
  PAMotionSpec spec;
  rig.addMotion("short", spec);
  AvAnimationBlend0D* s = rig.state0D("triple", "short");
  s->addCorrespondencePoints({"short"}, {0.0});
  s->addCorrespondencePoints({"short"}, {3.0});
  ASSERT_EQ(s->getKeys()[0], (std::vector<double>{0.0, 3.0}));
  auto data = play(s, {1.0});
  PATimeManager& clock = data->timeManager();
  // Two steps, because timeDiffs covers the last one only: the motion time goes from 2.0 mod 1 = 0
  // to 2.5 mod 1 = 0.5, a difference of 0.5.
  clock.step(2.0);
  clock.step(0.5);
  EXPECT_NEAR(clock.getLocalTime(), 2.5, 1e-9);
  EXPECT_NEAR(clock.motionTimes()[0], 0.5, 1e-9);
  EXPECT_NEAR(clock.timeDiffs()[0], 0.5, 1e-9);
}

// A length of zero cannot serve as a modulus; the motion time has to be a plain 0 rather than NaN,
// even after the clock has moved.
TEST_F(PABlendDataTest, AOneFrameMotionHasMotionTimeZero) {
  PAMotionSpec spec;
  spec.duration = 0.0;
  rig.addMotion("pose", spec);
  AvAnimationBlend0D* s = rig.state0D("pose", "pose");
  s->validateState();
  auto data = play(s, {1.0});
  data->timeManager().step(0.4);
  ASSERT_EQ(data->timeManager().motionTimes().size(), 1u);
  EXPECT_EQ(data->timeManager().motionTimes()[0], 0.0);
}

}  // namespace

namespace {

// Edits of a playing state's events and motions, and the removal of its motions from the
// assets, while its clock still queues them: each row edits the state after the first event
// fired, then steps over the rest of the pass.
TEST_F(PABlendDataTest, EditsOfAPlayingStateNeverReachWhatTheyDeleted) {
  struct Row {
    const char* name;
    std::function<void(AvAnimationBlend1D&, AvAssetManager&)> edit;
    std::vector<std::string> fired;
  };
  const std::vector<Row> rows = {
      {"removeAllEvents", [](AvAnimationBlend1D& s, AvAssetManager&) { s.removeAllEvents(); },
       {"first"}},
      {"removeEvent of the waiting one",
       [](AvAnimationBlend1D& s, AvAssetManager&) { s.removeEvent(1); }, {"first", "third"}},
      {"removeMotion of the state",
       [](AvAnimationBlend1D& s, AvAssetManager&) { s.removeMotion(s.getMotion(1)); },
       {"first", "third"}},
      {"motions removed from the assets",
       [](AvAnimationBlend1D& s, AvAssetManager& assets) {
         for (int i = 0; i < s.getNumMotions(); i++)
           assets.removeMotion(assets.getMotion(s.getMotion(i)));
       },
       {"first", "second", "third"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one rig, so what the previous row fired is dropped first.
    rig.scope.services().handled.clear();
    AvAnimationBlend1D* s = state({1.0, 1.0});
    s->addEvent(s->getMotion(0), 0.1, "e", "first", false);
    s->addEvent(s->getMotion(1), 0.5, "e", "second", false);
    s->addEvent(s->getMotion(0), 0.7, "e", "third", false);
    // Played once, so that no wrap can reload the events and fire the first one again.
    auto data = play(s, {0.5, 0.5}, PABlendData::Once);
    data->timeManager().step(0.2);
    ASSERT_EQ(rig.scope.services().handledParameters(), (std::vector<std::string>{"first"}));
    row.edit(*s, rig.assets());
    // The clock goes from 0.2 to 0.5 and then 0.8, past the times of both later events. An event
    // still queued but deleted by the edit would be touched here.
    data->timeManager().step(0.3);
    data->timeManager().step(0.3);
    GmBuffer<float> buffer(8);
    data->evaluate(0.0, buffer);
    EXPECT_EQ(rig.scope.services().handledParameters(), row.fired);
  }
}

}  // namespace
