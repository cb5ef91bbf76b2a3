/*
 * Checks a gaze controller that spreads the settings of four keys, 0 back, 1 chest, 2 neck and 3
 * eyes, over eight joints from spine1 to the two eyeballs. Cases about ranges, defaults, biases
 * and setters use a bare MeCtGaze and read back what init and the setters stored. Fades and the
 * spreading of key settings need evaluation, so those cases add the gaze to a MeGazeRig, whose
 * steps put the rig's time on the scene clock, evaluate the tree and then advance the time.
 * Expected weights therefore follow from counting steps, and the order of setter calls and steps
 * matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controllers/me_ct_gaze.h"
#include "gm/av_attribute.h"
#include "gm/av_object.h"
#include "gm/av_test_log_capture.h"
#include "gm/double_attribute.h"
#include "me_ct_gaze_rig.h"

namespace {

// Counts matching log lines, not occurrences: a line that holds the text twice adds one.
int count_lines(const AvTestLogCapture& log, const std::string& text) {
  int n = 0;
  for (const std::string& line : log.lines)
    if (line.find(text) != std::string::npos) n++;
  return n;
}

TEST(MeCtGaze, KeyRangesAreClampedAndOrderedAndChooseTheActiveJoints) {
  // The flags in active follow the controller's joint order: spine1, spine2 (key 0), spine3 (key
  // 1), spine4, spine5, skullbase (key 2), then the left and right eyeballs (key 3). The range
  // 2..1, for example, is reordered to 1..2 and so switches on spine3 through skullbase. Each list
  // needs JointCount entries, as the loop below indexes it by joint.
  struct Row {
    int low, high;
    std::set<std::string> omit;
    int range_low, range_high;
    std::vector<bool> active;
  };
  const std::vector<Row> rows = {
      {3, 0, {}, 0, 3, {1, 1, 1, 1, 1, 1, 1, 1}},
      {-2, 7, {}, 0, 3, {1, 1, 1, 1, 1, 1, 1, 1}},
      {2, 1, {}, 1, 2, {0, 0, 1, 1, 1, 1, 0, 0}},
      {0, 2, {}, 0, 2, {1, 1, 1, 1, 1, 1, 0, 0}},
      {3, 3, {}, 3, 3, {0, 0, 0, 0, 0, 0, 1, 1}},
      // Without eyeballs the range ends at the skull.
      {2, 3, {"eyeball_left", "eyeball_right"}, 2, 3, {0, 0, 0, 1, 1, 1, 0, 0}},
      // One eyeball is enough to keep both eye joints.
      {2, 3, {"eyeball_left"}, 2, 3, {0, 0, 0, 1, 1, 1, 1, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.low) + ".." + std::to_string(row.high));
    AvSkeleton* skeleton = me_ct_gaze_skeleton(row.omit);
    // The test holds its own reference while the gaze is initialised and inspected, and gives it
    // back at the end of the row.
    skeleton->ref();
    MeCtGaze gaze;
    gaze.init(row.low, row.high, skeleton, nullptr);
    EXPECT_EQ(gaze.key_low(), row.range_low);
    EXPECT_EQ(gaze.key_high(), row.range_high);
    for (int j = 0; j < MeCtGaze::JointCount; j++) EXPECT_EQ(gaze.joint(j).active, row.active[j]) << j;
    skeleton->unref();
  }
  // No skeleton at all: the eyes cannot be checked, so they stay out.
  MeCtGaze gaze;
  gaze.init(0, 3, static_cast<SkSkeleton*>(nullptr), nullptr);
  EXPECT_TRUE(gaze.joint(MeCtGaze::Skullbase).active);
  EXPECT_FALSE(gaze.joint(MeCtGaze::EyeballLeft).active);
}

// Channels exist only after init, and all eight are laid out whatever the key range; the range
// decides which joints are active, not how many channels there are.
TEST(MeCtGaze, InitLaysOutChannelsPriorityAndDefaults) {
  MeCtGaze gaze;
  EXPECT_EQ(gaze.controller_type(), "Gaze");
  EXPECT_EQ(gaze.controller_channels().size(), 0);
  gaze.init(1, 2, static_cast<SkSkeleton*>(nullptr), nullptr);
  const char* names[] = {"spine1", "spine2", "spine3", "spine4", "spine5", "skullbase",
                         "eyeball_left", "eyeball_right"};
  ASSERT_EQ(gaze.controller_channels().size(), 8);
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(gaze.controller_channels().name(i), names[i]);
    EXPECT_EQ(gaze.controller_channels().type(i), SkChannel::Quat);
    EXPECT_STREQ(MeCtGaze::joint_name(i), names[i]);
  }
  EXPECT_STREQ(MeCtGaze::joint_name(8), "UNKNOWN");
  // With keys 1..2 the priority joint is 3, spine4, the first joint of the higher key. The second
  // init below, with 3..3, gives 6, eyeball_left, by the same pattern.
  EXPECT_EQ(gaze.priority_joint(), 3);
  EXPECT_FLOAT_EQ(gaze.head_speed(), 5000.0f);
  EXPECT_FLOAT_EQ(gaze.joint(MeCtGaze::EyeballRight).speed, 5000.0f);
  EXPECT_FALSE(gaze.time_hint_enabled());
  EXPECT_FLOAT_EQ(gaze.key(0).smoothing, 0.6f);
  EXPECT_FLOAT_EQ(gaze.key(2).smoothing, 0.5f);
  EXPECT_FLOAT_EQ(gaze.key(3).smoothing, 0.0f);
  EXPECT_FLOAT_EQ(gaze.key(MeCtGaze::KeyEyes).limits[MeCtGazeKey::Heading], 40.0f);
  EXPECT_FLOAT_EQ(gaze.key(MeCtGaze::KeyBack).limits[MeCtGazeKey::PitchUp], -15.0f);
  EXPECT_LT(gaze.controller_duration(), 0.0);

  // A second init starts over.
  gaze.set_bias(1, 5, 6, 7);
  gaze.set_priority_joint(0);
  // Both changes above must be gone after this call: the bias returns to 0 and the priority joint
  // is chosen anew from the range. The channel count also shows that the list is rebuilt, not
  // appended to, which would give 16.
  gaze.init(3, 3, static_cast<SkSkeleton*>(nullptr), nullptr);
  EXPECT_EQ(gaze.controller_channels().size(), 8);
  EXPECT_EQ(gaze.priority_joint(), 6);
  EXPECT_DOUBLE_EQ(gaze.key(1).bias_heading, 0.0);
}

TEST(MeCtGaze, DefaultAttributeTableAndCharacterSettings) {
  MeCtGaze gaze;
  const std::vector<std::pair<std::string, double>> expected = {
      {"gaze.speedEyes", 5000},         {"gaze.speedNeck", 5000},
      {"gaze.limitPitchUpEyes", -35},   {"gaze.limitPitchDownEyes", 35},
      {"gaze.limitHeadingEyes", 40},    {"gaze.limitRollEyes", 0},
      {"gaze.limitPitchUpNeck", -45},   {"gaze.limitPitchDownNeck", 45},
      {"gaze.limitHeadingNeck", 90},    {"gaze.limitRollNeck", 35},
      {"gaze.limitPitchUpChest", -6},   {"gaze.limitPitchDownChest", 6},
      {"gaze.limitHeadingChest", 15},   {"gaze.limitRollChest", 5},
      {"gaze.limitPitchUpBack", -15},   {"gaze.limitPitchDownBack", 15},
      {"gaze.limitHeadingBack", 30},    {"gaze.limitRollBack", 10}};
  const auto& table = gaze.getDefaultAttributes();
  ASSERT_EQ(table.size(), expected.size());
  // Entries are compared by index, so the order of the default table is fixed here as well as its
  // names and values.
  for (size_t i = 0; i < table.size(); i++) {
    EXPECT_EQ(table[i].attribute->getName(), expected[i].first);
    auto* value = dynamic_cast<DoubleAttribute*>(table[i].attribute);
    ASSERT_NE(value, nullptr);
    EXPECT_DOUBLE_EQ(value->getValue(), expected[i].second);
  }

  // The character overrides just some settings. Those it lacks keep their default, as the neck's
  // roll limit of 35 shows, while an attribute of the wrong type does not fall back: the string
  // "3" yields 0, neither 3 nor the default 10.
  AvObject character;
  character.createDoubleAttribute("gaze.speedEyes", 800, false, "gaze", 0, false, false, false, "");
  character.createDoubleAttribute("gaze.speedNeck", 120, false, "gaze", 0, false, false, false, "");
  character.createDoubleAttribute("gaze.limitHeadingNeck", 60, false, "gaze", 0, false, false, false,
                                  "");
  // Of another kind: reads as 0.
  character.createStringAttribute("gaze.limitRollBack", "3", false, "gaze", 0, false, false, false,
                                  "");
  gaze.init(0, 3, static_cast<SkSkeleton*>(nullptr), &character);
  EXPECT_FLOAT_EQ(gaze.head_speed(), 120.0f);
  EXPECT_FLOAT_EQ(gaze.joint(MeCtGaze::EyeballLeft).speed, 800.0f);
  EXPECT_FLOAT_EQ(gaze.key(MeCtGaze::KeyNeck).limits[MeCtGazeKey::Heading], 60.0f);
  EXPECT_FLOAT_EQ(gaze.key(MeCtGaze::KeyNeck).limits[MeCtGazeKey::Roll], 35.0f);
  EXPECT_FLOAT_EQ(gaze.key(MeCtGaze::KeyBack).limits[MeCtGazeKey::Roll], 0.0f);
  EXPECT_TRUE(gaze.defaults_loaded());

  // The entry point alone, as a character's set-up calls it.
  gaze.set_time_hint(2.0f);
  // Reading from a null character puts the defaults back over the values taken earlier, so the
  // neck heading limit goes from 60 to 90, and also turns off the time hint set just before.
  gaze.read_character_settings(nullptr);
  EXPECT_FLOAT_EQ(gaze.head_speed(), 5000.0f);
  EXPECT_FALSE(gaze.time_hint_enabled());
  EXPECT_FLOAT_EQ(gaze.key(MeCtGaze::KeyNeck).limits[MeCtGazeKey::Heading], 90.0f);
}

// Several names map to one key, and a name has to match as a whole: "eye" and "eyess" both give
// -1, as do null and the empty string.
TEST(MeCtGaze, KeyIndexIgnoresCase) {
  const std::vector<std::pair<const char*, int>> rows = {
      {"HEAD", 2},   {"Eyes", 3},  {"spine", -1},   {nullptr, -1}, {"lumbar", 0}, {"Back", 0},
      {"thorax", 1}, {"CHEST", 1}, {"cervical", 2}, {"cranial", 2}, {"neck", 2},  {"optical", 3},
      {"", -1},      {"eye", -1},  {"eyess", -1}};
  for (const auto& row : rows)
    EXPECT_EQ(MeCtGaze::key_index(row.first), row.second) << (row.first ? row.first : "null");
}

TEST(MeCtGaze, KeyWeightsOnlyInsideTheRange) {
  MeCtGaze gaze;
  // Before init no key is in range, so even key 0 has no weight.
  EXPECT_FLOAT_EQ(gaze.get_key_weight(0), 0.0f);
  gaze.init(0, 2, static_cast<SkSkeleton*>(nullptr), nullptr);
  gaze.set_blend(1, 0.25f);
  EXPECT_FLOAT_EQ(gaze.get_key_weight(0), 1.0f);
  EXPECT_FLOAT_EQ(gaze.get_key_weight(1), 0.25f);
  // Key 3 exists but lies outside the range 0..2, while -1 and 4 are no keys at all; the weight is
  // 0 in both cases, with no need for the caller to check first.
  EXPECT_FLOAT_EQ(gaze.get_key_weight(3), 0.0f);
  EXPECT_FLOAT_EQ(gaze.get_key_weight(-1), 0.0f);
  EXPECT_FLOAT_EQ(gaze.get_key_weight(4), 0.0f);
}

TEST(MeCtGaze, BiasSpansInterpolateOverTheKeys) {
  struct Row {
    int axis;  // 0 pitch, 1 heading, 2 roll
    int key_a, key_b;
    float value_a, value_b;
    std::vector<double> expected;
  };
  // Values run linearly from key_a to key_b, whichever is larger: 10 to 40 over keys 0..3 rises by
  // 10 a key. When both ends are the same key it gets the mean, (10 + 40) / 2 = 25. If either end
  // is not a key, the whole span is dropped rather than clamped, so keys 0 to 2 stay at 0 in the
  // row that starts at -1.
  const std::vector<Row> rows = {
      {0, 0, 3, 10, 40, {10, 20, 30, 40}},
      {0, 3, 0, 10, 40, {40, 30, 20, 10}},
      {1, 2, 2, 10, 40, {0, 0, 25, 0}},
      {2, 1, 2, -4, 8, {0, -4, 8, 0}},
      {0, -1, 2, 10, 40, {0, 0, 0, 0}},
      {1, 0, 4, 10, 40, {0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.axis) + ": " + std::to_string(row.key_a) + ".." +
                 std::to_string(row.key_b));
    MeCtGaze gaze;
    gaze.init(0, 3, static_cast<SkSkeleton*>(nullptr), nullptr);
    if (row.axis == 0) gaze.set_bias_pitch(row.key_a, row.key_b, row.value_a, row.value_b);
    if (row.axis == 1) gaze.set_bias_heading(row.key_a, row.key_b, row.value_a, row.value_b);
    if (row.axis == 2) gaze.set_bias_roll(row.key_a, row.key_b, row.value_a, row.value_b);
    for (int k = 0; k < 4; k++) {
      const MeCtGazeKey& key = gaze.key(k);
      const double values[3] = {key.bias_pitch, key.bias_heading, key.bias_roll};
      // The two axes that were not set must stay at 0, which catches a setter that writes to the
      // wrong axis.
      for (int axis = 0; axis < 3; axis++)
        EXPECT_NEAR(values[axis], axis == row.axis ? row.expected[size_t(k)] : 0.0, 1e-5) << k;
    }
  }
}

TEST(MeCtGaze, SettersClampAndIgnoreKeysOutsideTheRange) {
  MeCtGaze gaze;
  gaze.init(0, 3, static_cast<SkSkeleton*>(nullptr), nullptr);
  // The first value goes to both back and chest, the second to the neck and the third to the eyes.
  // Each is clamped to 0..1, so 1.5 becomes 1 and -1 becomes 0.
  gaze.set_smooth(1.5f, -1.0f, 0.2f);
  EXPECT_FLOAT_EQ(gaze.key(0).smoothing, 1.0f);
  EXPECT_FLOAT_EQ(gaze.key(1).smoothing, 1.0f);
  EXPECT_FLOAT_EQ(gaze.key(2).smoothing, 0.0f);
  EXPECT_FLOAT_EQ(gaze.key(3).smoothing, 0.2f);

  for (int key : {-1, 4}) {
    gaze.set_bias(key, 1, 2, 3);
    gaze.set_blend(key, 0.5f);
    gaze.set_limit(key, -1, 1, 1, 1);
  }
  for (int k = 0; k < 4; k++) {
    EXPECT_DOUBLE_EQ(gaze.key(k).bias_pitch, 0.0);
    EXPECT_FLOAT_EQ(gaze.key(k).blend_weight, 1.0f);
  }
  gaze.set_bias(2, 1, 2, 3);
  EXPECT_DOUBLE_EQ(gaze.key(2).bias_roll, 3.0);
  gaze.set_limit(1, -1, 2, 3, 4);
  EXPECT_FLOAT_EQ(gaze.key(1).limits[MeCtGazeKey::PitchDown], 2.0f);
}

TEST(MeCtGaze, TargetsAndOffsets) {
  MeGazeRig rig;
  // Declared after the rig, so it is destroyed first, while the rig's skeleton and scene still
  // exist. It is neither initialised nor added to the tree, which the target setters do not need.
  MeCtGaze gaze;
  float x, y, z;
  EXPECT_TRUE(gaze.set_target(1, 2, 3));
  EXPECT_EQ(gaze.get_target_joint(x, y, z), nullptr);
  EXPECT_FLOAT_EQ(y, 2.0f);

  SkJoint* skull = rig.skeleton->search_joint("skullbase");
  // A joint target takes one reference on the joint's skeleton. The baseline count lets the checks
  // show that it is taken here and released once a pawn target replaces the joint.
  const int refs = rig.skeleton->getref();
  EXPECT_TRUE(gaze.set_target_joint(skull, 0, 0, 10));
  EXPECT_EQ(rig.skeleton->getref(), refs + 1);
  // A point set afterwards is the joint's offset.
  EXPECT_TRUE(gaze.set_target(4, 5, 6));
  EXPECT_EQ(gaze.get_target_joint(x, y, z), skull);
  EXPECT_FLOAT_EQ(z, 6.0f);

  {
    AvTestLogCapture log;
    const float nan = std::nanf("");
    // One non-finite component is enough to reject a call. Each rejection logs one line and leaves
    // the earlier target and offset as they were, as the checks after this block show.
    EXPECT_FALSE(gaze.set_target(nan, 0, 0));
    EXPECT_FALSE(gaze.set_target_joint(nullptr, 0, INFINITY, 0));
    EXPECT_FALSE(gaze.set_offset_polar(0, nan, 0));
    EXPECT_EQ(count_lines(log, "not finite"), 3);
  }
  EXPECT_EQ(gaze.get_target_joint(x, y, z), skull);
  EXPECT_FLOAT_EQ(x, 4.0f);

  // The name resolves to the rig's own skeleton, so the target joint can be compared with its
  // root. The count falling back to refs shows that a target given by name holds no reference.
  rig.scope.scene().pawns["ball"] = rig.skeleton;
  EXPECT_TRUE(gaze.set_target_pawn("ball", 0, 1, 0));
  EXPECT_EQ(rig.skeleton->getref(), refs);
  EXPECT_EQ(gaze.get_target_joint(x, y, z), rig.skeleton->root());
  EXPECT_EQ(gaze.target_pawn(), "ball");
  // A null joint is valid and turns the target into a plain point; it also clears the pawn's name.
  EXPECT_TRUE(gaze.set_target_joint(nullptr, 7, 8, 9));
  EXPECT_EQ(gaze.get_target_joint(x, y, z), nullptr);
  EXPECT_EQ(gaze.target_pawn(), "");

  // Polar offsets: direction 0 lifts the gaze (negative pitch), 90 turns it right (toward -x).
  struct Row {
    float direction, angle;
    GmVec forward;
  };
  // The angle is 30 degrees in radians, so s is 0.5 and c about 0.866. Direction 90 should then
  // turn +z into (-0.5, 0, 0.866).
  const float s = std::sin(0.5235988f), c = std::cos(0.5235988f);
  for (const Row& row : std::vector<Row>{{0, 30, GmVec(0, s, c)},
                                         {90, 30, GmVec(-s, 0, c)},
                                         {180, 30, GmVec(0, -s, c)},
                                         {270, 30, GmVec(s, 0, c)}}) {
    SCOPED_TRACE(row.direction);
    ASSERT_TRUE(gaze.set_offset_polar(row.direction, row.angle, 0));
    const qarn::vector_t f = gaze.offset_rotation().rotate(qarn::vector_t(0, 0, 1));
    EXPECT_NEAR(f.x, row.forward.x, 1e-6);
    EXPECT_NEAR(f.y, row.forward.y, 1e-6);
    EXPECT_NEAR(f.z, row.forward.z, 1e-6);
  }
}

// Fades with the keys unsmoothed, so that the key weights show the fade weight itself; steps of
// an exact binary fraction of a second keep the times exact.
const double kStep = 0.125;

class MeCtGazeFade : public ::testing::Test {
 protected:
  // The target lies straight ahead at eye height. Smoothing has to be zeroed before the step, or
  // the key weights would trail the fade. The step evaluates the gaze once, so a test body starts
  // with rig.time at 0.125 while the scene clock still reads 0.
  void SetUp() override {
    gaze = rig.add_gaze(3, 3);
    gaze->set_target(0, 163, 100);
    gaze->set_smooth(0, 0, 0);
    rig.step(kStep);
  }
  MeGazeRig rig;
  MeCtGaze* gaze = nullptr;
};

TEST_F(MeCtGazeFade, FadesStartFromThePresentWeightAndLastTheRestOfTheirInterval) {
  gaze->set_fade_in(2.0f);
  EXPECT_EQ(gaze->fade_mode(), MeCtGaze::FadeNone) << "already at full weight";

  gaze->set_fade_out(2.0f);
  EXPECT_EQ(gaze->fade_mode(), MeCtGaze::FadeOut);
  // Eight steps of 0.125 s cover half of the 2 s fade, leaving a weight of 0.5.
  rig.run(1.0, kStep);
  EXPECT_NEAR(gaze->fade_weight(), 0.5f, 1e-5);
  EXPECT_NEAR(gaze->get_key_weight(3), 0.5f, 1e-5);

  // From 0.5 a 2 s fade-in takes 1 s, rising from where the fade-out stood.
  gaze->set_fade_in(2.0f);
  // The rate is that of the full interval, 1/2 per second, so one step adds 0.0625 to 0.5. The
  // next half second adds 0.25, giving 0.8125, and the last one reaches 1 and ends the fade.
  rig.step(kStep);
  EXPECT_NEAR(gaze->fade_weight(), 0.5625f, 1e-5);
  rig.run(0.5, kStep);
  EXPECT_NEAR(gaze->fade_weight(), 0.8125f, 1e-5);
  EXPECT_EQ(gaze->fade_mode(), MeCtGaze::FadeIn);
  rig.run(0.5, kStep);
  EXPECT_EQ(gaze->fade_mode(), MeCtGaze::FadeNone);
  EXPECT_FLOAT_EQ(gaze->get_key_weight(3), 1.0f);

  // From full weight a 2 s fade-out takes 2 s; faded out, nothing is written.
  gaze->set_fade_out(2.0f);
  // Fifteen steps leave a weight of 1 - 1.875 / 2 = 0.0625, just short of faded out; the next two
  // steps pass the end.
  rig.run(1.875, kStep);
  EXPECT_FALSE(gaze->faded_out());
  rig.run(0.25, kStep);
  EXPECT_TRUE(gaze->faded_out());
  EXPECT_FLOAT_EQ(gaze->fade_weight(), 0.0f);
  EXPECT_FALSE(rig.written("eyeball_left"));
  EXPECT_TRUE(gaze->active()) << "a faded-out gaze stays alive";
}

TEST_F(MeCtGazeFade, SmoothedKeysLagAndTheFadeEndsWhenEveryKeyHasArrived) {
  gaze->set_smooth(0.6f, 0.6f, 0.0f);
  gaze->set_fade_out(1.0f);
  rig.run(0.5, kStep);
  // Key 0 is smoothed and key 3 is not, so key 0 stays higher on the way down. Keys outside the
  // gaze's range of 3..3 follow the fade too, and its end waits for them.
  EXPECT_GT(gaze->key(0).blend_weight, gaze->key(3).blend_weight);
  // This brings the total to 1.125 s, past the 1 s fade: the fade weight itself is 0, but the
  // smoothed keys have not caught up.
  rig.run(0.625, kStep);
  EXPECT_FLOAT_EQ(gaze->fade_weight(), 0.0f);
  EXPECT_FALSE(gaze->faded_out()) << "the back keys still lag";
  rig.run(2.0, kStep);
  EXPECT_TRUE(gaze->faded_out());
  // The float comparison leaves practically no slack at zero, so the lagging weights must really
  // arrive there; a decay that merely came close would fail.
  for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(gaze->key(k).blend_weight, 0.0f);

  // Full smoothing still lets a fade end.
  gaze->set_smooth(1.0f, 1.0f, 1.0f);
  gaze->set_fade_in(0.5f);
  rig.run(100.0, kStep);
  EXPECT_EQ(gaze->fade_mode(), MeCtGaze::FadeNone);
  EXPECT_FLOAT_EQ(gaze->fade_weight(), 1.0f);
}

TEST_F(MeCtGazeFade, ScheduledFadesApplyAtTheirTimeOnceEach) {
  const double now = rig.time;
  // Scheduled delays count from the scene clock, which the last step left at 0 while rig.time is
  // already 0.125. Moving it forward makes the fade due at 0.625; otherwise it would be due at 0.5
  // and start within the four steps run below.
  rig.scope.scene().now = now;
  EXPECT_TRUE(gaze->set_fade_out_scheduled(1.0f, 0.5));
  // The return value is still true although this fade is not queued; false is kept for a time that
  // is not finite.
  EXPECT_TRUE(gaze->set_fade_in_scheduled(1.0f, 0.5));
  EXPECT_EQ(gaze->scheduled_fade_count(), 1u) << "the second for the same time is dropped";
  {
    AvTestLogCapture log;
    EXPECT_FALSE(gaze->set_fade_in_scheduled(1.0f, std::nan("")));
    EXPECT_EQ(count_lines(log, "not finite"), 1);
  }
  EXPECT_TRUE(gaze->set_fade_in_scheduled(1.0f, 3.0));

  rig.run(0.5, kStep);
  EXPECT_EQ(gaze->fade_mode(), MeCtGaze::FadeNone);
  // Due at this step: the fade starts, without advancing.
  rig.step(kStep);
  EXPECT_EQ(gaze->fade_mode(), MeCtGaze::FadeOut);
  EXPECT_FLOAT_EQ(gaze->fade_weight(), 1.0f);
  // The first step after the start moves the 1 s fade by 0.125, to 0.875.
  rig.step(kStep);
  EXPECT_NEAR(gaze->fade_weight(), 0.875f, 1e-5);
  // These sixteen steps end at 2.75, before the fade-in due at 3.125, so that one is still queued.
  rig.run(2.0, kStep);
  EXPECT_TRUE(gaze->faded_out());
  EXPECT_EQ(gaze->scheduled_fade_count(), 1u);
  // Steps now run to 3.75 and pass 3.125, where the fade-in leaves the queue and starts. It is
  // still under way here, and completes during the 1.5 s that follow.
  rig.run(1.0, kStep);
  EXPECT_EQ(gaze->scheduled_fade_count(), 0u);
  EXPECT_FALSE(gaze->faded_out());
  rig.run(1.5, kStep);
  EXPECT_EQ(gaze->fade_mode(), MeCtGaze::FadeNone);
  EXPECT_FLOAT_EQ(gaze->fade_weight(), 1.0f);
  EXPECT_TRUE(rig.written("eyeball_left"));
}

TEST(MeCtGaze, KeySettingsSpreadOverTheirJoints) {
  MeGazeRig rig;
  MeCtGaze* gaze = rig.add_gaze(0, 3);
  gaze->set_smooth(0.2f, 0.4f, 0.6f);
  gaze->set_blend(0, 0.2f);
  gaze->set_blend(1, 0.6f);
  gaze->set_bias(0, 0, 20, 0);
  gaze->set_bias(1, 0, 40, 0);
  gaze->set_bias(2, 0, 30, 0);
  gaze->set_bias(3, -10, 0, 0);
  gaze->set_target(0, 163, 100);
  rig.step();

  // Joints in a chain share their key's limit: two halves for the back, three thirds for the neck.
  // The eyes sit side by side, so each gets the whole limit. The thirds must be written as
  // 0.333333f: an exact 1/3 differs by about one part in a million, more than EXPECT_FLOAT_EQ
  // allows.
  const float limit_factor[8] = {0.5f, 0.5f, 1, 0.333333f, 0.333333f, 0.333333f, 1, 1};
  const int limit_key[8] = {0, 0, 1, 2, 2, 2, 3, 3};
  const float smoothing[8] = {0.2f, 0.2f, 0.2f, 0.4f, 0.4f, 0.4f, 0.6f, 0.6f};
  // Spine2 sits between back and chest and gets the mean of their blends, (0.2 + 0.6) / 2 = 0.4;
  // the other joints take their key's blend unchanged.
  const float weight[8] = {0.2f, 0.4f, 0.6f, 1, 1, 1, 1, 1};
  // Back and chest biases are interpolated like the blends, so spine2 gets (20 + 40) / 2 = 30,
  // whereas the neck's 30 is split into 10 for each of its three joints. Each eye takes the full
  // eye bias, here a pitch of -10.
  const double heading[8] = {20, 30, 40, 10, 10, 10, 0, 0};
  for (int j = 0; j < 8; j++) {
    SCOPED_TRACE(j);
    const MeCtGazeJoint& joint = gaze->joint(j);
    for (int limit = 0; limit < 4; limit++)
      EXPECT_FLOAT_EQ(joint.limits[limit], gaze->key(limit_key[j]).limits[limit] * limit_factor[j]);
    EXPECT_FLOAT_EQ(joint.smoothing, smoothing[j]);
    EXPECT_FLOAT_EQ(joint.weight, weight[j]);
    const qarn::euler_t bias = joint.bias_rotation().euler();
    EXPECT_NEAR(bias.y, heading[j], 1e-4);
    EXPECT_NEAR(bias.x, j >= 6 ? -10.0 : 0.0, 1e-4);
  }
}

}  // namespace
