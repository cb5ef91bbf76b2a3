#pragma once

#include "avatera_export.h"

// Double-precision rotation math used by the expressive controllers and the spline curve.
// Euler angles are in degrees: x = pitch (about X), y = heading (about Y), z = roll (about Z).
// Matrices follow the row-vector convention (p' = p * M, translation in row 3).

namespace qarn {

constexpr double DEG_PER_RAD = 57.29577951308232;
constexpr double RAD_PER_DEG = 0.017453292519943295;
// asin/acos arguments stay strictly inside [-1, 1] so rounding never produces NaN.
constexpr double TRIG_CLAMP = 0.999999999;
constexpr double EPSILON = 1e-7;
constexpr double DET_EPSILON = 1e-9;
constexpr double PARALLEL_THRESHOLD = 0.999;
// Slightly below 2 so that the pitch of a gimbal-locked quaternion stays below 90 degrees.
constexpr double PITCH_FACTOR = 1.9999999;
constexpr double SWING_TWIST_THRESHOLD = 0.00001;
// Kept at this rounded value (not an exact third) so stored curves evaluate as they always did.
constexpr double BEZIER_HANDLE = 0.333333333;

struct euler_t;
struct matrix_t;

struct AVATERA_API vector_t {
    double x, y, z;

    vector_t() : x(0.0), y(0.0), z(0.0) {}
    vector_t(double vx, double vy, double vz) : x(vx), y(vy), z(vz) {}

    double length() const;
    // Unit vector; (1, 0, 0) for a vector too short to have a direction.
    vector_t normal() const;

    vector_t operator+(const vector_t& v) const { return vector_t(x + v.x, y + v.y, z + v.z); }
    vector_t operator-(const vector_t& v) const { return vector_t(x - v.x, y - v.y, z - v.z); }
    vector_t operator-() const { return vector_t(-x, -y, -z); }
    vector_t operator*(double s) const { return vector_t(x * s, y * s, z * s); }
    vector_t operator/(double s) const { return vector_t(x / s, y / s, z / s); }
};

AVATERA_API double dot(const vector_t& a, const vector_t& b);
AVATERA_API vector_t cross(const vector_t& a, const vector_t& b);

// Unit quaternion (w, x, y, z); every constructor and product result is normalised.
struct AVATERA_API quat_t {
    double w, x, y, z;

    quat_t() : w(1.0), x(0.0), y(0.0), z(0.0) {}
    quat_t(double qw, double qx, double qy, double qz);
    quat_t(float qw, float qx, float qy, float qz);
    // Rotation by angle about axis; the angle is in radians when `radians` is non-zero,
    // else in degrees. A zero axis gives the identity.
    quat_t(double angle, const vector_t& axis, int radians);
    // Rotation by |v| radians about v.
    explicit quat_t(const vector_t& rotation_vector);
    // Swing in the XY plane after a twist about Z (the twist is applied first).
    quat_t(double swing_x, double swing_y, double twist, bool radians);
    // Roll first, then pitch, then heading.
    explicit quat_t(const euler_t& e);
    quat_t(const vector_t& forward, const vector_t& up);

    quat_t& normalize();
    quat_t operator*(const quat_t& q) const;
    quat_t conjugate() const;
    quat_t scale(double s) const;
    euler_t euler() const;
    // (swing x, swing y, twist) in degrees.
    vector_t swing_twist() const;
    vector_t rotate(const vector_t& v) const;
};

AVATERA_API double dot(const quat_t& a, const quat_t& b);

struct AVATERA_API euler_t {
    double x, y, z;

    euler_t() : x(0.0), y(0.0), z(0.0) {}
    euler_t(double pitch, double heading, double roll) : x(pitch), y(heading), z(roll) {}
    explicit euler_t(const quat_t& q);
    // Orientation looking along `direction` with the given roll.
    euler_t(const vector_t& direction, double roll);
    euler_t(const vector_t& forward, const vector_t& up);

    vector_t rotate(const vector_t& v) const;
    // From `other` (t = 0) to this orientation (t = 1) along the shorter arc.
    euler_t lerp(const euler_t& other, double t) const;
    euler_t scale(double s) const;
};

struct AVATERA_API matrix_t {
    double m[4][4];

    // The identity.
    matrix_t();
    explicit matrix_t(const quat_t& q);
    // Copies the values only; saved copies stay with the source.
    matrix_t(const matrix_t& other);
    matrix_t& operator=(const matrix_t& other);
    ~matrix_t();

    matrix_t& id();
    matrix_t& set_axes(const vector_t& x_axis, const vector_t& y_axis, const vector_t& z_axis);

    quat_t quat() const;
    euler_t euler() const;
    matrix_t operator*(const matrix_t& other) const;
    // The inverse, or the identity for a singular matrix.
    matrix_t inverse() const;

    // Saves a copy of the current values; `pop` restores the most recent one.
    void push();
    void pop();
    int stack_depth() const;

private:
    struct saved_t;
    void clear_stack();
    saved_t* stack_ = nullptr;
};

AVATERA_API double safe_acos(double a);
AVATERA_API matrix_t lookat_matrix(const vector_t& forward, const vector_t& up);
AVATERA_API quat_t slerp(const quat_t& from, const quat_t& to, double t);
// Writes the inverse into `out` and returns 1; returns 0 and leaves `out` alone when singular.
AVATERA_API int inverse4x4(const matrix_t& m, matrix_t& out);

// One key of a cubic segment curve. Tangents are per key step (scaled by the intervals when a
// segment is evaluated), not per unit time.
struct AVATERA_API spline_key {
    double time;
    double value;
    double in_tangent;
    double out_tangent;
    double in_interval;   // time - previous time
    double out_interval;  // next time - time
};

AVATERA_API spline_key spline_tangent_mean(const spline_key& previous, const spline_key& key, const spline_key& next);
// Kochanek-Bartels tangents; bias weights the previous segment, continuity splits in from out.
AVATERA_API spline_key spline_tangent_tcb(const spline_key& previous, const spline_key& key, const spline_key& next,
                              double tension, double bias, double continuity);
// Time and value of a key one step beyond `end`, continuing the last two segments.
AVATERA_API spline_key spline_phantom_key(const spline_key& end, const spline_key& neighbour,
                              const spline_key& second_neighbour);
AVATERA_API double spline_bezier(double u, double p0, double p3, double d0, double d3);
AVATERA_API double spline_segment_value(const spline_key& k0, const spline_key& k1, double x);

}  // namespace qarn
