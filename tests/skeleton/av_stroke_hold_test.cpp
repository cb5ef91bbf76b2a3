/*
 * Checks motions that pause at the start or end of a gesture's stroke, together with in-place
 * frame smoothing and joint noise. Test motions are built so that each frame can be recognised by
 * its numbers; a test sets the sync points, runs one operation and traces the resulting frames
 * back to the source. Operations that edit in place are compared with a second motion built by the
 * same call, which serves as the state before the edit. Log captures are created before the call
 * whose message they have to hold, and the random generator is seeded where a test counts moved
 * frames or compares two runs.
 */
#include "skeleton/av_stroke_hold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gm/av_test_log_capture.h"
#include "gm/gm_quat.h"
#include "gm/gm_rand15.h"
#include "gm/gm_synch_points.h"
#include "motion_edit_test_support.h"
#include "motion_test_support.h"
#include "skeleton/av_motion.h"
#include "skeleton/sk_channel_array.h"

namespace {

using Floats = std::vector<float>;
using MotionPtr = std::unique_ptr<AvMotion>;

// Layout: base position and rotation, an arm rotation, and the arm's x angle, which each test
// motion sets to a value naming its frame.
constexpr int kBaseX = 0, kBaseQuat = 3, kArmQuat = 7, kFrameId = 11;

// frames frames at f * frameTime; frame f names itself idBase + f and turns the arm about z by
// armAngle(f).
MotionPtr gesture(int frames, float frameTime, float idBase = 0.0f,
                  const std::function<float(int)>& armAngle = [](int f) { return 0.05f * float(f); }) {
  // The caller owns the motion. With frames at 0 the loop adds nothing, which gives the motion
  // without frames that one refusal case needs.
  MotionPtr motion(new AvMotion);
  motion->setName("gesture");
  motion->init(editTestBaseAndArm({{"arm", SkChannel::XRot}}));
  for (int f = 0; f < frames; f++) {
    // The frame has to exist before posture(f) can hand out its floats for writing.
    motion->insert_frame(f, frameTime * float(f));
    float* p = motion->posture(f);
    // idBase shifts the base x as well as the id, so an idle motion with idBase 1000 stands far
    // away from the source, and a hold that failed to move it into place would show at once.
    p[kBaseX] = idBase + 0.1f * float(f);
    p[kBaseX + 1] = 1.0f + 0.01f * float(f);
    p[kBaseX + 2] = -0.05f * float(f);
    editTestWriteQuat(p + kBaseQuat, GmQuat(GmVec(0, 1, 0), 0.02f * float(f)));
    editTestWriteQuat(p + kArmQuat, GmQuat(GmVec(0, 0, 1), armAngle(f)));
    // These ids are whole numbers that a float holds exactly, so a smoothed id tells which frames
    // were mixed and with which weights.
    p[kFrameId] = idBase + float(f);
  }
  return motion;
}

// 31 frames over one second.
MotionPtr gesture31() { return gesture(31, 1.0f / 30.0f); }

Floats posture(const SkMotion& motion, int f) { return editTestPosture(motion, f); }

// Times are pushed in tag order, so the gmSynchPoints enumerators can index the result directly,
// as in times[gmSynchPoints::RELAX]. A negative time stands for an undefined point.
std::vector<double> syncTimes(const SkMotion& motion) {
  gmSynchPoints points = motion.synch_points();
  std::vector<double> times;
  for (int i = 0; i < gmSynchPoints::NUM_SYNCH_TAGS; i++) times.push_back(points.get_time(i));
  return times;
}

::testing::AssertionResult sameMotion(const SkMotion& a, const SkMotion& b) {
  if (a.frames() != b.frames())
    return ::testing::AssertionFailure() << a.frames() << " frames vs " << b.frames();
  for (int f = 0; f < a.frames(); f++) {
    if (a.keytime(f) != b.keytime(f)) return ::testing::AssertionFailure() << "key time " << f;
    // Has to come before the float loop, which would otherwise read past the end of a shorter
    // posture. Only the number of floats is compared, not the channels behind them.
    if (a.posture_size() != b.posture_size()) return ::testing::AssertionFailure() << "layout";
    for (int k = 0; k < a.posture_size(); k++)
      if (a.posture(f)[k] != b.posture(f)[k])
        return ::testing::AssertionFailure() << "frame " << f << " float " << k;
  }
  if (syncTimes(a) != syncTimes(b)) return ::testing::AssertionFailure() << "sync points";
  return ::testing::AssertionSuccess();
}

float quatNorm(const float* q) {
  return std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
}

// The absolute value makes q and -q, which are the same rotation, both give 1. For unit
// quaternions the dot product is the cosine of half the angle between them, so the 0.999999 used
// as a threshold below corresponds to a turn of about 0.0028 radians.
float sameRotationDot(const float* a, const float* b) {
  return std::fabs(a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]);
}

// Frame i of a hold built from a one-second source lies at i / keyDivisor; the frames show the
// source up to the held frame, the held frame extra + 1 times, then the rest of the source.
void expectHeldFrames(const SkMotion& held, const SkMotion& source, float keyDivisor,
                      int heldFrame, int extra) {
  // A fatal failure here leaves only this helper, not the test that called it; it keeps the loop
  // from reading source frames that do not exist.
  ASSERT_EQ(held.frames(), source.frames() + extra);
  for (int i = 0; i < held.frames(); i++) {
    EXPECT_FLOAT_EQ(held.keytime(i), float(i) / keyDivisor) << i;
    // With heldFrame 15 and extra 6, frames 0 to 14 map to themselves, 15 to 21 all show source
    // frame 15, 22 shows 16, and the last one, 36, shows 30.
    const int from = i < heldFrame ? i : (i <= heldFrame + extra ? heldFrame : i - extra);
    EXPECT_EQ(posture(held, i), posture(source, from)) << i;
  }
}

// The held frame is 15 and the key times run in steps of 1/31 s. A hold of 0.2 s gives 0.2 * 31 =
// 6.2, so six extra frames, and 1.5 s gives 46.5, so 46: the fraction is dropped.
TEST(AvStrokeHoldTest, PrestrokeHoldRepeatsTheStrokeStartFrame) {
  MotionPtr source = gesture31();
  source->synch_points().set_all(0, 0.2, 0.5, 0.55, -1, 0.8, 1.0);
  MotionPtr held(buildPrestrokeHoldMotion(*source, 0.2f));
  expectHeldFrames(*held, *source, 31.0f, 15, 6);
  const std::vector<double> times = syncTimes(*held);
  EXPECT_DOUBLE_EQ(times[gmSynchPoints::START], 0.0);
  EXPECT_DOUBLE_EQ(times[gmSynchPoints::READY], 0.2);
  // The pause lies before the stroke, so stroke_start itself moves by the hold, from 0.5 to 0.7,
  // along with the defined points after it, while start and ready stay.
  EXPECT_NEAR(times[gmSynchPoints::STROKE_START], 0.7, 1e-6);
  EXPECT_NEAR(times[gmSynchPoints::STROKE], 0.75, 1e-6);
  // An undefined point is not moved into the motion by the hold.
  EXPECT_LT(times[gmSynchPoints::STROKE_STOP], 0.0);
  EXPECT_NEAR(times[gmSynchPoints::RELAX], 1.0, 1e-6);
  EXPECT_NEAR(times[gmSynchPoints::STOP], 1.2, 1e-6);
  EXPECT_EQ(held->getName(), "");

  // A hold of a second or more would otherwise turn -1 into a time.
  MotionPtr longer(buildPrestrokeHoldMotion(*source, 1.5f));
  EXPECT_EQ(longer->frames(), 31 + 46);
  EXPECT_LT(syncTimes(*longer)[gmSynchPoints::STROKE_STOP], 0.0);
  EXPECT_NEAR(syncTimes(*longer)[gmSynchPoints::STOP], 2.5, 1e-6);
}

// Stroke_stop at 0.6 s falls on frame 18, and 0.2 s at 30 frames a second adds six frames. Here
// the key times keep the source's step of 1/30 s, unlike the pre-stroke hold.
TEST(AvStrokeHoldTest, PoststrokeHoldRepeatsTheStrokeEndFrame) {
  MotionPtr source = gesture31();
  source->synch_points().set_all(0, -1, 0.3, 0.4, 0.6, -1, 1.0);
  MotionPtr held(buildPoststrokeHoldMotion(*source, 0.2f, {}, 0.1f, 0.3f, nullptr));
  expectHeldFrames(*held, *source, 30.0f, 18, 6);
  const std::vector<double> times = syncTimes(*held);
  EXPECT_LT(times[gmSynchPoints::READY], 0.0);
  // The pause follows the stroke, so its end keeps its time and only later points move.
  EXPECT_DOUBLE_EQ(times[gmSynchPoints::STROKE_STOP], 0.6);
  EXPECT_LT(times[gmSynchPoints::RELAX], 0.0);
  EXPECT_NEAR(times[gmSynchPoints::STOP], 1.2, 1e-6);

  // A hold of 1.0 is the shortest that would lift an undefined relax point from -1 to 0, where it
  // would count as defined.
  MotionPtr longer(buildPoststrokeHoldMotion(*source, 1.0f, {}, 0.1f, 0.3f, nullptr));
  EXPECT_LT(syncTimes(*longer)[gmSynchPoints::RELAX], 0.0);
  EXPECT_NEAR(syncTimes(*longer)[gmSynchPoints::STOP], 2.0, 1e-6);
}

// The hold covers frames 18 to 24, seven frames filled from a four-frame idle motion; source frame
// 19 follows at 25. Both transitions are smoothed with a five-frame window.
TEST(AvStrokeHoldTest, PoststrokeIdleMotionPlaysInPlaceWithSmoothedSeams) {
  MotionPtr source = gesture31();
  source->synch_points().set_all(0, 0.1, 0.3, 0.4, 0.6, 0.7, 1.0);
  MotionPtr idle = gesture(4, 0.1f, 1000.0f);
  MotionPtr held(buildPoststrokeHoldMotion(*source, 0.2f, {"arm"}, 0.1f, 0.3f, idle.get()));
  ASSERT_EQ(held->frames(), 37);
  // Frame 17 is the last one before the hold, and its base position is where the idle motion has
  // to stand.
  const float* pinned = source->posture(17);

  // Away from the seams the idle frames cycle 0 1 2 3 0 1 2, standing where frame 17 stood.
  for (int j : {20, 21, 22}) {
    const int k = (j - 18) % 4;
    // Only the three position floats are replaced; the base rotation and the arm are still
    // expected as the idle motion has them.
    Floats expected = posture(*idle, k);
    for (int a = 0; a < 3; a++) expected[size_t(kBaseX + a)] = pinned[kBaseX + a];
    EXPECT_EQ(posture(*held, j), expected) << j;
  }
  // Seams: tent weights 1 2 3 2 1 over ninths, the base taking the last window frame.
  struct Seam {
    int frame;
    std::vector<float> ids;  // the frame ids under the window
    float baseX;
  };
  const std::vector<Seam> seams = {
      {17, {15, 16, 17, 1000, 1001}, pinned[kBaseX]},
      {18, {16, 17, 1000, 1001, 1002}, pinned[kBaseX]},
      {19, {17, 1000, 1001, 1002, 1003}, pinned[kBaseX]},
      {24, {1000, 1001, 1002, 19, 20}, source->posture(20)[kBaseX]},
      {25, {1001, 1002, 19, 20, 21}, source->posture(21)[kBaseX]},
  };
  const float weights[5] = {1, 2, 3, 2, 1};
  for (const Seam& seam : seams) {
    float expected = 0.0f;
    // For frame 17 this is (1*15 + 2*16 + 3*17 + 2*1000 + 1*1001) / 9 = 3099 / 9, about 344.33.
    // The ids near 1000 cost float precision, hence the wider tolerance below.
    for (int k = 0; k < 5; k++) expected += weights[k] / 9.0f * seam.ids[size_t(k)];
    EXPECT_NEAR(held->posture(seam.frame)[kFrameId], expected, 1e-3f) << seam.frame;
    EXPECT_FLOAT_EQ(held->posture(seam.frame)[kBaseX], seam.baseX) << seam.frame;
  }
}

// Without an idle motion the hold repeats frame 18 and noise is laid over the listed joints. The
// name "nobody" matches no joint of the motion and must not stop the arm from getting its noise.
TEST(AvStrokeHoldTest, PoststrokeNoiseMovesOnlyTheListedJointsDuringTheHold) {
  MotionPtr source = gesture31();
  source->synch_points().set_all(0, 0.1, 0.3, 0.4, 0.6, 0.7, 1.0);
  // A fixed seed makes the count of moved frames repeatable.
  gm_srand15(5);
  MotionPtr held(buildPoststrokeHoldMotion(*source, 0.2f, {"arm", "nobody"}, 0.2f, 0.3f, nullptr));
  ASSERT_EQ(held->frames(), 37);
  const float* stroke = source->posture(18);
  int moved = 0;
  for (int j = 18; j <= 24; j++) {
    const float* p = held->posture(j);
    EXPECT_NEAR(quatNorm(p + kArmQuat), 1.0f, 1e-5f) << j;
    if (sameRotationDot(p + kArmQuat, stroke + kArmQuat) < 0.999999f) moved++;
    // Overwriting the arm rotation with the source's leaves the other floats to be compared
    // exactly, which shows that the noise reached nothing else.
    Floats rest = posture(*held, j), expected = posture(*source, 18);
    for (int k = 0; k < 4; k++) rest[size_t(kArmQuat + k)] = expected[size_t(kArmQuat + k)];
    EXPECT_EQ(rest, expected) << j;
  }
  // The noise series start at 0: the first hold frame keeps the stroke's rotation.
  EXPECT_NEAR(sameRotationDot(held->posture(18) + kArmQuat, stroke + kArmQuat), 1.0f, 1e-6f);
  // Seven frames are held and the first has zero noise, so at most six can move; one more may
  // happen to pass close to zero.
  EXPECT_GE(moved, 5);
  // Frames 17 and 25 border the hold and 36 is the last; from 25 on, the source frame is six
  // lower.
  for (int j : {17, 25, 36}) EXPECT_EQ(posture(*held, j), posture(*source, j < 18 ? j : j - 6));
}

// A stroke end of 0.01 s still falls on frame 0. The error is logged, yet the hold is built:
// frames 0 to 6 repeat source frame 0 exactly although arm noise was asked for.
TEST(AvStrokeHoldTest, StrokeEndOnTheFirstFrameHoldsItWithoutNoise) {
  MotionPtr source = gesture31();
  source->synch_points().set_all(0, 0, 0, 0, 0.01, 0.5, 1.0);
  AvTestLogCapture log;
  MotionPtr held(buildPoststrokeHoldMotion(*source, 0.2f, {"arm"}, 0.5f, 0.3f, nullptr));
  EXPECT_TRUE(logHas(log.lines, "SkMotion::buildPoststrokeHoldMotion ERR: please check if the "
                                "stroke end time is set correctly!"));
  ASSERT_EQ(held->frames(), 37);
  for (int j = 0; j <= 6; j++) EXPECT_EQ(posture(*held, j), posture(*source, 0)) << j;
  EXPECT_EQ(posture(*held, 7), posture(*source, 1));
}

// Holds that cannot be placed give the source back unchanged, as a new motion.
TEST(AvStrokeHoldTest, HoldsOutsideTheMotionGiveAnUnmodifiedCopy) {
  // One refused request. Only the stroke time and the function chosen by pre matter for a row;
  // message is the part of the log text that tells the reason.
  struct Row {
    const char* label;
    double strokeStart, strokeStop;
    float hold;
    bool pre;
    int idleFrames;  // -1 none, -2 another layout
    int sourceFrames;
    const char* message;
  };
  // A stroke start equal to the last key time, 1.0, is refused like one beyond it. The 1e12 values
  // guard the conversion to int: 1e12 seconds at about 30 frames a second far exceeds the
  // 2147483647 a 32-bit int can hold.
  const std::vector<Row> rows = {
      {"undefined stroke_start", -1, 0.6, 0.2f, true, -1, 31,
       "SkMotion::buildPrestrokeHoldMotion ERR: the stroke_start time of motion gesture is "
       "undefined or lies outside its 31 frames"},
      {"stroke_start past the end", 2.0, 0.6, 0.2f, true, -1, 31, "lies outside its 31 frames"},
      {"stroke_start on the end", 1.0, 0.6, 0.2f, true, -1, 31, "lies outside its 31 frames"},
      {"stroke_start far past the end", 1e12, 0.6, 0.2f, true, -1, 31,
       "lies outside its 31 frames"},
      {"negative pre-stroke hold", 0.5, 0.6, -0.1f, true, -1, 31,
       "hold time -0.100000 is not valid"},
      {"undefined stroke_stop", 0.5, -1, 0.2f, false, -1, 31,
       "SkMotion::buildPoststrokeHoldMotion ERR: the stroke_stop time of motion gesture"},
      {"stroke_stop past the end", 0.5, 1.5, 0.2f, false, -1, 31, "lies outside its 31 frames"},
      {"negative post-stroke hold", 0.5, 0.6, -0.5f, false, -1, 31, "is not valid"},
      {"idle motion without frames", 0.5, 0.6, 0.2f, false, 0, 31,
       "has no frames or another channel layout"},
      {"idle motion of another layout", 0.5, 0.6, 0.2f, false, -2, 31,
       "has no frames or another channel layout"},
      {"one-frame source", 0.0, 0.0, 0.2f, true, -1, 1, "motion gesture has no duration"},
      {"pre-stroke hold of more frames than an int counts", 0.5, 0.6, 1e12f, true, -1, 31,
       "is too long"},
      {"post-stroke idle hold of more frames than an int counts", 0.5, 0.6, 1e12f, false, 4, 31,
       "is too long"},
  };
  for (const Row& row : rows) {
    MotionPtr source = gesture(row.sourceFrames, 1.0f / 30.0f);
    source->synch_points().set_all(0, 0.1, row.strokeStart, -1, row.strokeStop, 0.7, 1.0);
    MotionPtr idle;
    if (row.idleFrames >= 0) idle = gesture(row.idleFrames, 0.1f);
    if (row.idleFrames == -2) {
      idle.reset(new AvMotion);
      idle->init(editTestLayout({{"arm", SkChannel::Quat}}));
      idle->insert_frame(0, 0.0f);
      editTestWriteQuat(idle->posture(0), GmQuat());
    }
    // A new capture for each row keeps a message logged by an earlier row from satisfying this
    // one.
    AvTestLogCapture log;
    MotionPtr result(row.pre ? buildPrestrokeHoldMotion(*source, row.hold)
                             : buildPoststrokeHoldMotion(*source, row.hold, {"arm"}, 0.1f, 0.3f,
                                                         idle.get()));
    ASSERT_NE(result, nullptr) << row.label;
    // The result must be a separate object, because both unique_ptrs delete what they hold.
    EXPECT_NE(result.get(), source.get()) << row.label;
    EXPECT_TRUE(sameMotion(*result, *source)) << row.label;
    EXPECT_TRUE(logHas(log.lines, row.message)) << row.label;
  }
}

// A mask needs a centre frame, so its size has to be odd and positive; -3 is odd and still
// refused. A refused call returns false and leaves the motion as it was.
TEST(AvStrokeHoldTest, SmoothingRefusesEvenAndEmptyMasks) {
  MotionPtr motion = gesture(8, 0.1f);
  const MotionPtr untouched = gesture(8, 0.1f);
  AvTestLogCapture log;
  for (int size : {4, 0, -3, 2}) {
    EXPECT_FALSE(smoothAtFrame(3, *motion, size)) << size;
  }
  EXPECT_TRUE(logHas(log.lines, "SkMotion::smoothAtFrame Warning: mask size has to be odd number."));
  for (const Floats& mask : {Floats{}, Floats{0.5f, 0.5f}}) {
    EXPECT_FALSE(smoothByMask(*motion, {2, 3}, mask)) << mask.size();
  }
  EXPECT_TRUE(logHas(log.lines, "SkMotion::smoothByMask Warning: mask size has to be odd number or non-zero."));
  EXPECT_TRUE(sameMotion(*motion, *untouched));
}

// With a single weight of 1 the window is the frame itself, so smoothing must give it back,
// including the base that is taken from the last window frame. Rotations are compared up to sign
// and rounding.
TEST(AvStrokeHoldTest, OneWeightMaskKeepsTheFrames) {
  MotionPtr motion = gesture(8, 0.1f);
  const MotionPtr untouched = gesture(8, 0.1f);
  ASSERT_TRUE(smoothByMask(*motion, {0, 3, 7}, {1.0f}));
  for (int f = 0; f < 8; f++) {
    for (int k : {kBaseX, kBaseX + 1, kBaseX + 2, kFrameId})
      EXPECT_FLOAT_EQ(motion->posture(f)[k], untouched->posture(f)[k]) << f << " " << k;
    for (int q : {kBaseQuat, kArmQuat})
      EXPECT_NEAR(sameRotationDot(motion->posture(f) + q, untouched->posture(f) + q), 1.0f, 1e-6f);
  }
}

// Expected ids are 4/9 for frame 0 and 10/9 for frame 1. If frame 1 read the new frame 0 instead
// of the old one, its weight of 3 would add 3 * (4/9) / 9, about 0.15, far more than the
// tolerance.
TEST(AvStrokeHoldTest, SmoothingAtTheFirstFrameClampsTheWindowAndReadsOldValues) {
  MotionPtr motion = gesture(8, 0.1f);
  const MotionPtr untouched = gesture(8, 0.1f);
  // Frames -1, 0 and 1 asked for; -1 is not in the motion.
  ASSERT_TRUE(smoothAtFrame(0, *motion, 5));
  // Frame 0: positions -2, -1, 0 all read frame 0 (weights 1, 2, 3), then frames 1 and 2.
  EXPECT_NEAR(motion->posture(0)[kFrameId], (2.0f * 1 + 1.0f * 2) / 9.0f, 1e-6f);
  // Frame 1 is smoothed from frame 0 as it was before the call: 0 0 1 2 3.
  EXPECT_NEAR(motion->posture(1)[kFrameId], (3.0f * 1 + 2.0f * 2 + 1.0f * 3) / 9.0f, 1e-6f);
  // Size 5 changes only the given frame and its direct neighbours, so frame 2 is read but not
  // written.
  EXPECT_EQ(motion->posture(2)[kFrameId], 2.0f);
  // The base takes the last window frame: 2 for frame 0, 3 for frame 1.
  EXPECT_EQ(motion->posture(0)[kBaseX], untouched->posture(2)[kBaseX]);
  EXPECT_EQ(motion->posture(1)[kBaseX + 2], untouched->posture(3)[kBaseX + 2]);
  EXPECT_EQ(Floats(motion->posture(1) + kBaseQuat, motion->posture(1) + kBaseQuat + 4),
            Floats(untouched->posture(3) + kBaseQuat, untouched->posture(3) + kBaseQuat + 4));

  AvTestLogCapture log;
  // A frame outside the motion is logged and skipped while the call still succeeds. The weights
  // are used as given, not scaled to sum to 1, so the id becomes 4 + 5 + 6 = 15.
  ASSERT_TRUE(smoothByMask(*motion, {5, 8, -1}, {1.0f, 1.0f, 1.0f}));
  EXPECT_TRUE(logHas(log.lines, "frame 8 lies outside the 8 frames of motion gesture"));
  EXPECT_NEAR(motion->posture(5)[kFrameId], 4.0f + 5.0f + 6.0f, 1e-5f);
}

TEST(AvStrokeHoldTest, SmoothedRotationsComposeWeightedTurns) {
  // Turns growing with the square of the frame, so that a weighted mean differs from the
  // centre frame's own turn; all wide enough for the slerp proper, not its linear shortcut.
  MotionPtr motion = gesture(11, 0.1f, 0.0f, [](int f) { return 0.7f + 0.02f * float(f * f); });
  ASSERT_TRUE(smoothAtFrame(5, *motion, 5));
  // The weights sum to 1: 0.7 + sum over k of w(k) * 0.02 (5 + k)^2 = 0.7 + 0.02 (25 + 12 / 9)
  const float expected = 0.7f + 0.02f * (25.0f + 12.0f / 9.0f);
  EXPECT_TRUE(sameRotation(quatAt(motion->posture(5) + kArmQuat), rotationAbout('Z', expected * 180.0f / 3.1415927f), 1e-5f));
  EXPECT_NEAR(quatNorm(motion->posture(5) + kArmQuat), 1.0f, 1e-6f);
}

// Here -1 as start and end selects the whole motion, which the second run confirms by giving 0 and
// 19 with the same seed and getting identical floats.
TEST(AvStrokeHoldTest, JointNoiseStaysNormalisedAndTouchesOnlyItsRange) {
  MotionPtr motion = gesture(20, 0.1f);
  const MotionPtr untouched = gesture(20, 0.1f);
  gm_srand15(9);
  ASSERT_TRUE(addJointNoise(-1, *motion, {"arm", "nobody"}, -1, 0.5f, 0.37f));
  int moved = 0;
  for (int f = 0; f < 20; f++) {
    const float* p = motion->posture(f);
    EXPECT_NEAR(quatNorm(p + kArmQuat), 1.0f, 1e-5f) << f;
    if (sameRotationDot(p + kArmQuat, untouched->posture(f) + kArmQuat) < 0.999999f) moved++;
    Floats rest = posture(*motion, f), expected = posture(*untouched, f);
    for (int k = 0; k < 4; k++) rest[size_t(kArmQuat + k)] = expected[size_t(kArmQuat + k)];
    EXPECT_EQ(rest, expected) << f;
  }
  EXPECT_GE(moved, 15);

  // The same seed draws the same noise.
  MotionPtr again = gesture(20, 0.1f);
  // Seeding again right before the call is what makes both runs draw the same numbers.
  gm_srand15(9);
  ASSERT_TRUE(addJointNoise(0, *again, {"arm", "nobody"}, 19, 0.5f, 0.37f));
  EXPECT_TRUE(sameMotion(*again, *motion));

  // Sampled at whole numbers the noise is zero everywhere.
  MotionPtr whole = gesture(20, 0.1f);
  ASSERT_TRUE(addJointNoise(2, *whole, {"arm"}, 12, 0.5f, 1.0f));
  for (int f = 0; f < 20; f++)
    EXPECT_NEAR(sameRotationDot(whole->posture(f) + kArmQuat, untouched->posture(f) + kArmQuat), 1.0f, 1e-6f);

  // A negative frequency spans one cycle over the range: only the range's frames move.
  MotionPtr spanned = gesture(20, 0.1f);
  ASSERT_TRUE(addJointNoise(4, *spanned, {"arm"}, 9, 0.5f, -1.0f));
  // Frames 3 and 10 are the direct neighbours of the range 4 to 9, so an error of one at either
  // end would show here.
  for (int f : {0, 3, 10, 19}) EXPECT_EQ(posture(*spanned, f), posture(*untouched, f)) << f;
}

TEST(AvStrokeHoldTest, JointNoiseRefusesRangesOutsideTheMotion) {
  struct Row {
    int start, end;
  };
  // In turn: an end one past the last frame 19, a reversed range, a start and an end below the
  // special value -1, and a start beyond the motion with the end left at -1.
  for (const Row& row : std::vector<Row>{{5, 20}, {10, 3}, {-2, 5}, {0, -3}, {25, -1}}) {
    MotionPtr motion = gesture(20, 0.1f);
    AvTestLogCapture log;
    EXPECT_FALSE(addJointNoise(row.start, *motion, {"arm"}, row.end, 0.5f, 0.3f))
        << row.start << " " << row.end;
    EXPECT_TRUE(logHas(log.lines, "no noise added")) << row.start << " " << row.end;
    EXPECT_TRUE(sameMotion(*motion, *gesture(20, 0.1f)));
  }
  // Without frames even the whole-motion request has nothing to cover and is refused.
  MotionPtr empty(new AvMotion);
  EXPECT_FALSE(addJointNoise(-1, *empty, {"arm"}, -1, 0.5f, 0.3f));
}

}  // namespace
