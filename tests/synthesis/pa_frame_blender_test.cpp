/*
 * Plays synthetic motions through a PABlendData and checks two results: the pose its frame blender
 * writes into the rig tree's buffer, and the per-frame step its world offset tracker derives. A
 * test describes motions as PAMotionSpec values, turns them into a 1-D state with state(),
 * attaches that state to the tree with bound(), then calls evaluate() with a time step and reads
 * the buffer or the tracker's delta. Expected rotations come from the same formulas that sampled
 * the motions. A step needs two evaluations, because the first one leaves the delta at identity.
 */
#include "synthesis/pa_frame_blender.h"

#include <gtest/gtest.h>

#include "synthesis/pa_blend_data.h"
#include "synthesis/pa_test_rig.h"
#include "synthesis/pa_time_manager.h"
#include "synthesis/pa_world_offset_tracker.h"

namespace {

class PAFrameBlenderTest : public ::testing::Test {
 protected:
  void SetUp() override { rig.frame(0.0); }

  // Motion i is registered as name_i and placed at parameter i, so {a, b, c} of "mix" become
  // mix_0, mix_1 and mix_2 at 0, 1 and 2. The weights handed to bound() follow the same order.
  AvAnimationBlend1D* state(const std::string& name, const std::vector<PAMotionSpec>& specs) {
    std::vector<std::pair<std::string, float>> motions;
    for (size_t i = 0; i < specs.size(); i++) {
      const std::string motion = name + "_" + std::to_string(i);
      rig.addMotion(motion, specs[i]);
      motions.emplace_back(motion, float(i));
    }
    AvAnimationBlend1D* s = rig.state1D(name, motions);
    s->validateState();
    return s;
  }

  // A blend data bound to the rig's tree like the controller binds its states.
  std::unique_ptr<PABlendData> bound(PABlend* s, const std::vector<double>& weights,
                                     const std::vector<std::string>& joints = {},
                                     PABlendData::BlendMode mode = PABlendData::Overwrite) {
    auto data = std::make_unique<PABlendData>(s, weights, mode, PABlendData::Loop,
                                              PABlendData::Queued, 0.0, 0.0, true);
    data->setBaseJointName("base");
    data->frameBlender().setJointNames(joints);
    // The blender and the tracker each keep their own channel bindings, so both have to be bound;
    // the casts give the braced list one element type.
    for (PAMotionChannels* part :
         {static_cast<PAMotionChannels*>(&data->frameBlender()),
          static_cast<PAMotionChannels*>(&data->worldOffsetTracker())}) {
      part->bindChannels(rig.tree.root);
      part->findBaseJointChannels(rig.tree.root, "base");
    }
    return data;
  }

  GmBuffer<float>& buffer() { return rig.tree.root->getFrameData().buffer(); }
  GmQuat rotation(const std::string& joint) { return rig.tree.rotation(joint); }
  float value(const std::string& joint, SkChannel::Type type) {
    return *rig.tree.value(joint, type);
  }

  PATestRig rig;
};

TEST_F(PAFrameBlenderTest, WeightsAverageTheActiveMotionsChannelByChannel) {
  PAMotionSpec a, b, c;
  a.height = 1.0;
  a.bend = 0.2;
  b.height = 5.0;
  b.bend = -2.0;
  c.height = 2.0;
  c.bend = 1.0;
  // The motion with weight 0 has extreme values so that a leak would show: the height must be 0.25
  // * 1 + 0.75 * 2 = 1.75 although b stands at 5.
  auto data = bound(state("mix", {a, b, c}), {0.25, 0.0, 0.75});
  data->evaluate(0.5, buffer());
  EXPECT_NEAR(value("base", SkChannel::YPos), 0.25 * 1.0 + 0.75 * 2.0, 1e-5);
  GmQuat from = spineRotation(a, 0.5);
  // At 0.5 s a is bent by 0.1 rad and c by 0.5 rad, so a share of 0.75 for c gives 0.4 rad about
  // x.
  const GmQuat expected = slerp(from, spineRotation(c, 0.5), 0.75f);
  EXPECT_TRUE(sameQuat(rotation("spine1"), expected));
}

TEST_F(PAFrameBlenderTest, ASingleMotionLosesItsHeadingAndGroundPosition) {
  PAMotionSpec walk;
  walk.speed = 2.0;
  walk.heading0 = 0.7;
  walk.sideways = 0.5;
  walk.height = 1.3;
  walk.pitch = 0.2;
  AvAnimationBlend1D* s = state("walk", {walk});
  auto data = bound(s, {1.0});
  data->evaluate(0.4, buffer());
  // By 0.4 s the sampled base is at about x 0.72 and z 0.61, so an exact zero means the position
  // was removed, not that it was small.
  EXPECT_EQ(value("base", SkChannel::XPos), 0.0f);
  EXPECT_EQ(value("base", SkChannel::ZPos), 0.0f);
  EXPECT_NEAR(value("base", SkChannel::YPos), 1.3, 1e-6);
  EXPECT_TRUE(sameQuat(rotation("base"), headingPitch(0.0, 0.2)));
  EXPECT_TRUE(sameQuat(rotation("spine1"), spineRotation(walk, 0.4)));

  // With the height in the world offset the pose keeps none of it.
  s->setIncrementWorldOffsetY(true);
  // The flag was set after the blend data was built, so this also shows that it is read at
  // evaluation and not stored at construction.
  data->evaluate(0.1, buffer());
  EXPECT_EQ(value("base", SkChannel::YPos), 0.0f);
}

TEST_F(PAFrameBlenderTest, APartialJointWritesOnlyItsSubtreesRotations) {
  PAMotionSpec bend;
  bend.bend = 0.8;
  bend.height = 3.0;
  AvAnimationBlend1D* s = state("bend", {bend});
  // A known turn about y and zeroed positions make an untouched channel distinguishable from a
  // written one; the motion's height of 3 would show up in the base's YPos.
  const GmQuat incoming(GmVec(0, 1, 0), 0.4f);
  for (PABlendData::BlendMode mode : {PABlendData::Overwrite, PABlendData::Additive}) {
    rig.tree.fill(0.0f);
    for (const char* joint : {"base", "spine1", "neck", "l_hip"}) {
      float* q = rig.tree.value(joint, SkChannel::Quat);
      q[0] = incoming.w;
      q[1] = incoming.x;
      q[2] = incoming.y;
      q[3] = incoming.z;
    }
    auto data = bound(s, {1.0}, {"spine1", "neck", "head"}, mode);
    data->evaluate(0.5, buffer());
    const GmQuat played = spineRotation(bend, 0.5);
    // Additive mode multiplies the played rotation on the right of the incoming one. The two turn
    // about different axes, x and y, so the reverse order would give another result.
    EXPECT_TRUE(sameQuat(rotation("spine1"),
                         mode == PABlendData::Additive ? incoming * played : played))
        << mode;
    // Outside the subtree, and every position, stays as it was.
    EXPECT_TRUE(sameQuat(rotation("l_hip"), incoming)) << mode;
    EXPECT_TRUE(sameQuat(rotation("base"), incoming)) << mode;
    EXPECT_EQ(value("base", SkChannel::YPos), 0.0f) << mode;
    // neck is in the subtree but no motion of the state turns it: it keeps its rotation, in
    // additive mode too.
    EXPECT_TRUE(sameQuat(rotation("neck"), incoming)) << mode;
  }
}

TEST_F(PAFrameBlenderTest, ForwardMotionGivesOneThirtiethPerFrameAndTheWrapKeepsTheStep) {
  PAMotionSpec walk;
  walk.speed = 1.0;
  walk.heading0 = 0.5;
  auto data = bound(state("walk", {walk}), {1.0});
  const PAWorldOffsetTracker& tracker = data->worldOffsetTracker();
  const double dt = 1.0 / 30.0;
  data->evaluate(dt, buffer());
  EXPECT_TRUE(tracker.delta().isid()) << "the first frame moves nothing";
  // 45 steps of 1/30 s cover 1.5 s of a 1 s motion, so the loop wraps once. A plain difference of
  // sampled positions would jump back by almost 1 there instead of advancing by 1/30.
  for (int f = 2; f <= 45; f++) {
    data->evaluate(dt, buffer());
    const GmMat& d = tracker.delta();
    // In the base's own projected frame the step is straight ahead.
    EXPECT_NEAR(d[12], 0.0, 1e-4) << f;
    EXPECT_NEAR(d[13], 0.0, 1e-6) << f;
    EXPECT_NEAR(d[14], dt, 1e-4) << f;
    EXPECT_NEAR(GmQuat(d).angle(), 0.0, 1e-3) << f;
  }
}

TEST_F(PAFrameBlenderTest, ATurningMotionTurnsAboutTheVerticalOnly) {
  PAMotionSpec turn;
  turn.turn = 0.9;
  turn.pitch = 0.3;
  auto data = bound(state("turn", {turn}), {1.0});
  const double dt = 1.0 / 30.0;
  data->evaluate(dt, buffer());
  data->evaluate(dt, buffer());
  // The constant pitch of 0.3 must not reach the delta, which is 0.9 / 30 = 0.03 rad about y
  // alone.
  const GmQuat q(data->worldOffsetTracker().delta());
  EXPECT_TRUE(sameQuat(q, GmQuat(GmVec(0, 1, 0), float(0.9 * dt)), 1e-4f));
}

TEST_F(PAFrameBlenderTest, SeveralMotionsBlendTheirSteps) {
  PAMotionSpec slow, fast;
  slow.speed = 1.0;
  fast.speed = 3.0;
  auto data = bound(state("pace", {slow, fast}), {0.5, 0.5});
  const double dt = 1.0 / 30.0;
  data->evaluate(dt, buffer());
  data->evaluate(dt, buffer());
  // Each motion steps by its speed times dt, so equal weights give (1 + 3) / 2 = 2 times dt.
  EXPECT_NEAR(data->worldOffsetTracker().delta()[14], 2.0 * dt, 1e-4);
}

TEST_F(PAFrameBlenderTest, AOneFrameMotionNeverMoves) {
  PAMotionSpec pose;
  // With no duration the test motion is sampled as a single frame at time 0, so the speed of 5 has
  // no second position to show in.
  pose.duration = 0.0;
  pose.speed = 5.0;
  auto data = bound(state("pose", {pose}), {1.0});
  for (int f = 0; f < 5; f++) data->evaluate(0.1, buffer());
  EXPECT_TRUE(data->worldOffsetTracker().delta().isid());
}

TEST_F(PAFrameBlenderTest, UnmatchedMotionTimesKeepThePreviousDelta) {
  PAMotionSpec walk;
  walk.speed = 1.0;
  auto data = bound(state("walk", {walk}), {1.0});
  data->evaluate(0.1, buffer());
  data->evaluate(0.1, buffer());
  // Taken after the second evaluation, so it is a real step of about 0.1 and not the identity of
  // the first frame.
  const GmMat before = data->worldOffsetTracker().delta();
  GmBuffer<float> copy = buffer();
  // Both lists are empty while the state has one motion, so update() has nothing to pair up; the
  // zero tolerance below demands an unchanged delta.
  data->worldOffsetTracker().update({}, copy, {});
  EXPECT_TRUE(data->worldOffsetTracker().delta().isnext(before, 0.0f));
}

}  // namespace
