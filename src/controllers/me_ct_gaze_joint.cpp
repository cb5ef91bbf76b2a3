#include "controllers/me_ct_gaze_joint.h"

#include <algorithm>
#include <cmath>

#include "controllers/me_smoothing.h"
#include "gm/gm.h"
#include "gm/gm_mat.h"
#include "gm/kcom_log.h"
#include "skeleton/sk_joint.h"

using qarn::quat_t;
using qarn::vector_t;

namespace {

// Distances below which a ray or a target gives no direction to turn toward (skeleton units).
const double kNoLength = 0.01;
const double kRadiansToDegrees = qarn::DEG_PER_RAD;

// Translation row and rotation part of a global matrix.
void read_pose(const GmMat& m, vector_t& position, quat_t& rotation) {
  qarn::matrix_t d;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) d.m[i][j] = double(m.e[4 * i + j]);
  position = vector_t(d.m[3][0], d.m[3][1], d.m[3][2]);
  rotation = d.quat();
}

// Points inside the ellipse stay; others move to its nearest point. A half-axis of (nearly)
// zero makes the ellipse a segment, where the closest point is a plain clamp of each coordinate.
void clamp_to_ellipse(float a, float b, float& x, float& y) {
  const float kDegenerate = 1e-4f;
  if (a < kDegenerate || b < kDegenerate) {
    x = std::max(-a, std::min(a, x));
    y = std::max(-b, std::min(b, y));
    return;
  }
  if (gm_in_ellipse(x, y, a, b) > 0.0f) gm_get_closest_on_ellipse(a, b, x, y);
}

// The conjugate of a unit quaternion, without the renormalisation quat_t's constructor does.
quat_t inverse(const quat_t& q) {
  quat_t r;
  r.w = q.w;
  r.x = -q.x;
  r.y = -q.y;
  r.z = -q.z;
  return r;
}

// v rotated by the unit quaternion q (q v q*), without building a matrix: the solver turns
// many vectors every frame.
vector_t rotate(const quat_t& q, const vector_t& v) {
  const vector_t u(q.x, q.y, q.z);
  const vector_t t = qarn::cross(u, v) * 2.0;
  return v + t * q.w + qarn::cross(u, t);
}

}  // namespace

double gaze_angle(const quat_t& q) {
  const double w = std::max(-qarn::TRIG_CLAMP, std::min(qarn::TRIG_CLAMP, q.w));
  return 2.0 * std::acos(w) * kRadiansToDegrees;
}

quat_t rotation_ray_to_target_point(const vector_t& target, const vector_t& pivot,
                                    const vector_t& origin, const vector_t& direction,
                                    double radius, bool nested) {
  if (direction.length() < kNoLength) {
    if (!nested) LOG("rotation_ray_to_target_point ERR: forward direction has no length\n");
    return quat_t();
  }
  const vector_t d = target - pivot;
  const double D = d.length();
  const double m = (origin - pivot).length();

  // The lifted origin keeps the horizontal ray off the pivot, so its solve stays well defined.
  auto horizontal = [&]() {
    return rotation_ray_to_target_point(vector_t(target.x, 0.0, target.z),
                                        vector_t(pivot.x, 0.0, pivot.z),
                                        vector_t(origin.x, 1.0, origin.z),
                                        vector_t(direction.x, 0.0, direction.z), radius, true);
  };
  if (D < m) return nested ? quat_t() : horizontal();

  quat_t blend_target;
  double blend = 0.0;
  if (D < m * (1.0 + radius)) {
    blend = 1.0 - (D - m) / (m * radius);
    if (!nested) blend_target = horizontal();
  }

  const vector_t n = direction.normal();
  const double lambda = (qarn::dot(n, pivot) - qarn::dot(n, origin)) / qarn::dot(n, n);
  const vector_t h = origin + n * lambda - pivot;
  const double h_length = h.length();

  if (h_length < kNoLength) {
    // The ray passes through the pivot: turn its direction straight onto the target.
    if (D < kNoLength) return quat_t();
    const double angle = qarn::safe_acos(qarn::dot(d.normal(), direction.normal()));
    return quat_t(angle, qarn::cross(direction, d), 1);
  }

  // q1 turns the line about the pivot until its circle of closest points touches the target;
  // q2 then turns it within its plane onto the target.
  const double alpha = qarn::safe_acos(h_length / D);
  const double beta = qarn::safe_acos(qarn::dot(h.normal(), d.normal()));
  const quat_t q1(beta - alpha, qarn::cross(h, d), 1);
  const vector_t foot = pivot + rotate(q1, h);
  const vector_t turned = rotate(q1, direction);
  const vector_t e = target - foot;
  double gamma = qarn::safe_acos(qarn::dot(e.normal(), turned.normal()));
  if (gamma > 0.0 && qarn::dot(qarn::cross(turned, e).normal(), (foot - pivot).normal()) < 0.0)
    gamma = -gamma;
  const quat_t q2(gamma, h, 1);
  return qarn::slerp(q1 * q2, blend_target, blend);
}

void MeCtGazeJoint::capture_joint_state() {
  if (!joint) return;
  read_pose(joint->gmatZero(), zero_position, zero_rotation);
  read_pose(joint->gmat(), world_position, world_rotation);
  SkJoint* parent = joint->parent();
  if (!parent) {
    if (!_parent_missing_logged) {
      LOG("MeCtGazeJoint::capture_joint_state ERR: parent of joint '%s' not found\n",
          joint->name().c_str());
      _parent_missing_logged = true;
    }
    return;
  }
  read_pose(parent->gmat(), parent_world_position, parent_world_rotation);
  read_pose(parent->gmatZero(), parent_zero_position, parent_zero_rotation);
  current_rotation =
      parent_zero_rotation * inverse(parent_world_rotation) * world_rotation * inverse(zero_rotation);
}

void MeCtGazeJoint::set_bias_rotation(const quat_t& bias) {
  _bias_rotation = bias;
  // Only the bias's pitch and heading turn the line of sight; its roll would spin the ray about
  // itself and move nothing.
  const qarn::euler_t angles = bias.euler();
  const quat_t turn(qarn::euler_t(angles.x, angles.y, 0.0));
  _sight = rotate(inverse(turn), forward_direction.normal());
}

quat_t MeCtGazeJoint::point_task(const vector_t& target) const {
  const quat_t to_parent = inverse(parent_world_rotation);
  const vector_t t = rotate(to_parent, target - parent_world_position);
  const vector_t j = rotate(to_parent, world_position - parent_world_position);
  const vector_t o = rotate(inverse(parent_zero_rotation), forward_offset) + j;
  return rotation_ray_to_target_point(rotate(parent_zero_rotation, t),
                                      rotate(parent_zero_rotation, j),
                                      rotate(parent_zero_rotation, o), _sight, 0.2, false);
}

quat_t MeCtGazeJoint::constrain(const quat_t& task, double dt) const {
  const quat_t shared = qarn::slerp(quat_t(), task, double(task_share));

  const vector_t swing_twist = shared.swing_twist();
  float x = float(swing_twist.x);
  float y = float(swing_twist.y);
  const float pitch_axis = std::fabs(x > 0.0f ? limits[PitchDown] : limits[PitchUp]);
  clamp_to_ellipse(pitch_axis, std::fabs(limits[Heading]), x, y);
  const double roll = std::fabs(double(limits[Roll]));
  const double z = std::max(-roll, std::min(roll, swing_twist.z));
  const quat_t limited(double(x), double(y), z, false);

  // The step toward the limited task goes along the shortest arc from the previous rotation;
  // speeds at or below zero hold the joint where it is.
  quat_t d = limited * inverse(previous_rotation);
  if (d.w < 0.0) d = quat_t(-d.w, -d.x, -d.y, -d.z);
  const vector_t axis(d.x, d.y, d.z);
  const double angle = 2.0 * std::atan2(axis.length(), d.w) * kRadiansToDegrees;
  const double step = std::max(0.0, double(speed) * dt);
  const quat_t stepped =
      angle > step ? quat_t(step, axis.normal(), 0) * previous_rotation : limited;

  if (smoothing <= 0.0f) return stepped;
  return qarn::slerp(previous_rotation, stepped, double(me_smoothing_fraction(smoothing, dt)));
}

quat_t MeCtGazeJoint::solve(double dt, const vector_t& target, const quat_t& offset) {
  capture_joint_state();
  const quat_t result = constrain(point_task(target) * offset, dt);
  previous_rotation = result;
  // The same rotation, expressed in the joint's own axes.
  return inverse(zero_rotation) * result * zero_rotation;
}
