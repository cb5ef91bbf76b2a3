#include "controllers/me_ct_gaze_joint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
// Below this, 1 + cos(angle) of a turn is too near a half turn for the half-vector form; those
// turns take the angle itself.
const double kNearHalfTurn = 1e-6;
// Below this a sine, a length or a cross product in the ray solve counts as ill-conditioned for
// its shorter form (above the sine of the clamped cosines, 4.5e-5, and far above the 1e-7 below
// which the longer form takes fallbacks of its own).
const double kWellConditioned = 1e-4;

// The vector and quaternion arithmetic of the solver, kept in this file so that it inlines: the
// solver runs it many times per joint and frame. Each gives what its qarn counterpart gives.
inline double dot3(const vector_t& a, const vector_t& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vector_t cross3(const vector_t& a, const vector_t& b) {
  return vector_t(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline double length3(const vector_t& v) { return std::sqrt(dot3(v, v)); }
// Unit vector; (1, 0, 0) for a vector too short to have a direction.
inline vector_t unit(const vector_t& v) {
  const double length = length3(v);
  if (length < qarn::EPSILON) return vector_t(1.0, 0.0, 0.0);
  return v * (1.0 / length);
}
inline double quat_dot(const quat_t& a, const quat_t& b) {
  return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}
// Unit quaternion; the identity for one too short to have a direction.
inline quat_t normalized(quat_t q) {
  const double length = std::sqrt(quat_dot(q, q));
  if (length < qarn::EPSILON) return quat_t();
  const double f = 1.0 / length;
  q.w *= f;
  q.x *= f;
  q.y *= f;
  q.z *= f;
  return q;
}
inline quat_t make_quat(double w, double x, double y, double z) {
  quat_t q;
  q.w = w;
  q.x = x;
  q.y = y;
  q.z = z;
  return q;
}

// The rotation part of a global matrix, as qarn::matrix_t::quat() reads it, without copying the
// matrix into doubles first.
inline quat_t matrix_rotation(const GmMat& mat) {
  const float* e = mat.e;
  auto m = [e](int i, int j) { return double(e[4 * i + j]); };
  quat_t q;
  const double c = (1.0 + m(0, 0) + m(1, 1) + m(2, 2)) * 0.25;
  if (c > qarn::EPSILON) {
    // (sqrt(c), v / (4 sqrt(c))) normalised is (4 c, v) / sqrt(16 c^2 + |v|^2): one root and one
    // division instead of a root, a division, then the normalisation's root and division.
    const double vx = m(1, 2) - m(2, 1);
    const double vy = m(2, 0) - m(0, 2);
    const double vz = m(0, 1) - m(1, 0);
    const double four_c = 4.0 * c;
    const double length_squared = four_c * four_c + (vx * vx + vy * vy + vz * vz);
    const double f = 1.0 / std::sqrt(length_squared);
    q.w = four_c * f;
    q.x = vx * f;
    q.y = vy * f;
    q.z = vz * f;
    return q;
  } else {
    const double a = -(m(1, 1) + m(2, 2)) * 0.5;
    if (a > qarn::EPSILON) {
      q.w = 0.0;
      q.x = std::sqrt(a);
      q.y = m(0, 1) / (2.0 * q.x);
      q.z = m(0, 2) / (2.0 * q.x);
    } else {
      const double b = (1.0 - m(2, 2)) * 0.5;
      if (b > qarn::EPSILON) {
        q.w = 0.0;
        q.x = 0.0;
        q.y = std::sqrt(b);
        q.z = m(1, 2) / (2.0 * q.y);
      } else {
        q.w = 0.0;
        q.x = 0.0;
        q.y = 0.0;
        q.z = 1.0;
      }
    }
  }
  return normalized(q);
}

// Whether the rotation and translation rows of a matrix (the parts read_pose reads) are, bit for
// bit, the twelve floats kept.
inline bool same_rows(const float* matrix, const float* rows) {
  for (int row = 0; row < 4; row++)
    if (std::memcmp(matrix + 4 * row, rows + 3 * row, 12) != 0) return false;
  return true;
}

// Translation row and rotation part of a global matrix.
inline void read_pose(const GmMat& m, vector_t& position, quat_t& rotation) {
  position = vector_t(double(m.e[12]), double(m.e[13]), double(m.e[14]));
  rotation = matrix_rotation(m);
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
inline quat_t inverse(const quat_t& q) {
  quat_t r;
  r.w = q.w;
  r.x = -q.x;
  r.y = -q.y;
  r.z = -q.z;
  return r;
}

// The product of unit quaternions without renormalising it: chains of them are renormalised
// once, where the result is kept.
inline quat_t multiply(const quat_t& a, const quat_t& b) {
  quat_t r;
  r.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
  r.x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
  r.y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
  r.z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
  return r;
}


inline quat_t negated(const quat_t& q) {
  quat_t r;
  r.w = -q.w;
  r.x = -q.x;
  r.y = -q.y;
  r.z = -q.z;
  return r;
}

// v rotated by the unit quaternion q (q v q*), without building a matrix: the solver turns
// many vectors every frame.
inline vector_t rotate(const quat_t& q, const vector_t& v) {
  const vector_t u(q.x, q.y, q.z);
  const vector_t t = cross3(u, v) * 2.0;
  return v + t * q.w + cross3(u, t);
}

inline double clamp_cosine(double c) { return std::max(-qarn::TRIG_CLAMP, std::min(qarn::TRIG_CLAMP, c)); }

// The sine of the angle in [0, pi] whose cosine is c (already clamped).
inline double sine_of(double c) { return std::sqrt((1.0 - c) * (1.0 + c)); }

// The turn about axis by the angle whose cosine is c and sine s (signed), built from the half
// vector (1 + c, s * axis / |axis|) instead of the angle: no inverse cosine, sine or cosine. Its
// length and the axis's are taken side by side rather than one after the other, as the chain of
// square roots and divisions is what a solve waits on. Near a half turn that vector vanishes, and
// the angle itself is taken.
inline quat_t turn_by_cosine(double c, double s, const vector_t& axis) {
  const double axis_squared = dot3(axis, axis);
  if (axis_squared == 0.0) return quat_t();
  if (1.0 + c < kNearHalfTurn) return quat_t(std::atan2(s, c), axis, 1);
  const double half = 1.0 + c;
  const double length_squared = half * half + s * s;
  const double to_unit = 1.0 / std::sqrt(length_squared);
  const double k = s / std::sqrt(length_squared * axis_squared);
  quat_t q;
  q.w = half * to_unit;
  q.x = k * axis.x;
  q.y = k * axis.y;
  q.z = k * axis.z;
  return q;
}

// Above this dot product the arc of a slerp is below 0.1 rad (a smoothing step from frame to
// frame), where short series give its weights to rounding.
const double kShortArc = 0.995;

// sin(x) / x for u = x * x <= 0.0101, to rounding (the next term is below 3e-18).
inline double sinc_of_square(double u) {
  return 1.0 + u * (-1.0 / 6.0 + u * (1.0 / 120.0 + u * (-1.0 / 5040.0 + u * (1.0 / 362880.0))));
}

// Below this 1 - cos(angle) holds too few digits of a small angle for the half angle's sine.
const double kNearNoTurn = 1e-8;

// The turn about the unit axis by the angle whose cosine is c (not near a half turn) and sine s,
// from its half angle's cosine sqrt((1 + c) / 2) and sine sqrt((1 - c) / 2): the two roots do
// not wait on each other. For a turn so small that 1 - c is mostly rounding (a c above 1 among
// it) the half angle's sine is s / 2.
inline quat_t turn_by_half_angle(double c, double s, const vector_t& unit_axis) {
  const double w = std::sqrt(std::min(1.0, (1.0 + c) * 0.5));
  const double half_sine = 1.0 - c > kNearNoTurn ? std::sqrt((1.0 - c) * 0.5) : std::fabs(s) * 0.5;
  const double k = s < 0.0 ? -half_sine : half_sine;
  return make_quat(w, k * unit_axis.x, k * unit_axis.y, k * unit_axis.z);
}

// The weights of the two ends of a slerp by t whose ends have the dot product d >= 0, with one
// inverse cosine and one sine-cosine pair; a short arc, with series instead: its angle's square
// from 2 asin(sqrt((1 - d) / 2)), and the weights sin(t theta) / sin(theta) and
// sin((1 - t) theta) / sin(theta). Answers whether they are the slerp's own weights, whose sum of
// two unit quaternions is a unit quaternion but for rounding; for ends too close for an angle
// they are those of a linear blend.
inline bool slerp_weights(double d, double t, double& wf, double& wt) {
  if (!(1.0 - d > qarn::EPSILON)) {
    wf = 1.0 - t;
    wt = t;
    return false;
  }
  if (d > kShortArc) {
    // theta = 2 asin(y) with y^2 = (1 - d) / 2, so theta^2 = 4 y^2 (asin(y) / y)^2: no root.
    const double y2 = (1.0 - d) * 0.5;
    // y^2 <= 0.0025: the terms left out change theta^2 by less than 3e-15 of itself, and the
    // weights by far less.
    const double asin_ratio =
        1.0 + y2 * (1.0 / 6.0 + y2 * (3.0 / 40.0 + y2 * (5.0 / 112.0 + y2 * (35.0 / 1152.0))));
    const double u = 4.0 * y2 * asin_ratio * asin_ratio;
    const double r = 1.0 - t;
    const double inverse = 1.0 / sinc_of_square(u);
    wt = t * sinc_of_square(t * t * u) * inverse;
    wf = r * sinc_of_square(r * r * u) * inverse;
    return true;
  }
  const double c = clamp_cosine(d);
  const double theta = std::acos(c);
  const double s = sine_of(c);
  const double st = std::sin(t * theta);
  const double ct = std::cos(t * theta);
  // sin((1 - t) theta) = sin(theta) cos(t theta) - cos(theta) sin(t theta)
  wt = st / s;
  wf = ct - c * wt;
  return true;
}

// qarn::slerp, exact at the ends: the solver slerps with t of 0 or 1 in most calls (a full
// weight, a full share). Unit ends give a unit quaternion to rounding without normalising it
// again; ends too close for an angle are blended and normalised.
inline quat_t slerp_quick(const quat_t& from, const quat_t& to, double t) {
  const quat_t target = quat_dot(from, to) < 0.0 ? negated(to) : to;
  if (t == 0.0) return normalized(from);
  if (t == 1.0) return normalized(target);
  double wf, wt;
  const bool unit_weights = slerp_weights(quat_dot(from, target), t, wf, wt);
  const quat_t q = make_quat(wf * from.w + wt * target.w, wf * from.x + wt * target.x,
                             wf * from.y + wt * target.y, wf * from.z + wt * target.z);
  return unit_weights ? q : normalized(q);
}

// slerp_quick from the identity, without its products by zero: a joint's share of its task.
inline quat_t share_of(const quat_t& task, double t) {
  const quat_t target = task.w < 0.0 ? negated(task) : task;
  if (t == 0.0) return quat_t();
  if (t == 1.0) return normalized(target);
  if (1.0 - target.w > qarn::EPSILON && !(target.w > kShortArc)) {
    // (cos(t theta), sin(t theta) v / sin(theta)) with cos(theta) = w: a unit quaternion already,
    // as |v| = sin(theta) but for rounding.
    const double c = clamp_cosine(target.w);
    const double theta = std::acos(c);
    const double k = std::sin(t * theta) / sine_of(c);
    return make_quat(std::cos(t * theta), k * target.x, k * target.y, k * target.z);
  }
  double wf, wt;
  slerp_weights(target.w, t, wf, wt);
  return normalized(make_quat(wf + wt * target.w, wt * target.x, wt * target.y, wt * target.z));
}

// atan2(y, x) for y >= 0, x > 0, within 1e-5 rad: a polynomial on [0, 1] and its reflection
// beyond. Enough for the margins of the limit checks below, and without a library call.
inline float rough_atan2(float y, float x) {
  const bool steep = y > x;
  const float t = steep ? x / y : y / x;
  const float t2 = t * t;
  const float a =
      t * (0.9998660f + t2 * (-0.3302995f + t2 * (0.1801410f + t2 * (-0.0851330f + t2 * 0.0208351f))));
  return steep ? 1.5707963f - a : a;
}

// Far above the error of the rough angles below (degrees).
const float kRoughMargin = 0.01f;

// Whether the swing of the unit quaternion q (w >= 0, not the degenerate half turn) lies inside
// the ellipse of its limits by a clear margin, judged in single precision: most tasks do, and for
// them the double-precision decomposition is not needed. pitch_up and pitch_down are the limits
// for negative and positive pitch.
bool swing_clearly_inside(const quat_t& q, float pitch_up, float pitch_down, float heading) {
  const float kDegenerate = 1e-4f;
  const float w = float(q.w);
  const float x = float(q.x);
  const float y = float(q.y);
  const float z = float(q.z);
  const float r = std::sqrt(z * z + w * w);
  if (!(r > 1e-3f)) return false;
  const float xy = std::sqrt(x * x + y * y);
  const float sigma = rough_atan2(xy, r);
  // The swing (r, (x w - y z) / r, (y w + x z) / r, 0) turns by 2 sigma about the unit axis
  // ((x w - y z), (y w + x z)) / (xy r); q is a unit quaternion.
  const float scale =
      (sigma > 1e-6f ? 2.0f * sigma / (xy * r) : 2.0f / r) * float(kRadiansToDegrees);
  const float swing_x = scale * (x * w - y * z);
  const float swing_y = scale * (y * w + x * z);
  const float a = std::fabs(swing_x) <= kRoughMargin
                      ? std::min(std::fabs(pitch_up), std::fabs(pitch_down))
                      : std::fabs(swing_x > 0.0f ? pitch_down : pitch_up);
  const float b = std::fabs(heading);
  if (a < kDegenerate || b < kDegenerate) return false;
  // (x / a)^2 + (y / b)^2 <= 1 - 1e-6 without the divisions, which the test would wait on.
  const double xm = double(std::fabs(swing_x)) + kRoughMargin;
  const double ym = double(std::fabs(swing_y)) + kRoughMargin;
  const double a2 = double(a) * double(a);
  const double b2 = double(b) * double(b);
  return xm * xm * b2 + ym * ym * a2 <= (1.0 - 1e-6) * a2 * b2;
}

// The twist of q (w >= 0) about z, held within +-roll degrees (roll >= 0), put back after q's
// swing: the swing q (twist)^-1 = (r, (x w - y z) / r, (y w + x z) / r, 0) with r = |(w, z)|,
// then the held twist. within tells whether the twist already was inside, q then standing as it
// is. The twist's angle is taken exactly only when the rough one lies near the limit.
quat_t hold_twist(const quat_t& q, double roll, bool& within) {
  bool negative = q.z < 0.0;
  if (roll == 0.0) {
    within = q.z == 0.0;
  } else {
    const float rough = 2.0f * rough_atan2(std::fabs(float(q.z)), float(q.w)) * float(kRadiansToDegrees);
    if (q.w > 1e-3 && double(rough) + kRoughMargin <= roll) {
      within = true;
    } else if (q.w > 1e-3 && double(rough) - kRoughMargin > roll) {
      within = false;
    } else {
      const double twist = 2.0 * std::atan2(q.z, q.w) * kRadiansToDegrees;
      within = std::fabs(twist) <= roll;
      negative = twist < 0.0;
    }
  }
  if (within) return q;
  const double r = std::sqrt(q.z * q.z + q.w * q.w);
  const double to_unit = 1.0 / r;
  const quat_t swing = make_quat(r, (q.x * q.w - q.y * q.z) * to_unit,
                                 (q.y * q.w + q.x * q.z) * to_unit, 0.0);
  if (roll == 0.0) return normalized(swing);
  const double half = (negative ? -roll : roll) * qarn::RAD_PER_DEG * 0.5;
  return normalized(multiply(swing, make_quat(std::cos(half), 0.0, 0.0, std::sin(half))));
}

// quat_t::swing_twist with the twist's cosine and sine read off the quaternion instead of
// computed from its angle. degenerate marks the half turn without twist, whose swing is a fixed
// stand-in rather than the quaternion's own.
vector_t swing_twist(const quat_t& rotation, bool& degenerate) {
  degenerate = rotation.w < qarn::SWING_TWIST_THRESHOLD && rotation.z < qarn::SWING_TWIST_THRESHOLD;
  if (degenerate) return vector_t(180.0, 0.0, 0.0);
  const quat_t q = rotation.w < 0.0 ? negated(rotation) : rotation;
  const double r = std::sqrt(q.z * q.z + q.w * q.w);
  const double tau = std::atan2(q.z, q.w);
  const double xy = std::sqrt(q.x * q.x + q.y * q.y);
  const double sigma = std::atan2(xy, r);
  const double g = sigma > qarn::EPSILON ? (xy / std::sqrt(xy * xy + r * r)) / sigma : 1.0;
  const double ct = q.w / r;
  const double st = q.z / r;
  return vector_t(2.0 / g * (q.x * ct - q.y * st) * kRadiansToDegrees,
                  2.0 / g * (q.y * ct + q.x * st) * kRadiansToDegrees, 2.0 * tau * kRadiansToDegrees);
}

}  // namespace

double gaze_angle(const quat_t& q) {
  const double w = std::max(-qarn::TRIG_CLAMP, std::min(qarn::TRIG_CLAMP, q.w));
  return 2.0 * std::acos(w) * kRadiansToDegrees;
}

namespace {

// rotation_ray_to_target_point with the direction's length given: a joint's line of sight keeps
// its length, so the joint measures it once.
quat_t ray_turn(const vector_t& target, const vector_t& pivot, const vector_t& origin,
                const vector_t& direction, double direction_length, double radius, bool nested) {
  if (direction_length < kNoLength) {
    if (!nested) LOG("rotation_ray_to_target_point ERR: forward direction has no length\n");
    return quat_t();
  }
  const vector_t d = target - pivot;
  const double D = length3(d);
  const vector_t to_origin = origin - pivot;
  const double m = length3(to_origin);

  // The lifted origin keeps the horizontal ray off the pivot, so its solve stays well defined.
  auto horizontal = [&]() {
    const vector_t flat(direction.x, 0.0, direction.z);
    return ray_turn(vector_t(target.x, 0.0, target.z), vector_t(pivot.x, 0.0, pivot.z),
                    vector_t(origin.x, 1.0, origin.z), flat, length3(flat), radius, true);
  };
  if (D < m) return nested ? quat_t() : horizontal();

  quat_t blend_target;
  double blend = 0.0;
  if (D < m * (1.0 + radius)) {
    blend = 1.0 - (D - m) / (m * radius);
    if (!nested) blend_target = horizontal();
  }

  // The pivot's closest point on the ray's line, from the pivot; taken without the unit
  // direction, and with the direction's inverse square (known from the start) rather than a
  // division by its square, which would lengthen the chain the rest waits on.
  const double inverse_square = 1.0 / (direction_length * direction_length);
  const vector_t h = to_origin - direction * (dot3(direction, to_origin) * inverse_square);
  const double h_length = length3(h);

  if (h_length < kNoLength) {
    // The ray passes through the pivot: turn its direction straight onto the target.
    if (D < kNoLength) return quat_t();
    const vector_t n = direction * (1.0 / direction_length);
    const vector_t d_unit = D < qarn::EPSILON ? vector_t(1.0, 0.0, 0.0) : d * (1.0 / D);
    const double c = clamp_cosine(dot3(d_unit, n));
    return turn_by_cosine(c, sine_of(c), cross3(direction, d));
  }

  // q1 turns the line about the pivot until its circle of closest points touches the target
  // (by beta - alpha, taken through their cosines and sines); q2 then turns it within its plane
  // onto the target.
  const double cos_alpha = clamp_cosine(h_length / D);
  const double sin_alpha = sine_of(cos_alpha);
  // Here D >= m >= h_length: both have a length.
  const double cos_beta = clamp_cosine(dot3(h, d) / (h_length * D));
  const double sin_beta = sine_of(cos_beta);
  const double c1 = cos_beta * cos_alpha + sin_beta * sin_alpha;
  const double s1 = sin_beta * cos_alpha - cos_beta * sin_alpha;
  // |h x d| = |h| D sin(beta).
  const vector_t across = cross3(h, d);
  const double across_length = length3(across);
  // q2's angle gamma is that between the direction and the target's part across h (the direction
  // lies across h already): its cosine is (d . n) |h| / (|n| |h x d|), its sense that of
  // d . (h x n), and the turned line's cross product with the foot-to-target vector (of length
  // D sin(alpha)) is |d . (h x n)| D sin(alpha) / |h x d| long. Taken so, q2 does not wait on
  // q1, and both are built from their half angles' cosines and sines. Where those are
  // ill-conditioned (a target nearly along h, at the foot, straight ahead, or a turn near half a
  // turn) the turned line is measured instead.
  const double foot_to_target = D * sin_alpha;
  const double side = dot3(d, cross3(h, direction));
  if (across_length > kWellConditioned * h_length * D && foot_to_target > kWellConditioned &&
      std::fabs(side) * foot_to_target > kWellConditioned * across_length &&
      1.0 + c1 > kNearHalfTurn) {
    const double cos_gamma =
        clamp_cosine(dot3(d, direction) * h_length / (direction_length * across_length));
    if (1.0 + cos_gamma > kNearHalfTurn) {
      const double sin_gamma = sine_of(cos_gamma);
      const quat_t q1 = turn_by_half_angle(c1, s1, across * (1.0 / across_length));
      const quat_t q2 =
          turn_by_half_angle(cos_gamma, side < 0.0 ? -sin_gamma : sin_gamma, h * (1.0 / h_length));
      // Unit to rounding: whoever keeps it normalises it.
      if (blend == 0.0) return multiply(q1, q2);
      return slerp_quick(multiply(q1, q2), blend_target, blend);
    }
  }
  const quat_t q1 = turn_by_cosine(c1, s1, across);
  const vector_t foot_offset = rotate(q1, h);
  const vector_t foot = pivot + foot_offset;
  const vector_t turned = rotate(q1, direction);
  const vector_t e = target - foot;
  // The cosine of the angle between e and turned; the unit-vector form only for a vector too
  // short to have a direction.
  const double e_length = length3(e);
  const double turned_length = length3(turned);
  const double cos_gamma = clamp_cosine(
      e_length < qarn::EPSILON || turned_length < qarn::EPSILON
          ? dot3(unit(e), unit(turned))
          : dot3(e, turned) / (e_length * turned_length));
  double sin_gamma = sine_of(cos_gamma);
  // The turn's sense, as the angle of the two unit vectors would give it (a cross product too
  // short for a direction counts as the x axis).
  const vector_t sense = cross3(turned, e);
  const double sense_dot = dot3(sense, sense) < qarn::EPSILON * qarn::EPSILON
                               ? foot_offset.x
                               : dot3(sense, foot_offset);
  if (sense_dot < 0.0) sin_gamma = -sin_gamma;
  const quat_t q2 = turn_by_cosine(cos_gamma, sin_gamma, h);
  if (blend == 0.0) return normalized(multiply(q1, q2));
  return slerp_quick(multiply(q1, q2), blend_target, blend);
}

}  // namespace

quat_t rotation_ray_to_target_point(const vector_t& target, const vector_t& pivot,
                                    const vector_t& origin, const vector_t& direction,
                                    double radius, bool nested) {
  return normalized(ray_turn(target, pivot, origin, direction, length3(direction), radius, nested));
}

void MeCtGazeJoint::capture_joint_state(const MeCtGazeJoint* captured) {
  if (!joint) return;
  // The zero pose rarely changes: it is read again only when its matrix did.
  const float* zero = joint->gmatZero().e;
  if (!_zero_read || !same_rows(zero, _zero_rows)) {
    read_pose(joint->gmatZero(), zero_position, zero_rotation);
    for (int row = 0; row < 4; row++) std::memcpy(_zero_rows + 3 * row, zero + 4 * row, 12);
    _zero_read = true;
  }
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
  // A joint captured from the same pose that is the parent, or a sibling, already holds the
  // parent's poses.
  if (captured && captured->joint == parent) {
    parent_world_position = captured->world_position;
    parent_world_rotation = captured->world_rotation;
    parent_zero_rotation = captured->zero_rotation;
  } else if (captured && captured->joint && captured->joint->parent() == parent) {
    parent_world_position = captured->parent_world_position;
    parent_world_rotation = captured->parent_world_rotation;
    parent_zero_rotation = captured->parent_zero_rotation;
  } else {
    read_pose(parent->gmat(), parent_world_position, parent_world_rotation);
    parent_zero_rotation = matrix_rotation(parent->gmatZero());
  }
}

quat_t MeCtGazeJoint::current_rotation() const {
  return normalized(multiply(multiply(parent_zero_rotation, inverse(parent_world_rotation)),
                             multiply(world_rotation, inverse(zero_rotation))));
}

void MeCtGazeJoint::set_bias_rotation(const quat_t& bias) {
  _bias_rotation = bias;
  // Only the bias's pitch and heading turn the line of sight; its roll would spin the ray about
  // itself and move nothing.
  const qarn::euler_t angles = bias.euler();
  const quat_t turn(qarn::euler_t(angles.x, angles.y, 0.0));
  _sight = rotate(inverse(turn), unit(forward_direction));
  _sight_length = length3(_sight);
}

quat_t MeCtGazeJoint::point_task(const vector_t& target) const {
  // Target and joint taken from the parent's current axes into its zero-pose axes, in one turn;
  // the eye point is the joint plus the forward offset, which is given in those axes already.
  const quat_t to_zero = multiply(parent_zero_rotation, inverse(parent_world_rotation));
  const vector_t t = rotate(to_zero, target - parent_world_position);
  const vector_t j = rotate(to_zero, world_position - parent_world_position);
  return ray_turn(t, j, j + forward_offset, _sight, _sight_length, 0.2, false);
}

quat_t MeCtGazeJoint::constrain(const quat_t& task, double dt) const {
  const quat_t shared = share_of(task, double(task_share));

  const bool degenerate =
      shared.w < qarn::SWING_TWIST_THRESHOLD && shared.z < qarn::SWING_TWIST_THRESHOLD;
  const quat_t positive = shared.w < 0.0 ? negated(shared) : shared;
  quat_t limited;
  bool within = false;
  // A swing inside its limits stays; only the twist may need holding, which takes no angles.
  if (!degenerate &&
      swing_clearly_inside(positive, limits[PitchUp], limits[PitchDown], limits[Heading]))
    limited = hold_twist(positive, std::fabs(double(limits[Roll])), within);
  else {
    bool half_turn = false;
    const vector_t swing = swing_twist(shared, half_turn);
    float x = float(swing.x);
    float y = float(swing.y);
    const float free_x = x;
    const float free_y = y;
    const float pitch_axis = std::fabs(x > 0.0f ? limits[PitchDown] : limits[PitchUp]);
    clamp_to_ellipse(pitch_axis, std::fabs(limits[Heading]), x, y);
    const double roll = std::fabs(double(limits[Roll]));
    const double z = std::max(-roll, std::min(roll, swing.z));
    // Within every limit, putting the swing and twist back together would give the task again.
    within = !half_turn && x == free_x && y == free_y && z == swing.z;
    limited = within ? positive : quat_t(double(x), double(y), z, false);
  }

  // The step toward the limited task goes along the shortest arc from the previous rotation;
  // speeds at or below zero hold the joint where it is. The arc is compared with the step through
  // the half step's sine and cosine, which also build the step's turn.
  quat_t d = multiply(limited, inverse(previous_rotation));
  if (d.w < 0.0) d = negated(d);
  const vector_t axis(d.x, d.y, d.z);
  const double step = std::max(0.0, double(speed) * dt);
  // A step of half a turn or more reaches every rotation.
  if (!(step < 180.0)) return smooth(limited, dt);
  // Frame after frame the step is the same but for the rounding of the frame times: its sine and
  // cosine are kept while it stays within that.
  if (!(std::fabs(step - _step) <= 1e-9 * step)) {
    const double half_step = step * qarn::RAD_PER_DEG * 0.5;
    _step = step;
    _step_zero = step == 0.0;
    _sin_half_step = std::sin(half_step);
    _cos_half_step = std::cos(half_step);
  }
  const double sin_half = _sin_half_step;
  const double cos_half = _cos_half_step;
  if (!(length3(axis) * cos_half > d.w * sin_half)) return smooth(limited, dt);
  const vector_t direction = unit(axis);
  quat_t turn;
  turn.w = cos_half;
  turn.x = sin_half * direction.x;
  turn.y = sin_half * direction.y;
  turn.z = sin_half * direction.z;
  return smooth(normalized(multiply(normalized(turn), previous_rotation)), dt);
}

quat_t MeCtGazeJoint::smooth(const quat_t& stepped, double dt) const {
  if (smoothing <= 0.0f) return stepped;
  // The fraction is computed in single precision from the step: it changes only with the
  // smoothing or the frame time.
  const float step = float(dt);
  if (smoothing != _fraction_smoothing || step != _fraction_step) {
    _fraction_smoothing = smoothing;
    _fraction_step = step;
    _fraction = me_smoothing_fraction(smoothing, dt);
  }
  return slerp_quick(previous_rotation, stepped, double(_fraction));
}

bool MeCtGazeJoint::aim_inputs_finite(const vector_t& target, const quat_t& offset) const {
  // A sum of finite values is finite unless it overflows, which only sends a joint down the full
  // solve.
  const double sum = target.x + target.y + target.z + offset.w + offset.x + offset.y + offset.z +
                     world_position.x + world_position.y + world_position.z + world_rotation.w +
                     world_rotation.x + world_rotation.y + world_rotation.z +
                     parent_world_position.x + parent_world_position.y + parent_world_position.z +
                     parent_world_rotation.w + parent_world_rotation.x + parent_world_rotation.y +
                     parent_world_rotation.z + parent_zero_rotation.w + parent_zero_rotation.x +
                     parent_zero_rotation.y + parent_zero_rotation.z + forward_offset.x +
                     forward_offset.y + forward_offset.z + _sight.x + _sight.y + _sight.z +
                     double(limits[0]) + double(limits[1]) + double(limits[2]) + double(limits[3]) +
                     double(task_share);
  return std::isfinite(sum);
}

void MeCtGazeJoint::aim(double dt, const vector_t& target, const quat_t& offset,
                        const MeCtGazeJoint* captured) {
  capture_joint_state(captured);
  // A step of zero holds the joint at its previous rotation whatever the task, so the task is not
  // worked out (a gaze whose time stands still). Inputs that are not numbers still take the full
  // solve, whose result then tells of them.
  _hold = !(std::max(0.0, double(speed) * dt) > 0.0) && aim_inputs_finite(target, offset);
  // Products of unit quaternions stay unit to rounding: no renormalising between them.
  if (!_hold) _task = multiply(point_task(target), offset);
}

quat_t MeCtGazeJoint::finish(double dt) {
  quat_t result;
  if (_hold) {
    // What constrain gives for a step of zero: the previous rotation turned by none, smoothed.
    if (!_step_zero) {
      _step = 0.0;
      _step_zero = true;
      _sin_half_step = 0.0;
      _cos_half_step = 1.0;
    }
    result = smooth(normalized(previous_rotation), dt);
  } else {
    result = constrain(_task, dt);
  }
  previous_rotation = result;
  // The same rotation, expressed in the joint's own axes (the same floats when the zero pose does
  // not turn the joint, as in most skeletons).
  if (zero_rotation.w == 1.0 && zero_rotation.x == 0.0 && zero_rotation.y == 0.0 &&
      zero_rotation.z == 0.0)
    return result;
  return multiply(multiply(inverse(zero_rotation), result), zero_rotation);
}

quat_t MeCtGazeJoint::solve(double dt, const vector_t& target, const quat_t& offset,
                            const MeCtGazeJoint* captured) {
  aim(dt, target, offset, captured);
  return finish(dt);
}
