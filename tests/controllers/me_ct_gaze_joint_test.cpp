#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "controllers/me_ct_gaze_joint.h"
#include "gm/av_test_log_capture.h"
#include "skeleton/sk_skeleton.h"

namespace {

using qarn::quat_t;
using qarn::vector_t;

const double kDegrees = 57.29577951308232;

double degrees_between(const vector_t& a, const vector_t& b) {
  return std::atan2(qarn::cross(a, b).length(), qarn::dot(a, b)) * kDegrees;
}

bool finite(const quat_t& q) {
  return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

// Distance from the target to the line of the ray after turning it about the pivot, and whether
// the turned ray points toward the target rather than away from it.
struct RayCheck {
  double miss;
  bool ahead;
};

RayCheck check_ray(const quat_t& turn, const vector_t& target, const vector_t& pivot,
                   const vector_t& origin, const vector_t& direction) {
  const vector_t o = pivot + turn.rotate(origin - pivot);
  const vector_t f = turn.rotate(direction).normal();
  const vector_t to_target = target - o;
  const vector_t off_line = to_target - f * qarn::dot(to_target, f);
  return {off_line.length(), qarn::dot(to_target, f) > 0.0};
}

TEST(MeCtGazeRay, RayThroughThePivotTurnsStraightOntoTheTarget) {
  const vector_t pivot(1, 2, 3);
  const vector_t z(0, 0, 1);
  struct Row {
    vector_t target;
    double angle;
  };
  for (const Row& row : std::vector<Row>{{vector_t(1, 2, 13), 0.0},
                                         {vector_t(11, 2, 3), 90.0},
                                         {vector_t(1, 12, 13), 45.0},
                                         {vector_t(-4, 2, -2), 135.0}}) {
    const quat_t q = rotation_ray_to_target_point(row.target, pivot, pivot, z, 0.2, false);
    EXPECT_NEAR(gaze_angle(q), row.angle, 0.01);
    EXPECT_NEAR(degrees_between(q.rotate(z), row.target - pivot), 0.0, 1e-4);
  }
}

TEST(MeCtGazeRay, DegenerateInputsGiveTheIdentity) {
  const vector_t pivot(0, 150, 0);
  const vector_t z(0, 0, 1);
  AvTestLogCapture log;
  struct Row {
    const char* name;
    vector_t target, origin, direction;
  };
  for (const Row& row : std::vector<Row>{
           {"target at the pivot", pivot, pivot, z},
           {"target straight behind", vector_t(0, 150, -50), pivot, z},
           {"no direction", vector_t(0, 150, 50), pivot, vector_t(0, 0, 0.001)},
           {"target at the pivot, offset origin", pivot, vector_t(0, 160, 10), z},
       }) {
    const quat_t q = rotation_ray_to_target_point(row.target, pivot, row.origin, row.direction, 0.2,
                                                  false);
    EXPECT_TRUE(finite(q)) << row.name;
    EXPECT_NEAR(gaze_angle(q), 0.0, 0.01) << row.name;
  }
  int no_length = 0;
  for (const std::string& line : log.lines)
    if (line.find("forward direction has no length") != std::string::npos) no_length++;
  EXPECT_EQ(no_length, 1);
}

TEST(MeCtGazeRay, OffsetRayIsTurnedToPassThroughTheTarget) {
  // A neck joint with the eye point 20 up and 10 ahead of it.
  const vector_t pivot(0, 140, 0);
  const vector_t origin(0, 160, 10);
  const vector_t z(0, 0, 1);
  const std::vector<vector_t> targets = {
      vector_t(0, 160, 200),  vector_t(150, 160, 100), vector_t(-80, 100, 60),
      vector_t(30, 260, 90),  vector_t(0, 60, 100),    vector_t(-200, 170, -50),
      vector_t(10, 150, 300), vector_t(60, 140, 25)};
  for (const vector_t& target : targets) {
    SCOPED_TRACE(std::to_string(target.x) + " " + std::to_string(target.y) + " " +
                 std::to_string(target.z));
    const quat_t q = rotation_ray_to_target_point(target, pivot, origin, z, 0.2, false);
    ASSERT_TRUE(finite(q));
    const RayCheck check = check_ray(q, target, pivot, origin, z);
    // The clamp that keeps acos off +-1 leaves a miss of about 5e-5 of the distance.
    EXPECT_LT(check.miss, 1e-4 * (target - pivot).length());
    EXPECT_TRUE(check.ahead);
  }
}

// Targets close to where the turn is ill-conditioned: straight ahead of the eye point (no turn
// within the line's plane) and near the pivot's perpendicular to the line, each a little off to
// either side, from far inside that case to clearly outside it.
TEST(MeCtGazeRay, TargetsNearlyAheadOrAlongThePerpendicularArePassedThrough) {
  const vector_t pivot(0, 140, 0);
  const vector_t origin(0, 160, 10);
  const vector_t z(0, 0, 1);
  for (double off : {0.0, 1e-9, 1e-7, -1e-6, 1e-5, -1e-4, 1e-3, 0.1, -1.0}) {
    for (const vector_t& target :
         {origin + vector_t(off, 0.0, 120.0), origin + vector_t(off, 3.0 * off, 40.0),
          vector_t(0.0, 200.0, 3.0 + off), vector_t(off, 200.0, 0.2)}) {
      SCOPED_TRACE(testing::Message() << target.x << " " << target.y << " " << target.z);
      const quat_t q = rotation_ray_to_target_point(target, pivot, origin, z, 0.2, false);
      ASSERT_TRUE(finite(q));
      const RayCheck check = check_ray(q, target, pivot, origin, z);
      EXPECT_LT(check.miss, 1e-4 * (target - pivot).length());
      EXPECT_TRUE(check.ahead);
    }
  }
}

// Targets level with the eye point, where the pivot lies straight below it, need only a turn
// about the vertical: the first turn is none, and the rounding of its cosine must not make it a
// number that is not one.
TEST(MeCtGazeRay, TargetsLevelWithTheEyePointTakeOnlyATurnAboutTheVertical) {
  const vector_t pivot(0.0, 155.0, 0.0);
  const vector_t origin(0.0, 163.0, 9.0);
  const vector_t z(0, 0, 1);
  for (int degrees = -170; degrees <= 180; degrees += 10) {
    for (double distance : {30.0, 200.0, 1234.5}) {
      SCOPED_TRACE(testing::Message() << degrees << " degrees, " << distance);
      const double a = degrees / kDegrees;
      const vector_t target = origin + vector_t(std::sin(a) * distance, 0.0, std::cos(a) * distance);
      const quat_t q = rotation_ray_to_target_point(target, pivot, origin, z, 0.2, false);
      ASSERT_TRUE(finite(q));
      EXPECT_NEAR(std::fabs(q.rotate(vector_t(0, 1, 0)).y), 1.0, 1e-9) << "about the vertical";
      const RayCheck check = check_ray(q, target, pivot, origin, z);
      EXPECT_LT(check.miss, 1e-4 * (target - pivot).length());
      EXPECT_TRUE(check.ahead);
    }
  }
}

TEST(MeCtGazeRay, NearTargetsBlendContinuouslyIntoTheHorizontalTurn) {
  const vector_t pivot(0, 140, 0);
  const vector_t origin(0, 160, 10);
  const vector_t z(0, 0, 1);
  const double m = (origin - pivot).length();
  const vector_t side = vector_t(1, 0.3, 0.4).normal();
  auto at = [&](double distance) {
    return rotation_ray_to_target_point(pivot + side * distance, pivot, origin, z, 0.2, false);
  };
  auto gap = [](const quat_t& a, const quat_t& b) {
    return gaze_angle(a.conjugate() * b);
  };
  // Nearer than the origin only the horizontal turn is made, and the blend reaches it there.
  const quat_t inside = at(m * 0.9);
  EXPECT_LT(gap(inside, at(m * 0.95)), 5.0) << "turns toward the same side";
  EXPECT_LT(gap(at(m * 0.999999), at(m * 1.000001)), 0.01);
  // At the outer edge of the blend the plain solve takes over without a jump.
  EXPECT_LT(gap(at(m * 1.2 * 0.999999), at(m * 1.2 * 1.000001)), 0.01);
  EXPECT_GT(gap(at(m * 1.2), at(m)), 1.0) << "the two solves differ, so the blend shows";
}

// An eye-like joint: its own pivot is the ray origin, its parent at the world's origin.
MeCtGazeJoint eye_joint() {
  MeCtGazeJoint joint;
  joint.limits[MeCtGazeJoint::PitchUp] = -35.0f;
  joint.limits[MeCtGazeJoint::PitchDown] = 35.0f;
  joint.limits[MeCtGazeJoint::Heading] = 40.0f;
  joint.limits[MeCtGazeJoint::Roll] = 0.0f;
  joint.speed = 1e6f;
  return joint;
}

TEST(MeCtGazeJoint, LimitsHoldTheSwingOnTheEllipseAndClampTheRoll) {
  struct Row {
    const char* name;
    double swing_x, swing_y, twist;  // the task, degrees
    double pitch, heading;
  };
  const std::vector<Row> rows = {
      {"inside", 10, 20, 5, 10, 20},
      {"heading beyond", 0, 90, 0, 0, 40},
      {"pitch up beyond", -60, 0, 0, -35, 0},
      {"pitch down beyond", 50, 0, 0, 35, 0},
      {"both beyond", -40, 60, 0, -999, -999},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MeCtGazeJoint joint = eye_joint();
    const quat_t result = joint.constrain(quat_t(row.swing_x, row.swing_y, row.twist, false), 1.0);
    const vector_t st = result.swing_twist();
    EXPECT_NEAR(st.z, 0.0, 1e-6) << "roll limit 0";
    if (row.pitch != -999) {
      EXPECT_NEAR(st.x, row.pitch, 0.05);
      EXPECT_NEAR(st.y, row.heading, 0.05);
    } else {
      const double e = (st.x / 35.0) * (st.x / 35.0) + (st.y / 40.0) * (st.y / 40.0);
      EXPECT_NEAR(e, 1.0, 1e-3) << "on the ellipse";
      EXPECT_LT(st.x, 0.0);
      EXPECT_GT(st.y, 0.0);
    }
  }
  // Limits of zero width hold that axis still, without dividing by them.
  MeCtGazeJoint flat = eye_joint();
  flat.limits[MeCtGazeJoint::Heading] = 0.0f;
  const quat_t held = flat.constrain(quat_t(10.0, 30.0, 0.0, false), 1.0);
  ASSERT_TRUE(finite(held));
  EXPECT_NEAR(held.swing_twist().y, 0.0, 1e-6);
  EXPECT_NEAR(held.swing_twist().x, 10.0, 0.05);
}

// The twist is held by the roll limit whichever side of it the task lies, and just inside and
// just beyond the limit alike, while a swing inside its limits stays as it was.
TEST(MeCtGazeJoint, TwistBeyondTheRollLimitIsHeldAtItAndTheSwingKept) {
  struct Row {
    double swing_x, swing_y, twist, roll;
  };
  const std::vector<Row> rows = {
      {10, 20, 8, 5},     {10, 20, -8, 5},   {-5, 3, 4.995, 5}, {-5, 3, 5.005, 5},
      {-5, 3, -5.005, 5}, {0, 0, 30, 10},    {2, -7, 0.5, 0},   {2, -7, -0.5, 0},
      {20, 30, 1, 35},    {20, 30, 40, 35},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.swing_x << " " << row.swing_y << " " << row.twist
                                    << " roll " << row.roll);
    MeCtGazeJoint joint;
    joint.limits[MeCtGazeJoint::PitchUp] = -40.0f;
    joint.limits[MeCtGazeJoint::PitchDown] = 40.0f;
    joint.limits[MeCtGazeJoint::Heading] = 60.0f;
    joint.limits[MeCtGazeJoint::Roll] = float(row.roll);
    joint.speed = 1e6f;
    const vector_t st =
        joint.constrain(quat_t(row.swing_x, row.swing_y, row.twist, false), 1.0).swing_twist();
    EXPECT_NEAR(st.x, row.swing_x, 1e-6);
    EXPECT_NEAR(st.y, row.swing_y, 1e-6);
    EXPECT_NEAR(st.z, std::max(-row.roll, std::min(row.roll, row.twist)), 1e-6);
  }
}

TEST(MeCtGazeJoint, ShareSpeedAndSmoothingStepFromThePreviousRotation) {
  const quat_t turn60(60.0, vector_t(0, 1, 0), 0);
  {
    MeCtGazeJoint joint = eye_joint();
    joint.limits[MeCtGazeJoint::Heading] = 180.0f;
    joint.task_share = 0.5f;
    EXPECT_NEAR(gaze_angle(joint.constrain(turn60, 1.0)), 30.0, 1e-6);
  }
  // Speed 100 at dt 0.1: at most 10 degrees, along the way to the task.
  MeCtGazeJoint joint = eye_joint();
  joint.limits[MeCtGazeJoint::Heading] = 180.0f;
  joint.speed = 100.0f;
  joint.previous_rotation = quat_t(20.0, vector_t(1, 0, 0), 0);
  const quat_t stepped = joint.constrain(turn60, 0.1);
  const quat_t moved = stepped * joint.previous_rotation.conjugate();
  EXPECT_NEAR(gaze_angle(moved), 10.0, 1e-6);
  const double before = gaze_angle(turn60 * joint.previous_rotation.conjugate());
  EXPECT_NEAR(gaze_angle(turn60 * stepped.conjugate()), before - 10.0, 1e-6)
      << "the step lies on the shortest arc to the task";
  // Smoothing: the fraction c of the way, (1 - s^(30 dt)) * 0.99 + 0.01.
  joint.speed = 1e6f;
  joint.smoothing = 0.6f;
  for (double dt : {1.0 / 30.0, 0.2}) {
    SCOPED_TRACE(dt);
    const double c = (1.0 - std::pow(0.6, 30.0 * dt)) * 0.99 + 0.01;
    const quat_t smoothed = joint.constrain(turn60, dt);
    EXPECT_NEAR(gaze_angle(smoothed * joint.previous_rotation.conjugate()), c * before, 1e-3);
  }
}

// The zero pose is read again only when its matrix changed: a change of any float it is read
// from shows at the next capture, as it would in a joint that never captured before.
TEST(MeCtGazeJoint, ZeroPoseIsReadAgainAfterAnyChangeOfItsMatrix) {
  SkSkeleton* skeleton = new SkSkeleton;
  skeleton->ref();
  SkJoint* root = skeleton->add_joint(SkJoint::TypeQuat, -1);
  root->name("root");
  SkJoint* eye = skeleton->add_joint(SkJoint::TypeQuat, 0);
  eye->name("eye");
  skeleton->update_global_matrices();
  GmMat zero;
  const quat_t turn(30.0, vector_t(0, 1, 0), 0);
  const vector_t columns[3] = {turn.rotate(vector_t(1, 0, 0)), turn.rotate(vector_t(0, 1, 0)),
                               turn.rotate(vector_t(0, 0, 1))};
  for (int row = 0; row < 3; row++) {
    zero.e[4 * row] = float(columns[row].x);
    zero.e[4 * row + 1] = float(columns[row].y);
    zero.e[4 * row + 2] = float(columns[row].z);
  }
  zero.e[12] = 1.0f;
  zero.e[13] = 2.0f;
  zero.e[14] = 3.0f;

  MeCtGazeJoint kept;
  kept.joint = eye;
  auto expect_as_fresh = [&](const char* when) {
    SCOPED_TRACE(when);
    kept.capture_joint_state();
    MeCtGazeJoint fresh;
    fresh.joint = eye;
    fresh.capture_joint_state();
    EXPECT_EQ(kept.zero_position.x, fresh.zero_position.x);
    EXPECT_EQ(kept.zero_position.y, fresh.zero_position.y);
    EXPECT_EQ(kept.zero_position.z, fresh.zero_position.z);
    EXPECT_EQ(kept.zero_rotation.w, fresh.zero_rotation.w);
    EXPECT_EQ(kept.zero_rotation.x, fresh.zero_rotation.x);
    EXPECT_EQ(kept.zero_rotation.y, fresh.zero_rotation.y);
    EXPECT_EQ(kept.zero_rotation.z, fresh.zero_rotation.z);
  };
  eye->gmatZero(zero);
  expect_as_fresh("first capture");
  for (int element = 0; element < 16; element++) {
    SCOPED_TRACE(element);
    GmMat changed = zero;
    changed.e[element] += 0.25f;
    eye->gmatZero(changed);
    expect_as_fresh("changed");
    eye->gmatZero(zero);
    expect_as_fresh("changed back");
  }
  skeleton->unref();
}

}  // namespace
