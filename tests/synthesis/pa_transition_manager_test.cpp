/*
 * Exercises the fade between two blend states: how the source's weight falls, when a deferred fade
 * starts, how ease intervals turn into times and a playback rate, and how two pose buffers are
 * mixed. The tests drive PATransitionManager by hand. They set the previous and current local time
 * on the source's clock, call update() so that it can notice a start lying between the two, and
 * use advance() to run the fade down. getTime() and blendBuffers() are static and are tested
 * without a manager.
 */
#include "synthesis/pa_transition_manager.h"

#include <gtest/gtest.h>

#include "synthesis/av_animation_transition.h"
#include "synthesis/pa_blend_data.h"
#include "synthesis/pa_test_rig.h"
#include "synthesis/pa_time_manager.h"

namespace {

class PATransitionManagerTest : public ::testing::Test {
 protected:
  // A 0-D state of one motion of that length with the keys given.
  AvAnimationBlend0D* state(const std::string& name, double length,
                            const std::vector<double>& keys) {
    PAMotionSpec spec;
    spec.duration = length;
    rig.addMotion(name, spec);
    // The motion is registered under the plain name and the state under name + "State". The
    // transition definitions in the tests say "walk" and "run", which are the motion names.
    AvAnimationBlend0D* s = rig.state0D(name + "State", name);
    for (double key : keys) s->addCorrespondencePoints({name}, {key});
    return s;
  }

  // The result is not bound to the tree's channels; the tests only use its clock, its keys and its
  // active flag and do not evaluate it.
  std::unique_ptr<PABlendData> play(PABlend* s) {
    return std::make_unique<PABlendData>(s, std::vector<double>{1.0}, PABlendData::Overwrite,
                                         PABlendData::Loop, PABlendData::Queued, 0.0, 0.0, true);
  }

  PATestRig rig;
};

TEST_F(PATransitionManagerTest, AFadeMovesTheSourceWeightFromOneToZero) {
  PATransitionManager fade(0.3);
  EXPECT_TRUE(fade.active());
  // Rows hold absolute times while advance() takes increments, hence the running time in at. Half
  // of 0.3 s gives a weight of 0.5, and 0.5 s, past the end, stays at 0 instead of going negative.
  const std::vector<std::pair<double, double>> rows = {
      {0.0, 1.0}, {0.15, 0.5}, {0.3, 0.0}, {0.5, 0.0}};
  double at = 0.0;
  for (const auto& row : rows) {
    fade.advance(row.first - at);
    at = row.first;
    EXPECT_NEAR(fade.sourceWeight(), row.second, 1e-9) << row.first;
  }
  EXPECT_EQ(fade.sourceRate(), 1.0);
}

TEST_F(PATransitionManagerTest, ADeferredFadeStartsWhenTheSourceCrossesItsStart) {
  auto source = play(state("walk", 1.0, {0.0, 1.0}));
  auto destination = play(state("run", 1.0, {0.0, 1.0}));
  PATransitionManager fade(0.7, 0.3);
  PATimeManager& clock = source->timeManager();
  clock.setPrevLocalTime(0.6);
  // The step from 0.6 to 0.68 stops short of the start at 0.7, so the fade must stay inactive; the
  // next step, 0.68 to 0.71, crosses it.
  clock.setLocalTime(0.68);
  fade.update(source.get(), destination.get());
  EXPECT_FALSE(fade.active());
  clock.setPrevLocalTime(0.68);
  clock.setLocalTime(0.71);
  fade.update(source.get(), destination.get());
  EXPECT_TRUE(fade.active());
  EXPECT_TRUE(destination->active());
  // 0.27 equals the 0.3 asked for less the whole 0.03 step in which the start was crossed, while
  // the weight still begins at 1.
  EXPECT_NEAR(fade.duration(), 0.27, 1e-9);
  EXPECT_NEAR(fade.sourceWeight(), 1.0, 1e-9);
  fade.advance(0.27);
  EXPECT_NEAR(fade.sourceWeight(), 0.0, 1e-9);
}

TEST_F(PATransitionManagerTest, DefinedIntervalsSetTheSourcesRate) {
  auto source = play(state("walk", 1.0, {0.0, 1.0}));
  auto destination = play(state("run", 1.0, {0.0, 1.0}));
  struct Row {
    float inEnd;
    double rate;
  };
  // The rate is the ease-out length over the ease-in length: 0.2 / 0.2 = 1 and 0.2 / 0.4 = 0.5.
  // The fade lasts as long as the ease-in, so a longer ease-in slows the source to make its
  // interval fill that time.
  for (const Row& row : {Row{0.3f, 1.0}, Row{0.5f, 0.5}}) {
    AvAnimationTransition definition;
    definition.addEaseOutInterval("walk", 0.4f, 0.6f);
    definition.setEaseInInterval("run", 0.1f, row.inEnd);
    PATransitionManager eased(source.get(), &definition, destination.get());
    EXPECT_FALSE(eased.active());
    EXPECT_NEAR(eased.easeInStart(), 0.1, 1e-6);
    EXPECT_NEAR(eased.duration(), row.inEnd - 0.1, 1e-6);

    PATimeManager& clock = source->timeManager();
    // 0.38 and 0.42 lie on either side of the ease-out start at 0.4.
    clock.setPrevLocalTime(0.38);
    clock.setLocalTime(0.42);
    eased.update(source.get(), destination.get());
    ASSERT_TRUE(eased.active());
    EXPECT_NEAR(eased.easeOutStart(), 0.4, 1e-6);
    EXPECT_NEAR(eased.sourceRate(), row.rate, 1e-6) << row.inEnd;
  }
}

TEST_F(PATransitionManagerTest, AnIntervalBeforeTheMotionsFirstKeyMovesOneLengthOn) {
  // Keys 0.5 and 2.5 of a 2 s motion: the cycle runs past the motion's end.
  auto source = play(state("walk", 2.0, {0.5, 2.5}));
  auto destination = play(state("run", 1.0, {0.0, 1.0}));
  AvAnimationTransition definition;
  // The interval starts before the first key at 0.5, so both ends move on by 2 s, to 2.2 and 2.4,
  // which lies within the cycle from 0.5 to 2.5.
  definition.addEaseOutInterval("walk", 0.2f, 0.4f);
  definition.setEaseInInterval("run", 0.0f, 0.5f);
  PATransitionManager eased(source.get(), &definition, destination.get());
  ASSERT_EQ(eased.easeOutStarts().size(), 1u);
  EXPECT_NEAR(eased.easeOutStarts()[0], 2.2, 1e-6);
  EXPECT_NEAR(eased.easeOutEnds()[0], 2.4, 1e-6);
  EXPECT_NEAR(definition.getEaseOutStart()[0], 0.2, 1e-6) << "the blend manager's stays";
}

TEST_F(PATransitionManagerTest, MotionTimesMapThroughTheLastSegmentHoldingThem) {
  // The repeated 1.0 makes the mapping jump. Time 1.0 lies in the segments ending and starting
  // there, and the last one wins, giving 5 and not 1; 1.5 is halfway from 5 to 6. Times outside 0
  // to 2 give -1 and log an error.
  const std::vector<double> motionKeys = {0.0, 1.0, 1.0, 2.0};
  const std::vector<std::vector<double>> stateKeys = {{0.0, 1.0, 5.0, 6.0}};
  const std::vector<std::pair<double, double>> rows = {
      {0.5, 0.5}, {1.0, 5.0}, {1.5, 5.5}, {2.0, 6.0}, {3.0, -1.0}, {-0.5, -1.0}};
  for (const auto& row : rows)
    EXPECT_NEAR(PATransitionManager::getTime(motionKeys, stateKeys, {1.0}, row.first), row.second,
                1e-9)
        << row.first;
  EXPECT_TRUE(logged(rig.log, "PATransitionManager::getTime ERR!"));
  // Weighted over the state's motions.
  EXPECT_NEAR(PATransitionManager::getTime({0.0, 1.0}, {{0.0, 1.0}, {0.0, 3.0}}, {0.5, 0.5}, 0.5),
              1.0, 1e-9);
}

TEST_F(PATransitionManagerTest, ACrossFadeLeavesTheWorldOffsetAndEulerChannels) {
  rig.frame(0.0);
  MeControllerContext* context = rig.tree.root;
  GmBuffer<float>& out = rig.tree.root->getFrameData().buffer();
  GmBuffer<float> source(out.size()), destination(out.size());
  source.setall(0.0f);
  destination.setall(1.0f);
  const GmQuat a(GmVec(1, 0, 0), 0.2f), b(GmVec(1, 0, 0), 1.0f);
  // Goes from the channel's index to its place in the buffer through buffer_index(), since a
  // quaternion channel takes four floats, stored w first, and the two numberings differ.
  auto setQuat = [&](GmBuffer<float>& buffer, const std::string& joint, const GmQuat& q) {
    const int channel = context->channels().search(joint, SkChannel::Quat);
    float* p = &buffer[context->buffer_index(channel)];
    p[0] = q.w;
    p[1] = q.x;
    p[2] = q.y;
    p[3] = q.z;
  };
  setQuat(source, "spine1", a);
  setQuat(destination, "spine1", b);
  // 9 marks what is left alone: no mix of the source's 0 and the destination's 1 can produce it.
  out.setall(9.0f);
  // 0.75 is the source's weight, so the destination contributes 0.25: XPos becomes 0.25, and the
  // spine goes from 0.2 rad a quarter of the way to 1.0, which is 0.4.
  PATransitionManager::blendBuffers(source, destination, context, out, 0.75);
  EXPECT_NEAR(*rig.tree.value("base", SkChannel::XPos), 0.25, 1e-6);
  GmQuat from = a;
  EXPECT_TRUE(sameQuat(rig.tree.rotation("spine1"), slerp(from, b, 0.25f)));
  EXPECT_EQ(*rig.tree.value("world_offset", SkChannel::XPos), 9.0f);
  EXPECT_EQ(rig.tree.value("world_offset", SkChannel::Quat)[0], 9.0f);
  EXPECT_EQ(*rig.tree.value("jaw", SkChannel::YRot), 9.0f);

  // Nothing at all without a context.
  out.setall(9.0f);
  PATransitionManager::blendBuffers(source, destination, nullptr, out, 0.75);
  EXPECT_EQ(*rig.tree.value("base", SkChannel::XPos), 9.0f);
}

}  // namespace
