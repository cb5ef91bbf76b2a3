/*
 * Drives the gaze controller through a rigged skeleton, one evaluation per step, and checks the
 * angles, speeds and log lines that come out. A test usually picks the first and last key of the
 * joints that take part, sets a target, steps the rig, and then measures where an eye or the skull
 * points, or reads the rotations in the frame buffer. The rig moves its clock after each step, so
 * an evaluation sees the time reached by the steps before it; the tests of speed, duration and a
 * stopped clock depend on that. Log capture shows that a repeated fault is told of once and not on
 * every frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "controllers/me_ct_gaze.h"
#include "gm/av_test_log_capture.h"
#include "me_ct_gaze_rig.h"

namespace {

const double kRadians = 0.017453292519943295;
// The rig's eyes and the point midway between them.
const GmVec kEyeLeft(3.2f, 163.0f, 9.0f);
const GmVec kEyesMiddle(0.0f, 163.0f, 9.0f);

// A point at the distance from the eyes' middle, heading degrees toward +x and pitch degrees up.
GmVec from_eyes(double heading, double pitch, double distance) {
  const double h = heading * kRadians, p = pitch * kRadians;
  // Heading 0 and pitch 0 look along +z, so from_eyes(0, 0, 300) is (0, 163, 309). The cosine of
  // the pitch shortens the level part, which keeps the point exactly the given distance away.
  return kEyesMiddle + GmVec(float(std::sin(h) * std::cos(p) * distance),
                             float(std::sin(p) * distance),
                             float(std::cos(h) * std::cos(p) * distance));
}

// Counts the captured lines that contain the text, not its occurrences: a line holding it twice
// counts once. Callers pass only the stable part of a message.
int count_lines(const AvTestLogCapture& log, const std::string& text) {
  int n = 0;
  for (const std::string& line : log.lines)
    if (line.find(text) != std::string::npos) n++;
  return n;
}

// Scans the whole buffer and not just the gaze's own channels, so a NaN or infinity written to a
// wrong place is found too.
bool buffer_finite(MeGazeRig& rig) {
  const GmBuffer<float>& buffer = rig.root->getFrameData().buffer();
  for (int i = 0; i < buffer.size(); i++)
    if (!std::isfinite(buffer[i])) return false;
  return true;
}

TEST(MeCtGazeEvaluate, EyesSettleOnATargetInsideTheirLimits) {
  // These directions stay well within the eyes' 35 degrees of pitch and 40 of heading, so the eyes
  // alone can reach them. Each target gets a new rig, so no pose carries over from the one before.
  for (const GmVec& target : {from_eyes(20, 10, 150), from_eyes(-25, -15, 80), from_eyes(0, 0, 300)}) {
    MeGazeRig rig;
    MeCtGaze* gaze = rig.add_gaze(MeCtGaze::KeyEyes, MeCtGaze::KeyEyes);
    gaze->set_target(target.x, target.y, target.z);
    rig.run(1.0);
    EXPECT_LT(rig.angle_to("eyeball_left", target), 0.5);
    EXPECT_LT(rig.angle_to("eyeball_right", target), 0.5);
  }
}

TEST(MeCtGazeEvaluate, EyesStopAtTheirLimitForATargetOutside) {
  MeGazeRig rig;
  MeCtGaze* gaze = rig.add_gaze(MeCtGaze::KeyEyes, MeCtGaze::KeyEyes);
  // Straight to the side of the left eye, a heading of 90 degrees. The eye has to stop at 40, and
  // the clamp must not add any pitch, hence the check that y stays 0.
  const GmVec target = kEyeLeft + GmVec(100.0f, 0.0f, 0.0f);
  gaze->set_target(target.x, target.y, target.z);
  rig.run(1.0);
  EXPECT_NEAR(rig.heading("eyeball_left"), 40.0, 0.5);
  EXPECT_NEAR(rig.forward("eyeball_left").y, 0.0, 1e-3);
  // Up beyond the pitch limit: pitch up is held at 35 degrees, still upward.
  gaze->set_target(kEyeLeft.x, kEyeLeft.y + 100.0f, kEyeLeft.z + 20.0f);
  rig.run(1.0);
  const GmVec f = rig.forward("eyeball_left");
  // The target lies atan(100 / 20), about 79 degrees, up. The arcsine of the forward vector's
  // height gives the pitch with its sign, so an eye clamped to the downward side would fail.
  EXPECT_NEAR(std::asin(double(f.y)) / kRadians, 35.0, 0.5);
}

TEST(MeCtGazeEvaluate, WholeBodyTurnsAndTheEyesEndOnTheTarget) {
  MeGazeRig rig;
  MeCtGaze* gaze = rig.add_gaze(MeCtGaze::KeyBack, MeCtGaze::KeyEyes);
  // At 70 degrees the target is beyond the eyes' own 40, so about 30 degrees have to come from the
  // joints below them. That is why the eyes can only land on it if the turn is shared.
  const GmVec target = from_eyes(70, 0, 150);
  gaze->set_target(target.x, target.y, target.z);
  rig.run(8.0);
  EXPECT_LT(rig.angle_to("eyeball_left", target), 0.5);
  EXPECT_LT(rig.angle_to("eyeball_right", target), 0.5);
  // The turn is shared: the skull has turned most of the way, the spine a little.
  EXPECT_GT(rig.heading("skullbase"), 20.0);
  EXPECT_GT(rig.heading("spine1"), 1.0);
  EXPECT_LT(rig.heading("skullbase"), 70.0);
  EXPECT_TRUE(buffer_finite(rig));
}

TEST(MeCtGazeEvaluate, NeckAimsTheHeadsLineOfSightThroughTheTarget) {
  MeGazeRig rig;
  MeCtGaze* gaze = rig.add_gaze(MeCtGaze::KeyNeck, MeCtGaze::KeyNeck);
  for (const GmVec& target : {from_eyes(50, 0, 200), from_eyes(-20, 15, 120)}) {
    gaze->set_target(target.x, target.y, target.z);
    rig.run(6.0);
    // The head's line of sight starts at its eye point, carried by the skull.
    const qarn::vector_t offset = gaze->joint(MeCtGaze::Skullbase).forward_offset;
    const GmMat& skull = rig.gmat("skullbase");
    const GmVec origin = GmVec(float(offset.x), float(offset.y), float(offset.z)) * skull;
    EXPECT_LT(MeGazeRig::degrees_between(rig.forward("skullbase"), target - origin), 0.5);
  }
}

TEST(MeCtGazeEvaluate, FollowsAMovingTargetWithoutOvershoot) {
  MeGazeRig rig;
  MeCtGaze* gaze = rig.add_gaze(MeCtGaze::KeyEyes, MeCtGaze::KeyEyes);
  gaze->set_smooth(0.6f, 0.5f, 0.7f);
  double target_heading = 0.0;
  // Below any heading expected here, so the check against the previous frame passes on the first
  // one.
  double previous = -1.0;
  for (int frame = 0; frame < 150; frame++) {
    // 25 degrees per second for a second, then still.
    if (frame < 30) target_heading += 25.0 / 30.0;
    // Built around the left eye's pivot and not the eyes' middle, so target_heading is exactly the
    // heading that eye needs and can serve as a strict upper bound.
    const GmVec target = kEyeLeft + GmVec(float(std::sin(target_heading * kRadians) * 200.0), 0.0f,
                                          float(std::cos(target_heading * kRadians) * 200.0));
    gaze->set_target(target.x, target.y, target.z);
    rig.step();
    const double heading = rig.heading("eyeball_left");
    // The two bounds together rule out overshoot and swinging back: the eye may lag behind the
    // target but neither pass it nor turn away from it. The small tolerances only absorb rounding.
    EXPECT_LE(heading, target_heading + 1e-3) << frame;
    EXPECT_GE(heading, previous - 1e-6) << frame;
    previous = heading;
  }
  EXPECT_NEAR(previous, 25.0, 0.5);
}

TEST(MeCtGazeEvaluate, SpeedsLimitEachStep) {
  MeGazeRig rig;
  MeCtGaze* gaze = rig.add_gaze(MeCtGaze::KeyEyes, MeCtGaze::KeyEyes);
  const GmVec target = kEyeLeft + GmVec(float(std::sin(30 * kRadians) * 100), 0.0f,
                                        float(std::cos(30 * kRadians) * 100));
  gaze->set_target(target.x, target.y, target.z);
  // The first evaluation after a start counts as a millisecond: at 5000 degrees per second that
  // is 5 degrees.
  rig.step(0.1);
  EXPECT_NEAR(rig.heading("eyeball_left"), 5.0, 1e-3);

  // Only the eye speed changes; the head speed is passed back as it was. At 100 degrees per second
  // a step of 0.1 adds 10, so 5 becomes 15, then 25, and the third step covers just the 5 degrees
  // that are left.
  gaze->set_speed(gaze->head_speed(), 100.0f);
  for (double expected : {15.0, 25.0, 30.0, 30.0}) {
    rig.step(0.1);
    EXPECT_NEAR(rig.heading("eyeball_left"), expected, 1e-3);
  }
  // A restart measures from where the eyes are.
  gaze->start(rig.time);
  // Straight ahead of the eye, so it now turns back toward 0. The evaluation after the restart
  // again counts as a millisecond, whatever the step's length: 100 * 0.001 takes 0.1 degrees off
  // the 30.
  gaze->set_target(kEyeLeft.x, kEyeLeft.y, kEyeLeft.z + 100.0f);
  rig.step(0.1);
  EXPECT_NEAR(rig.heading("eyeball_left"), 30.0 - 0.1, 1e-3);
}

TEST(MeCtGazeEvaluate, PriorityJointSharesTurnAndSpeed) {
  MeGazeRig rig;
  MeCtGaze* gaze = rig.add_gaze(MeCtGaze::KeyBack, MeCtGaze::KeyEyes);
  gaze->set_priority_joint(3);
  gaze->set_speed(600.0f, 5000.0f);
  rig.step();
  // With priority joint 3, a joint j below it takes 1 / (4 - j) of the turn still to be made, and
  // the joints from 3 on take all of it.
  const double shares[8] = {1.0 / 4, 1.0 / 3, 1.0 / 2, 1, 1, 1, 1, 1};
  double total = 0.0;
  // The total runs over the six joints that share the head speed, 1/4 + 1/3 + 1/2 + 3 = 4.0833.
  // Joint 0 then gets 600 * 0.25 / 4.0833, about 36.7, and joint 3 about 146.9, so the six speeds
  // add up to 600 again.
  for (int j = 0; j < 6; j++) total += shares[j];
  for (int j = 0; j < 8; j++) {
    SCOPED_TRACE(j);
    EXPECT_NEAR(gaze->joint(j).task_share, shares[j], 1e-6);
    if (j < 6) {
      EXPECT_NEAR(gaze->joint(j).speed, 600.0 * shares[j] / total, 1e-3);
    }
  }
  // The eye speed is given to an eye whole, not divided by shares.
  EXPECT_FLOAT_EQ(gaze->joint(MeCtGaze::EyeballLeft).speed, 5000.0f);
}

TEST(MeCtGazeEvaluate, TimeHintSetsTheHeadSpeedFromTheAngleToTurn) {
  MeGazeRig rig;
  MeCtGaze* gaze = rig.add_gaze(MeCtGaze::KeyBack, MeCtGaze::KeyEyes);
  // 30 degrees aside at the height of the head's eye point, 6.4 ahead of the eyes.
  const GmVec eye_point = kEyesMiddle + GmVec(0.0f, 0.0f, 6.4f);
  // Placed around the head's eye point, since the angle to turn is measured from there: 30 degrees
  // in a hinted 1 second makes a head speed of 30.
  const GmVec target = eye_point + GmVec(float(std::sin(30 * kRadians) * 100), 0.0f,
                                         float(std::cos(30 * kRadians) * 100));
  gaze->set_target(target.x, target.y, target.z);
  gaze->set_time_hint(1.0f);
  rig.step();
  EXPECT_NEAR(gaze->head_speed(), 30.0, 0.01);

  // A hint of no time keeps the speed it has.
  gaze->set_time_hint(0.0f);
  // The restart makes the next step a first evaluation again, where a hint would be turned into a
  // speed. Dividing the angle by a hint of 0 would give no finite number.
  gaze->start(rig.time);
  rig.step();
  EXPECT_TRUE(std::isfinite(gaze->head_speed()));
  EXPECT_NEAR(gaze->head_speed(), 30.0, 0.01);
}

TEST(MeCtGazeEvaluate, ZeroWeightLeavesTheBufferAlone) {
  MeGazeRig rig;
  SkJoint* eye = rig.skeleton->search_joint("eyeball_left");
  // Gives the eye a rotation other than the identity, so that a gaze writing a rest pose would be
  // noticed.
  eye->quat()->value(GmQuat(GmVec(0, 1, 0), 0.3f));
  MeCtGaze* gaze = rig.add_gaze(MeCtGaze::KeyNeck, MeCtGaze::KeyEyes);
  gaze->set_blend(MeCtGaze::KeyEyes, 0.0f);
  gaze->set_target(100, 163, 100);
  rig.step();
  const GmQuat expected(GmVec(0, 1, 0), 0.3f);
  const float* q = rig.quat("eyeball_left");
  EXPECT_FLOAT_EQ(q[0], expected.w);
  EXPECT_FLOAT_EQ(q[2], expected.y);
  // The channel must not be marked as written either, while the skull, which keeps its weight,
  // shows that the gaze did run.
  EXPECT_FALSE(rig.written("eyeball_left"));
  EXPECT_TRUE(rig.written("skullbase"));
}

// While the gaze's clock stands still every joint keeps its rotation, whatever the body and the
// target do; settings that are not numbers are still told of; once the clock moves on, the joints
// turn toward where the target went.
TEST(MeCtGazeEvaluate, AClockThatStandsStillHoldsEveryJoint) {
  AvTestLogCapture log;
  MeGazeRig rig;
  MeCtGaze* gaze = rig.add_gaze(MeCtGaze::KeyBack, MeCtGaze::KeyEyes);
  gaze->set_target(60.0f, 170.0f, 120.0f);
  rig.run(0.5);
  // The rig moves its clock after each step: this one is the last that moves the joints.
  rig.step(0.0);
  // Copies the four floats of each joint, because the pointers lead into the rig's live data,
  // which later steps may change.
  std::vector<std::vector<float>> held;
  for (int j = 0; j < MeCtGaze::JointCount; j++) {
    const float* q = rig.quat(MeCtGaze::joint_name(j));
    ASSERT_NE(q, nullptr);
    held.emplace_back(q, q + 4);
  }
  SkJoint* base = rig.skeleton->search_joint("base");
  const GmVec target(-80.0f, 140.0f, 90.0f);
  gaze->set_target(target.x, target.y, target.z);
  for (int frame = 0; frame < 4; frame++) {
    // Turns and moves the body a little more on each frame, so a gaze that solved again from the
    // current pose would give different rotations.
    base->quat()->value(GmQuat(GmVec(0, 1, 0), 0.1f * float(frame + 1)));
    base->pos()->value(0, float(frame));
    rig.step(0.0);
    for (int j = 0; j < MeCtGaze::JointCount; j++) {
      const float* q = rig.quat(MeCtGaze::joint_name(j));
      for (int i = 0; i < 4; i++)
        EXPECT_NEAR(q[i], held[size_t(j)][size_t(i)], 1e-6) << MeCtGaze::joint_name(j) << " " << frame;
    }
  }
  // NaN in all four limits leaves the eyes without a usable rotation. The message has to appear
  // although the clock stands still, and the buffer has to keep finite values.
  gaze->set_limit(MeCtGaze::KeyEyes, std::nanf(""), std::nanf(""), std::nanf(""), std::nanf(""));
  rig.step(0.0);
  EXPECT_EQ(count_lines(log, "'eyeball_left' gave no finite rotation"), 1);
  EXPECT_TRUE(buffer_finite(rig));
  // Pitch up, pitch down, heading and roll, in that order; usable limits are needed again before
  // the eyes can move on to the target.
  gaze->set_limit(MeCtGaze::KeyEyes, -35.0f, 35.0f, 40.0f, 0.0f);
  rig.run(2.0);
  EXPECT_LT(rig.angle_to("eyeball_left", target), 1.0);
}

TEST(MeCtGazeEvaluate, NoNumberThatIsNotFiniteReachesTheBuffer) {
  struct Row {
    const char* name;
    GmVec target;
  };
  // Places where a direction or a turning axis is undefined: a target on a pivot leaves a vector
  // of length 0, and one straight behind can be reached by turning to either side.
  const std::vector<Row> rows = {
      {"at an eye", kEyeLeft},
      {"at the eye point", kEyesMiddle + GmVec(0, 0, 6.4f)},
      {"at the skull", GmVec(0, 155, 0)},
      {"at the lowest spine joint", GmVec(0, 110, 0)},
      {"straight behind", GmVec(0, 163, -300)},
      {"straight above", GmVec(0, 400, 9)},
      {"straight below", GmVec(0, -400, 9)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MeGazeRig rig;
    MeCtGaze* gaze = rig.add_gaze(MeCtGaze::KeyBack, MeCtGaze::KeyEyes);
    gaze->set_target(row.target.x, row.target.y, row.target.z);
    // Checked after every step, because the pose changes as the joints turn and can become
    // degenerate later than the first frame.
    for (int i = 0; i < 60; i++) {
      rig.step();
      ASSERT_TRUE(buffer_finite(rig)) << i;
    }
  }
}

TEST(MeCtGazeEvaluate, MissingJointsAreLoggedOnceAndTheOthersStillMove) {
  AvTestLogCapture log;
  MeGazeRig rig({"spine4", "eyeball_right"});
  MeCtGaze* gaze = rig.add_gaze(MeCtGaze::KeyBack, MeCtGaze::KeyEyes);
  const GmVec target = from_eyes(30, 0, 150);
  gaze->set_target(target.x, target.y, target.z);
  rig.run(5.0);
  // The joints are missing on every evaluation of the 5 seconds, yet each is named in a single
  // line.
  EXPECT_EQ(count_lines(log, "'spine4' NOT FOUND in skeleton"), 1);
  EXPECT_EQ(count_lines(log, "'eyeball_right' NOT FOUND in skeleton"), 1);
  EXPECT_FALSE(gaze->joint(MeCtGaze::Spine4).active);
  EXPECT_TRUE(gaze->joint(MeCtGaze::Spine5).active);
  EXPECT_LT(rig.angle_to("eyeball_left", target), 0.5);
  EXPECT_TRUE(buffer_finite(rig));

  // Settings that are not numbers leave the channel alone, with one line.
  gaze->set_limit(MeCtGaze::KeyEyes, std::nanf(""), std::nanf(""), std::nanf(""), std::nanf(""));
  rig.run(1.0);
  EXPECT_TRUE(buffer_finite(rig));
  EXPECT_EQ(count_lines(log, "'eyeball_left' gave no finite rotation"), 1);
}

TEST(MeCtGazeEvaluate, WithoutChannelsNothingIsFound) {
  AvTestLogCapture log;
  MeCtGaze gaze;
  gaze.init(0, 3, static_cast<SkSkeleton*>(nullptr), nullptr);
  gaze.start(0.0);
  // A frame with no context and an empty buffer that answers -1 for every channel, so there is no
  // valid place to write to.
  struct NoFrame : MeFrameData {
    MeControllerContext* context() const override { return nullptr; }
    int buffer_index(int) const override { return -1; }
    GmBuffer<float>& buffer() override { return data; }
    void channel_updated(int) override {}
    bool is_channel_updated(int) const override { return false; }
    GmBuffer<float> data;
  } frame;
  // The controller still reports success with nothing to move. Each of its eight joints gets its
  // own line, besides the single line for the whole.
  EXPECT_TRUE(gaze.controller_evaluate(0.0, frame));
  EXPECT_EQ(count_lines(log, "No gazing channels found."), 1);
  EXPECT_EQ(count_lines(log, "NOT FOUND in skeleton"), 8);
  EXPECT_EQ(gaze.skeleton(), nullptr);
}

TEST(MeCtGazeEvaluate, DurationEndsTheController) {
  MeGazeRig rig;
  MeCtGaze* gaze = rig.add_gaze(MeCtGaze::KeyEyes, MeCtGaze::KeyEyes);
  gaze->set_duration(0.5f);
  // Five steps of 0.125 evaluate at 0 to 0.5 seconds after the start, and reaching the duration
  // exactly does not end the gaze. The sixth, at 0.625, does. Eighths are exact in binary, so no
  // rounding blurs the boundary.
  rig.run(0.625, 0.125);
  EXPECT_TRUE(gaze->active());
  rig.step(0.125);
  EXPECT_FALSE(gaze->active());
}

TEST(MeCtGazeEvaluate, FollowsAJointTargetAndKeepsItsSkeletonAlive) {
  MeGazeRig rig;
  MeCtGaze* gaze = rig.add_gaze(MeCtGaze::KeyEyes, MeCtGaze::KeyEyes);
  // Another character's skeleton, moved by hand.
  AvSkeleton* other = me_ct_gaze_skeleton();
  other->ref();
  SkJoint* base = other->root();
  base->pos()->value(0, 80.0f);
  base->pos()->value(2, 150.0f);
  // The offset is added to the skull joint at (80, 155, 150), which gives the point (80, 163, 159)
  // checked below.
  gaze->set_target_joint(other->search_joint("skullbase"), 0, 8, 9);
  rig.run(0.5);
  const GmVec target(80.0f, 163.0f, 159.0f);
  EXPECT_LT(rig.angle_to("eyeball_left", target), 0.5);

  base->pos()->value(0, -60.0f);
  rig.run(0.5);
  EXPECT_LT(rig.angle_to("eyeball_left", GmVec(-60.0f, 163.0f, 159.0f)), 0.5);

  // The other character goes; its skeleton stays while the gaze looks at it, also when the gaze
  // moves on to another of its joints.
  other->unref();
  rig.run(0.5);
  EXPECT_LT(rig.angle_to("eyeball_left", GmVec(-60.0f, 163.0f, 159.0f)), 0.5);
  // The test has given up its own reference, so this lookup relies on the one the gaze holds. Both
  // joints belong to the same skeleton: letting the old target go before holding the new one would
  // free it in between.
  gaze->set_target_joint(other->search_joint("spine3"), 0, 0, 0);
  rig.run(0.5);
  EXPECT_LT(rig.angle_to("eyeball_left", GmVec(-60.0f, 130.0f, 150.0f)), 0.5);
}

TEST(MeCtGazeEvaluate, PawnTargetsAreFoundByNameEveryFrame) {
  MeGazeRig rig;
  MeCtGaze* gaze = rig.add_gaze(MeCtGaze::KeyEyes, MeCtGaze::KeyEyes);
  AvSkeleton* ball = avTestSkeleton("ball", {{"world_offset", "", GmVec(0.0f, 170.0f, 0.0f)}});
  ball->ref();
  SkJoint* offset = ball->root();
  offset->pos()->value(0, 50.0f);
  offset->pos()->value(2, 120.0f);
  rig.scope.scene().pawns["ball"] = ball;

  AvTestLogCapture log;
  gaze->set_target_pawn("ball", 0, 0, 0);
  rig.run(0.5);
  const GmVec first(50.0f, 170.0f, 120.0f);
  EXPECT_LT(rig.angle_to("eyeball_left", first), 0.5);
  // Moves the pawn without setting the target again, so the gaze has to read its position afresh.
  offset->pos()->value(0, -50.0f);
  rig.run(0.5);
  EXPECT_LT(rig.angle_to("eyeball_left", GmVec(-50.0f, 170.0f, 120.0f)), 0.5);

  // The pawn goes: the gaze holds its last target and says so once.
  rig.scope.scene().pawns.erase("ball");
  ball->unref();
  rig.run(0.5);
  EXPECT_LT(rig.angle_to("eyeball_left", GmVec(-50.0f, 170.0f, 120.0f)), 0.5);
  EXPECT_EQ(count_lines(log, "target pawn 'ball' not found"), 1);
  float x, y, z;
  EXPECT_EQ(gaze->get_target_joint(x, y, z), nullptr);
}

TEST(MeCtGazeEvaluate, ANewSkeletonUnderTheTreeIsLookedUpAfresh) {
  MeGazeRig rig;
  MeCtGaze* gaze = rig.add_gaze(MeCtGaze::KeyBack, MeCtGaze::KeyEyes);
  const GmVec target = from_eyes(25, 5, 150);
  gaze->set_target(target.x, target.y, target.z);
  rig.run(1.0);
  // The old skeleton is freed when the root lets it go.
  rig.root->removeAllSkeletons();
  // Points the rig's helpers at the new skeleton as well; they would otherwise measure freed
  // joints.
  rig.skeleton = me_ct_gaze_skeleton();
  rig.root->addSkeleton("rig", rig.skeleton);
  rig.run(6.0);
  // The aim is checked besides the pointer, since joints kept from the freed skeleton would not
  // turn the new one.
  EXPECT_EQ(gaze->skeleton(), rig.skeleton);
  EXPECT_LT(rig.angle_to("eyeball_left", target), 0.5);
}

}  // namespace
