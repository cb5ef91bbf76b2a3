/*
 * Runs the edit methods of a motion, from cyclic alignment, joint edits, retiming and trimming to
 * the builders that register a new motion, and checks frames, times, names and log messages.
 * cycleMotion lays out a walk whose base in frame f is baseAt(f), so the place a frame belongs
 * after a cyclic edit can be computed even before the first frame and past the last. Tests save
 * the postures, edit, then compare: after cyclic edits limb floats must match exactly and base
 * transforms within a tolerance. New motions are looked up by name in the fixture's asset manager.
 */
#include "skeleton/av_motion_edit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "av_asset_manager_fixture.h"
#include "gm/av_attribute.h"
#include "gm/av_attribute_info.h"
#include "gm/gm_mat.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "motion_edit_test_support.h"
#include "motion_test_support.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/av_test_rig.h"
#include "skeleton/sk_channel_array.h"

namespace {

using Floats = std::vector<float>;

// Layout of the hand-built motions: the base's position and rotation, then an arm with a
// rotation and the other channel types, and a hand position.
constexpr int kBaseX = 0, kBaseQuat = 3, kArmQuat = 7, kFloats = 16;

// The index constants above depend on this order: base position 0 to 2, base rotation 3 to 6, arm
// rotation 7 to 10, and five floats for the channels listed here, 16 altogether. A channel added
// or moved means new constants.
SkChannelArray editLayout() {
  return editTestBaseAndArm({{"arm", SkChannel::XRot},
                             {"arm", SkChannel::Swing},
                             {"arm", SkChannel::Twist},
                             {"hand", SkChannel::XPos}});
}

// One base step: a turn about y and a stride along the turned z, so that steps do not commute
// with their inverses in the wrong order.
GmMat baseStep() {
  GmMat step;
  step.roty(0.3f);
  step.set_translation(GmVec(0.2f, 0.0f, 1.0f));
  return step;
}

// Takes n steps forward, or as many inverse steps for a negative n; zero runs no loop pass and
// gives the identity. A frame placed before the walk's start needs stepPower(-1).
GmMat stepPower(int n) {
  GmMat m;
  const GmMat step = baseStep();
  const GmMat back = step.inverse();
  for (int i = 0; i < std::abs(n); i++) m = m * (n > 0 ? step : back);
  return m;
}

// Where the walk starts: turned and moved, so that a step applied on the wrong side of a frame's
// transform lands elsewhere.
GmMat baseAt(int n) {
  GmMat start;
  start.rotx(0.4f);
  start.set_translation(GmVec(3.0f, 0.9f, -2.0f));
  return start * stepPower(n);
}

// Frame f: the base at baseAt(f), every other float a value that names its frame and float.
AvMotion* cycleMotion(const std::string& name, int frames, float frameTime = 1.0f) {
  auto* motion = new AvMotion;
  motion->setName(name);
  motion->init(editLayout());
  for (int f = 0; f < frames; f++) {
    motion->insert_frame(f, frameTime * float(f));
    float* p = motion->posture(f);
    // Writes every float first; the base and the arm rotation are then overwritten with real
    // transforms. What remains names its place: frame 2, float 12 holds 212.
    for (int k = 0; k < motion->posture_size(); k++) p[k] = 100.0f * float(f) + float(k);
    const GmMat base = baseAt(f);
    const GmVec t = base.get_translation();
    p[kBaseX] = t.x;
    p[kBaseX + 1] = t.y;
    p[kBaseX + 2] = t.z;
    editTestWriteQuat(p + kBaseQuat, GmQuat(base));
    editTestWriteQuat(p + kArmQuat, GmQuat(GmVec(0, 0, 1), 0.1f * float(f + 1)));
  }
  return motion;
}

// Puts the seven base floats back into one matrix, the reverse of what cycleMotion writes, so that
// results compare directly with baseAt.
GmMat baseOf(const AvMotion& motion, int f) {
  const float* p = motion.posture(f);
  GmMat m;
  quatAt(p + kBaseQuat).get_mat(m);
  m.set_translation(GmVec(p[kBaseX], p[kBaseX + 1], p[kBaseX + 2]));
  return m;
}

::testing::AssertionResult sameTransform(const GmMat& a, const GmMat& b, float tolerance = 1e-4f) {
  for (int i = 0; i < 16; i++)
    if (std::fabs(a.e[i] - b.e[i]) > tolerance)
      return ::testing::AssertionFailure() << "element " << i << ": " << a.e[i] << " vs " << b.e[i];
  return ::testing::AssertionSuccess();
}

// The floats of frame f other than the base's, which the cyclic operations carry unchanged.
Floats limbValues(const AvMotion& motion, int f) {
  // Floats 7 to 15: the base comes first in the layout, so skipping it is a matter of starting at
  // the arm's rotation.
  const float* p = motion.posture(f);
  return Floats(p + kArmQuat, p + kFloats);
}

Floats limbs(const Floats& posture) { return Floats(posture.begin() + kArmQuat, posture.end()); }

std::vector<Floats> postures(const AvMotion& motion) {
  std::vector<Floats> all;
  for (int f = 0; f < motion.frames(); f++) all.push_back(editTestPosture(motion, f));
  return all;
}

Floats keytimes(const AvMotion& motion) {
  Floats times;
  for (int f = 0; f < motion.frames(); f++) times.push_back(motion.keytime(f));
  return times;
}

class AvMotionEditTest : public AvAssetManagerFixture {
 protected:
  // Registered, so the manager owns it.
  AvMotion* registered(AvMotion* motion) {
    manager->addMotion(motion);
    return motion;
  }
};

TEST_F(AvMotionEditTest, AlignToEndMovesFirstFramesBehindTheLastAndRecoverBringsThemBack) {
  AvMotion* motion = registered(cycleMotion("walk", 5));
  const std::vector<Floats> before = postures(*motion);

  ASSERT_TRUE(motion->alignToEnd(2));
  // A negative index counts frames moved from the front to the back, a positive one the other way,
  // as the next test shows with 1. The sign tells the two directions apart.
  EXPECT_EQ(motion->getAlignIndex(), -2);
  // Key times belong to the slots: postures move, but the times still rise from 0 to 4.
  EXPECT_EQ(keytimes(*motion), (Floats{0, 1, 2, 3, 4}));
  // Gives the old frame now in slot i: slot 0 holds old frame 2, and old frames 0 and 1 fill slots
  // 3 and 4.
  const int sourceOf[5] = {2, 3, 4, 0, 1};
  for (int i = 0; i < 5; i++) EXPECT_EQ(limbValues(*motion, i), limbs(before[size_t(sourceOf[i])])) << i;
  // C D E keep their base; A and B continue the walk one and two steps past E.
  for (int i = 0; i < 3; i++) EXPECT_TRUE(sameTransform(baseOf(*motion, i), baseAt(i + 2))) << i;
  // The old last frame stands at baseAt(4), so the first moved frame goes to baseAt(5). Leaving it
  // at baseAt(0) would make the walk jump back to its start.
  EXPECT_TRUE(sameTransform(baseOf(*motion, 3), baseAt(5)));
  EXPECT_TRUE(sameTransform(baseOf(*motion, 4), baseAt(6)));

  ASSERT_TRUE(motion->recoverAlign());
  EXPECT_EQ(motion->getAlignIndex(), 0);
  // With equal steps the re-anchored frames land where they started.
  for (int i = 0; i < 5; i++) {
    // Twice the usual tolerance, since the bases have been through two rounds of matrix products.
    EXPECT_TRUE(sameTransform(baseOf(*motion, i), baseAt(i), 2e-4f)) << i;
    EXPECT_EQ(limbValues(*motion, i), limbs(before[size_t(i)]));
  }
  // A motion left registered would have zeros and the identity in its base floats, so the edit has
  // to end unregistered.
  EXPECT_FALSE(motion->registered());
}

TEST_F(AvMotionEditTest, AlignToBeginPutsTheLastFrameOneStepBeforeTheFirst) {
  AvMotion* motion = registered(cycleMotion("walk", 5));
  const std::vector<Floats> before = postures(*motion);
  ASSERT_TRUE(motion->alignToBegin(1));
  EXPECT_EQ(motion->getAlignIndex(), 1);
  // The old last frame moves in front, one step back from the first: the start times the inverse
  // step. Old frames 0 to 3 keep their bases in slots 1 to 4.
  EXPECT_TRUE(sameTransform(baseOf(*motion, 0), baseAt(-1)));
  EXPECT_EQ(limbValues(*motion, 0), limbs(before[4]));
  for (int i = 1; i < 5; i++) {
    EXPECT_TRUE(sameTransform(baseOf(*motion, i), baseAt(i - 1))) << i;
    EXPECT_EQ(limbValues(*motion, i), limbs(before[size_t(i - 1)]));
  }
  EXPECT_EQ(keytimes(*motion), (Floats{0, 1, 2, 3, 4}));
}

// A motion of n frames can be aligned by 0 to n - 1: five of five is refused as well as seven. The
// last row passes 0, so it is the single frame that is refused, not the count.
TEST_F(AvMotionEditTest, AlignmentRefusalsChangeNothing) {
  struct Row {
    const char* label;
    int frames;
    std::function<bool(AvMotion&)> align;
    const char* message;
  };
  const std::vector<Row> rows = {
      {"whole cycle to the end", 5, [](AvMotion& m) { return m.alignToEnd(5); },
       "number of frames 5 exceed the motion cycle."},
      {"more than the cycle to the begin", 5, [](AvMotion& m) { return m.alignToBegin(7); },
       "exceed the motion cycle."},
      {"negative to the end", 5, [](AvMotion& m) { return m.alignToEnd(-1); },
       "number of frames -1 can not be negative."},
      {"negative to the begin", 5, [](AvMotion& m) { return m.alignToBegin(-3); },
       "can not be negative."},
      {"one frame", 1, [](AvMotion& m) { return m.alignToBegin(0); },
       "motion walk only has one frame, no need to align."},
  };
  for (const Row& row : rows) {
    AvTestLogCapture capture;
    std::unique_ptr<AvMotion> motion(cycleMotion("walk", row.frames));
    const std::vector<Floats> before = postures(*motion);
    EXPECT_FALSE(row.align(*motion)) << row.label;
    EXPECT_TRUE(logHas(capture.lines, row.message)) << row.label;
    EXPECT_EQ(postures(*motion), before) << row.label;
    EXPECT_EQ(motion->getAlignIndex(), 0) << row.label;
  }
}

TEST_F(AvMotionEditTest, AlignByZeroKeepsFramesAndWithoutBaseChannelsPermutesPosturesAlone) {
  std::unique_ptr<AvMotion> motion(cycleMotion("walk", 4));
  const std::vector<Floats> before = postures(*motion);
  ASSERT_TRUE(motion->alignToEnd(0));
  EXPECT_EQ(postures(*motion), before);
  EXPECT_EQ(motion->getAlignIndex(), 0);

  // With no base there is no transform to carry on, so the postures just shift by one slot: 0, 1,
  // 2, 3 becomes 3, 0, 1, 2.
  SkChannelArray channels;
  channels.add("hand", SkChannel::XPos);
  channels.count_floats();
  AvMotion plain;
  plain.setName("plain");
  plain.init(channels);
  for (int f = 0; f < 4; f++) {
    plain.insert_frame(f, float(f));
    plain.posture(f)[0] = float(f);
  }
  ASSERT_TRUE(plain.alignToBegin(1));
  EXPECT_EQ(plain.posture(0)[0], 3.0f);
  EXPECT_EQ(plain.posture(1)[0], 0.0f);
  EXPECT_EQ(plain.posture(3)[0], 2.0f);
  EXPECT_EQ(plain.getAlignIndex(), 1);
}

TEST_F(AvMotionEditTest, DuplicateCycleChainsCopiesAndRegistersUnderTheCountedName) {
  AvMotion* motion = registered(cycleMotion("walk", 3, 0.5f));
  motion->synch_points().set_all(0, 0.2, -1, 0.5, 0.6, 0.8, 1);
  const std::vector<Floats> before = postures(*motion);

  // The argument counts added copies: 1 gives 3 + 3 = 6 frames. An empty name is filled in from
  // the motion's name, _duplicate and the count.
  AvMotion* twice = motion->duplicateCycle(1, "");
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice->getName(), "walk_duplicate1");
  EXPECT_EQ(manager->getMotion("walk_duplicate1"), twice);
  // The copy starts at the original's last key time, so time 1 appears twice, in slots 2 and 3,
  // while the base still moves on by one step between them.
  EXPECT_EQ(keytimes(*twice), (Floats{0, 0.5f, 1, 1, 1.5f, 2}));
  for (int f = 0; f < 6; f++) {
    EXPECT_TRUE(sameTransform(baseOf(*twice, f), baseAt(f))) << f;
    EXPECT_EQ(limbValues(*twice, f), limbs(before[size_t(f % 3)]));
  }
  // Synch times are taken over as they are, although the motion now lasts twice as long.
  for (int i = 0; i < gmSynchPoints::NUM_SYNCH_TAGS; i++)
    EXPECT_DOUBLE_EQ(twice->synch_points().get_time(i), motion->synch_points().get_time(i)) << i;
  EXPECT_EQ(postures(*motion), before);
  EXPECT_FALSE(motion->registered());

  AvMotion* named = motion->duplicateCycle(2, "walk_long");
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(manager->getMotion("walk_long"), named);
  EXPECT_EQ(named->frames(), 9);
  EXPECT_TRUE(sameTransform(baseOf(*named, 8), baseAt(8), 2e-4f));

  EXPECT_EQ(motion->duplicateCycle(-1, ""), nullptr);
  EXPECT_TRUE(logged("number of cycles -1 can not be negative."));
}

TEST_F(AvMotionEditTest, TranslateAndRotateOneJoint) {
  std::unique_ptr<AvMotion> motion(cycleMotion("walk", 3));
  const std::vector<Floats> before = postures(*motion);
  ASSERT_TRUE(motion->translate(1, 10, -2, "base"));
  EXPECT_TRUE(logged("Motion walk with 3 frames offset by (1.000000, 10.000000, -2.000000)"));
  for (int f = 0; f < 3; f++) {
    EXPECT_FLOAT_EQ(motion->posture(f)[kBaseX], before[size_t(f)][kBaseX] + 1);
    EXPECT_FLOAT_EQ(motion->posture(f)[kBaseX + 1], before[size_t(f)][kBaseX + 1] + 10);
    EXPECT_FLOAT_EQ(motion->posture(f)[kBaseX + 2], before[size_t(f)][kBaseX + 2] - 2);
  }
  // The arm has rotation channels but no position, and the hand has an x position but no rotation,
  // so these edits find nothing to act on, though both names occur in the layout.
  EXPECT_FALSE(motion->translate(0, 10, 0, "arm"));
  EXPECT_TRUE(logged("No joint named 'arm' found in motion walk, cannot translate."));
  EXPECT_FALSE(motion->rotate(0, 90, 0, "hand"));
  EXPECT_TRUE(logged("No joint named 'hand' found in motion walk, cannot rotate."));

  // Expected matrices are products with the earlier rotation on the left: an edit of (90, 90, 0)
  // is x90 * y90, x before y.
  struct Row {
    GmQuat stored;
    GmVec degrees;
    GmMat expected;
  };
  GmMat x90 = rotationAbout('X', 90), y90 = rotationAbout('Y', 90), z30 = rotationAbout('Z', 30);
  const std::vector<Row> rows = {
      {GmQuat(), GmVec(0, 90, 0), y90},
      {GmQuat(), GmVec(90, 90, 0), x90 * y90},
      {GmQuat(), GmVec(90, 0, 30), x90 * z30},
      // The stored rotation comes first, the edit after it.
      {GmQuat(GmVec(1, 0, 0), 3.1415927f / 2), GmVec(0, 90, 0), x90 * y90},
  };
  for (const Row& row : rows) {
    // rotate adds to what is stored, so the rotation is rewritten for each row; without this the
    // second row would start from the first row's result. Frame 1 stands for the rest.
    editTestWriteQuat(motion->posture(1) + kArmQuat, row.stored);
    ASSERT_TRUE(motion->rotate(row.degrees.x, row.degrees.y, row.degrees.z, "arm"));
    EXPECT_TRUE(sameRotation(quatAt(motion->posture(1) + kArmQuat), row.expected))
        << row.degrees.x << " " << row.degrees.y << " " << row.degrees.z;
  }
  EXPECT_TRUE(logged("Motion walk with 3 frames rotated by (90.000000, 0.000000, 30.000000)"));
}

// Scaling, retiming and trimming a four-frame motion at times 0, 1, 2, 3.
TEST_F(AvMotionEditTest, ScaleRetimeAndTrimTable) {
  struct Row {
    const char* label;
    std::function<bool(AvMotion&)> edit;
    bool done;
    Floats times;
    std::vector<int> sourceFrames;
    float positionFactor;
    const char* message;
  };
  // sourceFrames[i] is the old frame expected in slot i, with times counted from 0 again: trim 1 1
  // leaves old frames 1 and 2 at times 0 and 1. Trimming 3 of 4 frames is allowed, trimming 4 is
  // not, as at least one must stay. Refused rows list the untouched frames and times.
  const std::vector<Row> rows = {
      {"scale 2", [](AvMotion& m) { return m.scale(2); }, true, {0, 1, 2, 3}, {0, 1, 2, 3}, 2,
       "Motion walk with 4 frames scaled by a factor of 2.000000"},
      {"scale -0.5", [](AvMotion& m) { return m.scale(-0.5f); }, true, {0, 1, 2, 3}, {0, 1, 2, 3},
       -0.5f, "scaled by a factor of -0.500000"},
      {"retime 0.5", [](AvMotion& m) { return m.retime(0.5f); }, true, {0, 0.5f, 1, 1.5f},
       {0, 1, 2, 3}, 1, "Motion walk with 4 frames retimed by a factor of 0.500000"},
      {"retime 3", [](AvMotion& m) { return m.retime(3); }, true, {0, 3, 6, 9}, {0, 1, 2, 3}, 1,
       "retimed by a factor of 3.000000"},
      {"retime 0", [](AvMotion& m) { return m.retime(0); }, false, {0, 1, 2, 3}, {0, 1, 2, 3}, 1,
       "cannot be retimed by a factor of 0.000000"},
      {"retime -1", [](AvMotion& m) { return m.retime(-1); }, false, {0, 1, 2, 3}, {0, 1, 2, 3},
       1, "the factor must be positive"},
      {"trim 1 1", [](AvMotion& m) { return m.trim(1, 1); }, true, {0, 1}, {1, 2}, 1, ""},
      {"trim 0 3", [](AvMotion& m) { return m.trim(0, 3); }, true, {0}, {0}, 1, ""},
      {"trim 3 0", [](AvMotion& m) { return m.trim(3, 0); }, true, {0}, {3}, 1, ""},
      {"trim 0 0", [](AvMotion& m) { return m.trim(0, 0); }, true, {0, 1, 2, 3}, {0, 1, 2, 3}, 1,
       ""},
      {"trim 2 2", [](AvMotion& m) { return m.trim(2, 2); }, false, {0, 1, 2, 3}, {0, 1, 2, 3},
       1, "Motion walk has only 4 frames, can not be trimmed by 2 frames at front and 2 frames at back"},
      {"trim -1 0", [](AvMotion& m) { return m.trim(-1, 0); }, false, {0, 1, 2, 3},
       {0, 1, 2, 3}, 1, "trim frames can not be negative"},
  };
  const SkChannelArray layout = editLayout();
  for (const Row& row : rows) {
    AvTestLogCapture capture;
    std::unique_ptr<AvMotion> motion(cycleMotion("walk", 4));
    const std::vector<Floats> before = postures(*motion);
    EXPECT_EQ(row.edit(*motion), row.done) << row.label;
    EXPECT_EQ(keytimes(*motion), row.times) << row.label;
    ASSERT_EQ(motion->frames(), int(row.sourceFrames.size())) << row.label;
    for (int f = 0; f < motion->frames(); f++) {
      const Floats& source = before[size_t(row.sourceFrames[size_t(f)])];
      int position = 0;
      for (int c = 0; c < layout.size(); c++) {
        const SkChannel::Type type = layout.type(c);
        // Scaling touches positions alone: with factor 2 the hand's 315 in frame 3 becomes 630,
        // while angles and quaternions stay.
        const bool isPosition = type == SkChannel::XPos || type == SkChannel::YPos || type == SkChannel::ZPos;
        for (int k = 0; k < SkChannel::size(type); k++, position++)
          EXPECT_FLOAT_EQ(motion->posture(f)[position],
                          source[size_t(position)] * (isPosition ? row.positionFactor : 1.0f))
              << row.label << " frame " << f << " float " << position;
      }
    }
    if (*row.message) {
      EXPECT_TRUE(logHas(capture.lines, row.message)) << row.label;
    }
  }
}

class AvMotionEditSkeletonTest : public AvMotionEditTest {
 protected:
  void SetUp() override {
    AvMotionEditTest::SetUp();
    rig = avTestRig("rig");
    manager->addSkeleton(rig);
    AvSkeleton* big = avTestRig("big", [] {
      AvTestRigOptions options;
      options.scale = 1.5f;
      return options;
    }());
    manager->addSkeleton(big);
    walk = avTestRigMotion(rig, 5);
    walk->setName("walk");
    manager->addMotion(walk);
  }

  // Borrowed pointers: the motion belongs to the manager, so no test may delete it.
  AvSkeleton* rig = nullptr;
  AvMotion* walk = nullptr;
};

TEST_F(AvMotionEditSkeletonTest, MirrorRegistersSuffixedMotionWithItsOrigin) {
  AvMotion* mirrored = walk->mirror("", "rig");
  ASSERT_NE(mirrored, nullptr);
  EXPECT_EQ(mirrored->getName(), "walk_mirror");
  EXPECT_EQ(manager->getMotion("walk_mirror"), mirrored);
  EXPECT_EQ(mirrored->getStringAttribute("mirrorMotion"), "walk");
  EXPECT_EQ(mirrored->getStringAttribute("mirrorSkeleton"), "rig");
  AvAttribute* origin = mirrored->getAttribute("mirrorMotion");
  ASSERT_NE(origin, nullptr);
  EXPECT_EQ(origin->getAttributeInfo()->getPriority(), 110);
  EXPECT_EQ(origin->getAttributeInfo()->getDescription(),
            "Which motion has this motion been mirrored from");
  EXPECT_EQ(mirrored->frames(), walk->frames());

  // A second mirror under the same name replaces the registry entry, which frees the first.
  AvMotion* again = walk->mirror("walk_mirror", "rig");
  // From here on mirrored points to a freed motion and must not be read again.
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(manager->getMotion("walk_mirror"), again);

  EXPECT_EQ(walk->mirror("left", "nobody"), nullptr);
  EXPECT_TRUE(logged("Skeleton nobody not found. Mirror motion left not built."));
  EXPECT_EQ(manager->getMotion("left"), nullptr);
}

TEST_F(AvMotionEditSkeletonTest, MirrorChildrenRetargetAndSmoothCycleNameTheirMotions) {
  AvMotion* arms = walk->mirrorChildren("arms", "rig", "spine3");
  ASSERT_NE(arms, nullptr);
  EXPECT_EQ(manager->getMotion("arms"), arms);
  // mirrorChildren does not record the origin that mirror stores as an attribute.
  EXPECT_EQ(arms->getAttribute("mirrorMotion"), nullptr);
  EXPECT_EQ(walk->mirrorChildren("", "rig", "tail"), nullptr);
  EXPECT_EQ(walk->mirrorChildren("x", "nobody", "spine3"), nullptr);
  EXPECT_TRUE(logged("Skeleton nobody not found. Mirror motion x not built."));

  std::vector<std::string> endJoints, relativeJoints;
  std::map<std::string, GmVec> offsets;
  // No end joints, relative joints or offsets are given; the empty name is filled in as
  // walk_retarget.
  AvMotion* big = walk->retarget("", "rig", "big", endJoints, relativeJoints, offsets);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(manager->getMotion("walk_retarget"), big);
  EXPECT_EQ(walk->retarget("", "nobody", "big", endJoints, relativeJoints, offsets), nullptr);
  EXPECT_TRUE(logged("No retarget source skeleton named nobody found."));
  EXPECT_EQ(walk->retarget("", "rig", "nobody", endJoints, relativeJoints, offsets), nullptr);
  EXPECT_TRUE(logged("No retarget destination skeleton named nobody found."));

  AvMotion* smooth = walk->smoothCycle("", 0.2f);
  ASSERT_NE(smooth, nullptr);
  EXPECT_EQ(manager->getMotion("walk_smoothCycle"), smooth);
  // Guards against smoothCycle registering a plain copy, which is what the next test expects for a
  // window under one frame.
  EXPECT_NE(postures(*smooth), postures(*walk));
}

TEST_F(AvMotionEditSkeletonTest, SmoothCycleWithAWindowUnderOneFrameIsAnUnsmoothedCopy) {
  for (float interval : {0.0f, 0.05f}) {
    AvMotion* copy = walk->smoothCycle("copy", interval);
    ASSERT_NE(copy, nullptr) << interval;
    EXPECT_EQ(manager->getMotion("copy"), copy);
    EXPECT_EQ(postures(*copy), postures(*walk)) << interval;
    EXPECT_EQ(keytimes(*copy), keytimes(*walk)) << interval;
    // Clears the name for the next interval, so the second pass cannot find the first pass's
    // motion.
    manager->removeMotion(copy);
  }
}

TEST_F(AvMotionEditSkeletonTest, WithoutAnAssetManagerNothingIsBuilt) {
  // The manager is taken out of the scene services, not destroyed; the fixture's own pointer still
  // reaches it, and walk stays usable for the calls below.
  AvSceneServices::get()->setAssetManager(nullptr);
  EXPECT_EQ(walk->smoothCycle("", 0.2f), nullptr);
  EXPECT_EQ(walk->duplicateCycle(1, ""), nullptr);
  EXPECT_TRUE(logged("No asset manager to register motion walk_smoothCycle in"));
  // Put back for whatever runs after the test body, such as teardown.
  AvSceneServices::get()->setAssetManager(manager);
  EXPECT_EQ(manager->getMotion("walk_smoothCycle"), nullptr);
}

}  // namespace
