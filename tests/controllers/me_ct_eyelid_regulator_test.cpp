/*
 * Checks how MeCtEyeLidRegulator turns eye pitch, tightness and a timed blink into eyelid weights.
 * The first tests work without a tree: they feed a LidSet directly, or pass settings through an
 * attribute object that the regulator observes. The tree tests put the regulator after a writer of
 * eye rotations, so an evaluation reads the pitch from the buffer, steps the tightness and the
 * blink, and writes the smoothed weights back. Smoothing depends on the previous evaluation's time
 * and weights, so the order and times of the evaluate calls are part of what each test sets up.
 * Many expectations are recomputed with the regulator's own smooth(), blink curve and LidSet, and
 * some of these are compared exactly.
 */
#include "controllers/me_ct_eyelid_regulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "controllers/me_ct_eye_rig.h"
#include "gm/av_attribute.h"
#include "gm/av_object.h"
#include "gm/bool_attribute.h"
#include "gm/double_attribute.h"
#include "gm/gm_rand15.h"
#include "gm/gm_vec_expect.h"

namespace {

using LidSet = MeCtEyeLidRegulator::LidSet;

// Angles are in degrees, while tightness is a fraction. The result is a free-standing set, so a
// case can be worked out without a regulator's state.
LidSet lid(float base, float full, float close, float tightness, float pitch) {
  LidSet set;
  set.set_range(base, full);
  set.set_close_angle(close);
  set.set_tight(tightness);
  set.set_eye_pitch(pitch);
  return set;
}

// A character-like object holding copies of the regulator's settings, observed by it, as the
// character's set-up gives them.
struct Character {
  // Registering the regulator on each copy is what makes a later set() reach it without a new
  // init. The tests declare the regulator before the Character, so it outlives the attributes that
  // point to it.
  explicit Character(MeCtEyeLidRegulator& regulator) {
    for (const DefaultAttributeTable::Entry& entry : regulator.getDefaultAttributes()) {
      AvAttribute* copy = entry.attribute->copy();
      object.addAttribute(copy);
      copy->registerObserver(&regulator);
    }
  }
  // The literal's type picks the overload: 0.0 goes here and false to the other, while a plain 0
  // would be ambiguous. The name must belong to an attribute of the matching type, as the cast's
  // result is used unchecked.
  void set(const std::string& name, double value) {
    dynamic_cast<DoubleAttribute*>(object.getAttribute(name))->setValue(value);
  }
  void set(const std::string& name, bool value) {
    dynamic_cast<BoolAttribute*>(object.getAttribute(name))->setValue(value);
  }
  AvObject object;
};

TEST(MeCtEyeLidRegulatorTest, LidWeightFollowsTheBlinkPitchAndTightness) {
  MeCtEyeLidRegulator regulator;
  regulator.init(nullptr, nullptr);
  gmLinearCurve curve = regulator.blink_curve();
  struct Case {
    float pitch, tightness;
    double time;
    float weight;
  };
  // Base -30, full 30, close 30.
  const std::vector<Case> cases = {
      {0, 0, 0.0, 0.0f},     {0, 0, 0.05, 1.0f},    {0, 0, 0.2, 0.33f},  {0, 0, 0.25, 0.0f},
      {0, 0, 0.1, 0.77667f},    {12, 0, 0.0, 0.2f},    {0, 0.5f, 0.0, 0.25f}, {12, 0, 0.05, 1.0f},
      {-40, 0, 0.0, 0.0f},   {70, 0, 0.0, 1.0f},
  };
  for (const Case& c : cases) {
    LidSet set = lid(-30, 30, 30, c.tightness, c.pitch);
    EXPECT_NEAR(set.value(float(curve.evaluate(c.time))), c.weight, 1e-4f)
        << "pitch " << c.pitch << " tightness " << c.tightness << " t " << c.time;
  }
}

TEST(MeCtEyeLidRegulatorTest, RangesAreOrderedPerLidAndChangesMarkSetsDirty) {
  MeCtEyeLidRegulator regulator;
  regulator.set_upper_range(30, -30);
  // An upper lid's base is the smaller angle, whichever way round the two are given.
  EXPECT_EQ(regulator.upper_left().base_angle(), -30.0f);
  EXPECT_EQ(regulator.upper_right().full_angle(), 30.0f);
  regulator.set_lower_range(-10, 20);
  // A lower lid runs the other way: its base is the larger angle, 20, and its full angle the
  // smaller, -10.
  EXPECT_EQ(regulator.lower_left().base_angle(), 20.0f);
  EXPECT_EQ(regulator.lower_right().full_angle(), -10.0f);

  LidSet& set = regulator.upper_left();
  // Working out a value clears the dirty mark, which gives the checks below a known start.
  set.value(0.0f);
  EXPECT_FALSE(set.dirty());
  // Setting the angle it already has must not mark the set dirty; only a real change does.
  regulator.set_close_angle(set.close_angle());
  EXPECT_FALSE(set.dirty());
  regulator.set_close_angle(25.0f);
  EXPECT_TRUE(set.dirty());
  EXPECT_EQ(regulator.lower_right().close_angle(), 25.0f);

  set.set_eye_pitch(5.0f);
  regulator.upper_right().set_eye_pitch(5.0f);
  regulator.reset_eye_pitch();
  EXPECT_EQ(set.eye_pitch(), 0.0f);
  EXPECT_EQ(regulator.upper_right().eye_pitch(), 0.0f);

  // A zero range measures nothing rather than dividing by zero.
  LidSet flat = lid(10, 10, 30, 0, 0);
  EXPECT_EQ(flat.value(1.0f), 0.0f);
}

TEST(MeCtEyeLidRegulatorTest, InitReadsTheCharactersSettingsAndFallsBackForZeroPeriods) {
  MeCtEyeLidRegulator regulator;
  EXPECT_EQ(regulator.controller_type(), "EyeLidRegulator");
  ASSERT_EQ(regulator.getDefaultAttributes().size(), 8u);
  Character character(regulator);
  character.set("eyelid.rangeUpperMin", 20.0);
  character.set("eyelid.rangeUpperMax", -10.0);
  character.set("eyelid.closeAngle", 40.0);
  character.set("eyelid.tightWeightUpper", 0.25);
  character.set("eyelid.delayUpper", 0.5);
  character.set("eyelid.softeyes", false);
  // A period of 0 is not taken over: init falls back to 4 and 8 seconds, and the first period in
  // use is the minimum.
  character.set("eyelid.blinkPeriodMin", 0.0);
  character.set("eyelid.blinkPeriodMax", 0.0);

  const GmQuat rest(GmVec(1, 0, 0), 0.2f);
  SkSkeleton* skeleton = me_ct_eye_skeleton(rest);
  // The test holds its own reference until its last use of the skeleton and gives it back with
  // unref().
  skeleton->ref();
  // This has to come before init, which builds the channel list: with the flag there are five
  // channels, the last being "blink", and without it four.
  regulator.set_use_blink_viseme(true);
  regulator.init(&character.object, skeleton);
  EXPECT_EQ(regulator.upper_left().base_angle(), -10.0f);
  EXPECT_EQ(regulator.upper_right().full_angle(), 20.0f);
  EXPECT_EQ(regulator.lower_left().base_angle(), 20.0f);
  EXPECT_EQ(regulator.lower_left().close_angle(), 40.0f);
  EXPECT_FLOAT_EQ(regulator.tight_upper(), 0.25f);
  EXPECT_FLOAT_EQ(regulator.delay_upper(), 0.5f);
  // The eight settings include no delay for the lower lids, so this stays at the regulator's own
  // 0.3 while the upper delay changes.
  EXPECT_FLOAT_EQ(regulator.delay_lower(), 0.3f);
  EXPECT_FALSE(regulator.pitch_tracking());
  EXPECT_EQ(regulator.period_min(), 4.0f);
  EXPECT_EQ(regulator.period_max(), 8.0f);
  EXPECT_EQ(regulator.current_period(), 4.0f);
  expect_vec_near(regulator.right_prerotation().axisAngle(), rest.axisAngle());
  expect_vec_near(regulator.left_prerotation().axisAngle(), GmVec(0, 0, 0));
  SkChannelArray& channels = regulator.controller_channels();
  ASSERT_EQ(channels.size(), 5);
  EXPECT_EQ(channels.name(0), "eyeball_left");
  EXPECT_EQ(channels.type(1), SkChannel::Quat);
  EXPECT_EQ(channels.name(3), "au_45_right");
  EXPECT_EQ(channels.name(4), "blink");
  skeleton->unref();

  // Without a character the regulator's own defaults apply.
  MeCtEyeLidRegulator plain;
  plain.init(nullptr, nullptr);
  EXPECT_EQ(plain.upper_left().base_angle(), -30.0f);
  EXPECT_EQ(plain.upper_left().close_angle(), 30.0f);
  EXPECT_TRUE(plain.pitch_tracking());
  EXPECT_EQ(plain.period_max(), 8.0f);
  EXPECT_EQ(plain.controller_channels().size(), 4);
}

TEST(MeCtEyeLidRegulatorTest, ChangedCharacterSettingsReachTheRegulator) {
  MeCtEyeLidRegulator regulator;
  Character character(regulator);
  regulator.init(&character.object, nullptr);
  character.set("eyelid.blinkPeriodMin", 2.5);
  EXPECT_EQ(regulator.period_min(), 2.5f);
  // The period already running takes the new minimum at once, not after the next blink.
  EXPECT_EQ(regulator.current_period(), 2.5f);
  character.set("eyelid.blinkPeriodMax", 3.0);
  EXPECT_EQ(regulator.period_max(), 3.0f);
  character.set("eyelid.rangeUpperMin", -20.0);
  EXPECT_EQ(regulator.upper_left().base_angle(), -20.0f);
  // Changing one end of the range must keep the other end as it was, here the default 30.
  EXPECT_EQ(regulator.upper_left().full_angle(), 30.0f);
  character.set("eyelid.rangeUpperMax", 40.0);
  EXPECT_EQ(regulator.upper_right().base_angle(), -20.0f);
  EXPECT_EQ(regulator.upper_right().full_angle(), 40.0f);
  character.set("eyelid.tightWeightUpper", 0.6);
  EXPECT_FLOAT_EQ(regulator.tight_upper(), 0.6f);
  character.set("eyelid.delayUpper", 0.1);
  EXPECT_FLOAT_EQ(regulator.delay_upper(), 0.1f);
  character.set("eyelid.closeAngle", 35.0);
  EXPECT_EQ(regulator.upper_left().close_angle(), 35.0f);
  // A non-zero pitch is put in by hand, so that its reset when tracking is switched off can be
  // seen.
  regulator.upper_left().set_eye_pitch(7.0f);
  character.set("eyelid.softeyes", false);
  EXPECT_FALSE(regulator.pitch_tracking());
  EXPECT_EQ(regulator.upper_left().eye_pitch(), 0.0f);
}

TEST(MeCtEyeLidRegulatorTest, SmoothingIsFrameRateIndependentAndBounded) {
  // The fraction moved is (1 - base^(30 dt)) 0.99 + 0.01: nearly the same after 0.03 s in nine
  // small steps as in three larger ones.
  EXPECT_NEAR(MeCtEyeLidRegulator::smooth(0.3f, 2, 4, 0.01),
              2 + 2 * ((1 - std::pow(0.3f, 0.3f)) * 0.99f + 0.01f), 1e-5f);
  // The fixed 0.01 is added once per step, so more steps get slightly further: a ends near 0.691
  // and b near 0.672, which is why the tolerance is as wide as 0.03.
  float a = 0, b = 0;
  for (int i = 0; i < 9; i++) a = MeCtEyeLidRegulator::smooth(0.3f, a, 1.0f, 1.0 / 300);
  for (int i = 0; i < 3; i++) b = MeCtEyeLidRegulator::smooth(0.3f, b, 1.0f, 1.0 / 100);
  EXPECT_NEAR(a, b, 0.03f);
  // With no time passed the power is 1 and the first term vanishes, leaving just the fixed
  // hundredth.
  EXPECT_NEAR(MeCtEyeLidRegulator::smooth(0.9f, 0, 1, 0.0), 0.01f, 1e-6f);
  // A step back in time or a base past 1 still moves towards the target.
  EXPECT_NEAR(MeCtEyeLidRegulator::smooth(0.5f, 0, 1, -1.0), 0.01f, 1e-6f);
  // Unbounded, 3^(30 * 0.1) = 27 would make the fraction negative and drive the value away from
  // its target.
  EXPECT_NEAR(MeCtEyeLidRegulator::smooth(3.0f, 0, 1, 0.1), 0.01f, 1e-6f);
}

class MeCtEyeLidRegulatorTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    regulator = tree.add(new MeCtEyeLidRegulator);
    regulator->init(nullptr, tree.skeleton);
  }
  float* au(const char* side) { return tree.value(side, SkChannel::XPos); }

  MeCtEyeTree tree;
  MeCtEyeLidRegulator* regulator = nullptr;
};

TEST_F(MeCtEyeLidRegulatorTreeTest, TheLidsFollowTheEyesPitch) {
  // Without a delay the weight takes its target in one evaluation, so it can be compared with the
  // pitch directly.
  regulator->set_delay_upper(0.0f);
  // 12 degrees down on the left eye, 6 on the right.
  tree.set_eyes(GmQuat(GmVec(1, 0, 0), 12.0f / 57.29578f), GmQuat(GmVec(1, 0, 0), 6.0f / 57.29578f));
  tree.evaluate(1.0);
  EXPECT_NEAR(regulator->upper_left().eye_pitch(), 12.0f, 1e-3f);
  // With the default range of -30 to 30 degrees, 12 / 60 = 0.2 on the left and 6 / 60 = 0.1 on the
  // right.
  EXPECT_NEAR(*au("au_45_left"), 0.2f, 1e-4f);
  EXPECT_NEAR(*au("au_45_right"), 0.1f, 1e-4f);
  regulator->set_pitch_tracking(false);
  tree.evaluate(1.1);
  EXPECT_EQ(regulator->upper_left().eye_pitch(), 0.0f);
}

TEST_F(MeCtEyeLidRegulatorTreeTest, EyesAndWeightsFollowTheirChannelsIntoANewLayout) {
  regulator->set_delay_upper(0.0f);
  const GmQuat down12(GmVec(1, 0, 0), 12.0f / 57.29578f);
  const GmQuat down6(GmVec(1, 0, 0), 6.0f / 57.29578f);
  tree.set_eyes(down12, down6);
  tree.evaluate(1.0);
  ASSERT_NEAR(*au("au_45_left"), 0.2f, 1e-4f);

  // The head's free position, ahead of the eyes and the weights, moves every place after it.
  SkSkeleton* shifted = me_ct_eye_skeleton();
  SkJoint* head = shifted->search_joint("head");
  for (int axis = 0; axis < 3; axis++) head->pos()->limits(axis, false);
  // The skeleton helper has already built the channels once, so they must be built again for the
  // newly freed axes to count.
  shifted->make_active_channels();
  tree.root->removeSkeleton("test");
  tree.root->addSkeleton("test", shifted);
  tree.skeleton = shifted;
  // The two pitches are swapped along with the layout, so values kept from the old one cannot pass
  // for right. The regulator is not initialised again and has to find its channels' new places by
  // itself.
  tree.set_eyes(down6, down12);
  tree.evaluate(1.1);
  // These sentinels go in after one evaluation in the new layout. The next evaluation must leave
  // them alone, which a write to an outdated place ahead of the eyes would not.
  for (SkChannel::Type type : {SkChannel::XPos, SkChannel::YPos, SkChannel::ZPos})
    *tree.value("head", type) = -3.0f;
  tree.evaluate(1.2);
  EXPECT_NEAR(regulator->upper_left().eye_pitch(), 6.0f, 1e-3f);
  EXPECT_NEAR(regulator->upper_right().eye_pitch(), 12.0f, 1e-3f);
  EXPECT_NEAR(*au("au_45_left"), 0.1f, 1e-4f);
  EXPECT_NEAR(*au("au_45_right"), 0.2f, 1e-4f);
  for (SkChannel::Type type : {SkChannel::XPos, SkChannel::YPos, SkChannel::ZPos})
    EXPECT_EQ(*tree.value("head", type), -3.0f);
}

TEST_F(MeCtEyeLidRegulatorTreeTest, AZeroWeightLeavesTheChannelToEarlierControllers) {
  // At rest, not blinking and from a zero start the weight is exactly 0.
  tree.evaluate(0.5);
  float* left = au("au_45_left");
  ASSERT_NE(left, nullptr);
  *left = 0.7f;
  // The 0.7 stands for an earlier controller's value: were a weight of 0 written as well, it would
  // be wiped out.
  tree.evaluate(0.6);
  EXPECT_EQ(regulator->left_weight(), 0.0f);
  EXPECT_EQ(*au("au_45_left"), 0.7f);
}

TEST_F(MeCtEyeLidRegulatorTreeTest, FirstStepIsAHundredthAndTightnessSettlesTruncated) {
  regulator->set_tight_upper(0.453f);
  tree.evaluate(3.0);
  // The first evaluation has no earlier time to measure from, so it counts as 0.01 s although the
  // clock reads 3.0. That moves the tightness about 4% of the way, to roughly 0.018.
  EXPECT_FLOAT_EQ(regulator->smoothed_tightness(),
                  MeCtEyeLidRegulator::smooth(0.9f, 0.0f, 0.453f, 0.01));
  // Ten seconds at 60 frames per second let the smoothed value settle. The lids get the truncated
  // value, 0.45, and not 0.453.
  for (int frame = 1; frame <= 600; frame++) tree.evaluate(3.0 + frame / 60.0);
  EXPECT_NEAR(regulator->smoothed_tightness(), 0.453f, 1e-4f);
  EXPECT_FLOAT_EQ(regulator->stepped_tightness(), 0.45f);
  EXPECT_FLOAT_EQ(regulator->upper_left().tightness(), 0.45f);
  regulator->set_tight_upper(0.45f);
  for (int frame = 601; frame <= 1200; frame++) tree.evaluate(3.0 + frame / 60.0);
  // A target lying right on a step must keep that step and not be truncated to the one below.
  EXPECT_FLOAT_EQ(regulator->stepped_tightness(), 0.45f);
}

TEST_F(MeCtEyeLidRegulatorTreeTest, BlinksComeAtRandomIntervalsWithinTheirRange) {
  // The fixed seed makes the random periods, and so the statistics below, repeatable.
  gm_srand15(31);
  std::vector<double> starts;
  double last_start = regulator->blink_start();
  float peak = 0.0f;
  for (int frame = 1; frame <= 60 * 3000; frame++) {
    const double t = frame / 60.0;
    tree.evaluate(t);
    // A blink shows only as a changed start time, so each change is recorded as a new blink.
    if (regulator->blink_start() != last_start) {
      last_start = regulator->blink_start();
      starts.push_back(last_start);
    }
    peak = std::max(peak, regulator->left_weight());
  }
  // 3000 s at about 6 s per blink gives some 500 blinks, so 300 is a loose lower bound that still
  // leaves enough for the mean.
  ASSERT_GT(starts.size(), 300u);
  double sum = 0;
  double shortest = 1e9, longest = 0;
  for (size_t i = 1; i < starts.size(); i++) {
    const double interval = starts[i] - starts[i - 1];
    sum += interval;
    shortest = std::min(shortest, interval);
    longest = std::max(longest, interval);
  }
  const double mean = sum / double(starts.size() - 1);
  // Uniform over [4, 8] s, each blink found at the first frame past its period.
  EXPECT_GE(shortest, 4.0);
  EXPECT_LE(longest, 8.0 + 1.0 / 60 + 1e-9);
  // A blink is noticed on average half a frame after its period ends, which lengthens the mean of
  // 6 s by 0.5 / 60.
  EXPECT_NEAR(mean, 6.0 + 0.5 / 60, 0.15);
  EXPECT_LT(shortest, 4.2);
  EXPECT_GT(longest, 7.8);
  // The lids close nearly fully at each blink's peak, through the delay smoothing.
  EXPECT_GT(peak, 0.8f);

  regulator->blink_now();
  tree.evaluate(3000.5);
  // The requested blink starts at the time of the next evaluation, whatever remains of the current
  // period.
  EXPECT_EQ(regulator->blink_start(), 3000.5);
}

// Regulators blinking at different moments each close their lids by their own time into the
// blink, however their evaluations interleave; one never initialised has no curve and no blink.
TEST_F(MeCtEyeLidRegulatorTreeTest, EachRegulatorBlinksByItsOwnTimeIntoTheBlink) {
  MeCtEyeTree otherTree;
  MeCtEyeLidRegulator* other = otherTree.add(new MeCtEyeLidRegulator);
  other->init(nullptr, otherTree.skeleton);
  MeCtEyeTree bareTree;
  MeCtEyeLidRegulator* bare = bareTree.add(new MeCtEyeLidRegulator);
  for (MeCtEyeLidRegulator* r : {regulator, other, bare}) r->set_delay_upper(0.0f);
  // The uninitialised regulator gets a real range by hand, so that its weight of 0 comes from
  // having no blink and not from an empty range.
  bare->set_upper_range(-30.0f, 30.0f);
  bare->set_close_angle(30.0f);
  EXPECT_EQ(bare->blink_curve().get_num_keys(), 0);
  gmLinearCurve curve = regulator->blink_curve();
  ASSERT_EQ(curve.get_num_keys(), 4);

  tree.evaluate(1.0);
  otherTree.evaluate(1.0);
  regulator->blink_now();
  // The blink requested just before starts here, at 1.0; the other tree's starts at 1.1. The steps
  // below subtract these times.
  tree.evaluate(1.0);
  other->blink_now();
  bare->blink_now();
  otherTree.evaluate(1.1);
  bareTree.evaluate(1.1);
  // Forward, backward and apart through both blinks.
  const double steps[][2] = {{1.01, 1.11}, {1.2, 1.13}, {1.03, 1.3}, {1.24, 1.15}, {1.05, 1.12}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step[0]);
    tree.evaluate(step[0]);
    otherTree.evaluate(step[1]);
    bareTree.evaluate(step[1]);
    // A copy is evaluated, so the check uses this frame's pitch and tightness without touching the
    // regulator's own set.
    LidSet mine = regulator->upper_left();
    EXPECT_EQ(regulator->left_weight(), mine.value(float(curve.evaluate(step[0] - 1.0))));
    LidSet others = other->upper_left();
    EXPECT_EQ(other->left_weight(), others.value(float(curve.evaluate(step[1] - 1.1))));
    EXPECT_EQ(bare->left_weight(), 0.0f);
  }
}

// Frame after frame, the eyes' pitch, the tightness and the lid weights are exactly what they
// are worked out to from the buffer and the settings of that frame: while the eyes hold still
// and the frames are alike, and when an eye moves, a frame is longer, the delay or the
// tightness changes, or a new init brings other pre-rotations under unchanged eye rotations.
TEST_F(MeCtEyeLidRegulatorTreeTest, PitchesAndSmoothingFollowEveryChangeExactly) {
  struct Step {
    double dt;
    float left, right;  // degrees down
    float delay, tight;
    bool reinit;  // with the eyeballs turned 5 (left) and 8 (right) degrees about x at rest
  };
  const std::vector<Step> steps = {
      {1.0 / 60, 10, 4, 0.3f, 0.2f, false}, {1.0 / 60, 10, 4, 0.3f, 0.2f, false},
      {1.0 / 60, 10, 4, 0.3f, 0.2f, false}, {1.0 / 60, 12, 4, 0.3f, 0.2f, false},
      {1.0 / 60, 12, 7, 0.3f, 0.2f, false}, {1.0 / 30, 12, 7, 0.3f, 0.2f, false},
      {1.0 / 30, 12, 7, 0.5f, 0.2f, false}, {1.0 / 30, 12, 7, 0.5f, 0.6f, false},
      {1.0 / 30, 12, 7, 0.5f, 0.6f, true},  {1.0 / 30, 12, 7, 0.5f, 0.6f, false},
      {1.0 / 30, 7, 7, 0.5f, 0.6f, false},
  };
  const GmQuat turnedLeft(GmVec(1, 0, 0), 5.0f / 57.29578f), turnedRight(GmVec(1, 0, 0), 8.0f / 57.29578f);
  auto down = [](float degrees) { return GmQuat(GmVec(1, 0, 0), degrees / 57.29578f); };
  // The eye's rotation is normalised before the pre-rotation is put in front of it. Since the
  // results are compared exactly, the order of these operations matters.
  auto pitch = [](const GmQuat& prerotation, const GmQuat& eye) {
    GmQuat q = eye;
    q.normalize();
    return (prerotation * q).getEuler().x;
  };
  double t = 0.5;
  // This uses up the first evaluation with its fixed 0.01 s, so that the steps below are smoothed
  // over their real length.
  tree.evaluate(t);
  for (size_t i = 0; i < steps.size(); i++) {
    const Step& step = steps[i];
    SCOPED_TRACE(i);
    if (step.reinit) {
      tree.skeleton->search_joint("eyeball_left")->quat()->prerot(turnedLeft);
      tree.skeleton->search_joint("eyeball_right")->quat()->prerot(turnedRight);
      regulator->init(nullptr, tree.skeleton);
      // One evaluation at the unchanged time follows the new init, so that the weights read below
      // are its starting point and the measured step again lasts step.dt.
      tree.evaluate(t);
    }
    regulator->set_delay_upper(step.delay);
    regulator->set_tight_upper(step.tight);
    tree.set_eyes(down(step.left), down(step.right));
    // Smoothing starts from the previous weights and tightness, so they must be read before the
    // evaluation overwrites them.
    const float left = regulator->left_weight(), right = regulator->right_weight();
    const float tightness = regulator->smoothed_tightness();
    const double before = t;
    t += step.dt;
    // Taken from the two times and not from step.dt, as rounding in the sum can change the last
    // bits and the comparisons are exact.
    const double dt = t - before;
    tree.evaluate(t);
    // Step 8 is the one that initialises again, and its pre-rotations stay in force afterwards:
    // the left eye's 12 degrees then count as about 17, the right eye's 7 as about 15.
    const bool turned = i >= 8;
    EXPECT_EQ(regulator->upper_left().eye_pitch(), pitch(turned ? turnedLeft : GmQuat(), down(step.left)));
    EXPECT_EQ(regulator->upper_right().eye_pitch(), pitch(turned ? turnedRight : GmQuat(), down(step.right)));
    EXPECT_EQ(regulator->smoothed_tightness(), MeCtEyeLidRegulator::smooth(0.9f, tightness, step.tight, dt));
    // Not blinking: the lids are at blink value 0.
    LidSet upperLeft = regulator->upper_left(), upperRight = regulator->upper_right();
    EXPECT_EQ(regulator->left_weight(), MeCtEyeLidRegulator::smooth(step.delay, left, upperLeft.value(0.0f), dt));
    EXPECT_EQ(regulator->right_weight(),
              MeCtEyeLidRegulator::smooth(step.delay, right, upperRight.value(0.0f), dt));
  }
  // The steps end near 0.78 s, well before the first 4 s period is over, so no blink can have
  // entered the expected weights.
  EXPECT_LT(t, 4.0);
}

TEST_F(MeCtEyeLidRegulatorTreeTest, TheBlinkVisemeReplacesTheActionUnit) {
  MeCtEyeTree viseme_tree;
  auto* r = viseme_tree.add(new MeCtEyeLidRegulator);
  r->set_use_blink_viseme(true);
  r->set_delay_upper(0.0f);
  // The viseme flag is already set here, because init decides which weight channels are declared.
  r->init(nullptr, viseme_tree.skeleton);
  r->set_delay_upper(0.0f);
  viseme_tree.evaluate(0.0);
  // The cycle starts at the first evaluation past the first period.
  viseme_tree.evaluate(4.0);
  viseme_tree.evaluate(4.05);
  // 0.05 s after the start at 4.0 the curve is at its peak, so the viseme is fully on, while the
  // action unit it replaces stays unwritten at 0.
  EXPECT_NEAR(*viseme_tree.value("blink", SkChannel::XPos), 1.0f, 1e-4f);
  EXPECT_EQ(*viseme_tree.value("au_45_left", SkChannel::XPos), 0.0f);
}

}  // namespace
