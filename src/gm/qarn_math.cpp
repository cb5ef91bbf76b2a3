/*
 * Converts rotations between quaternions, Euler angles in degrees and 4x4 matrices, and evaluates
 * keyed curves. Matrices follow the row vector convention: a direction is multiplied from the
 * left, and the first three rows are the images of the x, y and z axes. Euler interpolation and
 * scaling pass through quaternions and back. For curves, the tangent functions prepare keys with
 * intervals and tangents, which spline_segment_value turns into a Bezier segment.
 */
#include "gm/qarn_math.h"

#include <cmath>
#include <cstdio>

namespace qarn {

namespace {

// Rounding can push a computed sine or cosine slightly past 1, where asin and acos return NaN.
double clamp_trig(double a) {
    if (a > TRIG_CLAMP) return TRIG_CLAMP;
    if (a < -TRIG_CLAMP) return -TRIG_CLAMP;
    return a;
}

}  // namespace

// ----- vectors -----

double vector_t::length() const { return std::sqrt(x * x + y * y + z * z); }

// A vector shorter than EPSILON has no usable direction, so the x axis is returned and the result
// still has unit length.
vector_t vector_t::normal() const {
    double len = length();
    if (len < EPSILON) return vector_t(1.0, 0.0, 0.0);
    return vector_t(x / len, y / len, z / len);
}

double dot(const vector_t& a, const vector_t& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Right-handed: x cross y gives z. Swapping the arguments flips the sign.
vector_t cross(const vector_t& a, const vector_t& b) {
    return vector_t(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// ----- quaternions -----

quat_t::quat_t(double qw, double qx, double qy, double qz) : w(qw), x(qx), y(qy), z(qz) { normalize(); }

quat_t::quat_t(float qw, float qx, float qy, float qz) : w(qw), x(qx), y(qy), z(qz) { normalize(); }

// The axis need not have unit length, because s divides it out. For 90 degrees about (0, 0, 2), s
// is 0.7071 / 2, so z and w both become 0.7071. A zero axis leaves the default quaternion.
quat_t::quat_t(double angle, const vector_t& axis, int radians) : quat_t() {
    double len = axis.length();
    if (len == 0.0) return;
    double half = (radians ? angle : angle * RAD_PER_DEG) * 0.5;
    double s = std::sin(half) / len;
    w = std::cos(half);
    x = s * axis.x;
    y = s * axis.y;
    z = s * axis.z;
    normalize();
}

// The direction of the vector is the axis and its length is the angle in radians.
quat_t::quat_t(const vector_t& rotation_vector) : quat_t() {
    double len = rotation_vector.length();
    if (len < EPSILON) return;
    *this = quat_t(len, rotation_vector, 1);
}

// The swing is a single turn about an axis in the xy plane, not two successive turns. The twist
// about z stands on the right of the product and therefore acts first; swing_twist reverses this
// split.
quat_t::quat_t(double swing_x, double swing_y, double twist, bool radians) {
    double to_rad = radians ? 1.0 : RAD_PER_DEG;
    quat_t swing(vector_t(swing_x * to_rad, swing_y * to_rad, 0.0));
    quat_t twist_q(twist, vector_t(0.0, 0.0, 1.0), radians ? 1 : 0);
    *this = swing * twist_q;
}

// Roll acts first, then pitch, then heading. euler() extracts the angles for this same order, so
// the two must change together.
quat_t::quat_t(const euler_t& e) {
    quat_t pitch(e.x, vector_t(1.0, 0.0, 0.0), 0);
    quat_t heading(e.y, vector_t(0.0, 1.0, 0.0), 0);
    quat_t roll(e.z, vector_t(0.0, 0.0, 1.0), 0);
    *this = heading * pitch * roll;
}

quat_t::quat_t(const vector_t& forward, const vector_t& up) { *this = lookat_matrix(forward, up).quat(); }

quat_t& quat_t::normalize() {
    double len = std::sqrt(w * w + x * x + y * y + z * z);
    // Too short to scale reliably, so it becomes the identity rotation.
    if (len < EPSILON) {
        w = 1.0;
        x = y = z = 0.0;
        return *this;
    }
    w /= len;
    x /= len;
    y /= len;
    z /= len;
    return *this;
}

// The right operand is applied first. The constructor normalizes the product, which stops rounding
// errors from building up over long chains.
quat_t quat_t::operator*(const quat_t& q) const {
    return quat_t(w * q.w - x * q.x - y * q.y - z * q.z,
                  w * q.x + x * q.w + y * q.z - z * q.y,
                  w * q.y - x * q.z + y * q.w + z * q.x,
                  w * q.z + x * q.y - y * q.x + z * q.w);
}

// For a unit quaternion this is the inverse rotation.
quat_t quat_t::conjugate() const { return quat_t(w, -x, -y, -z); }

// Takes a fraction of the turn from the default quaternion: with that as identity, 0.5 halves the
// angle. slerp goes the shorter way round.
quat_t quat_t::scale(double s) const { return slerp(quat_t(), *this, s); }

euler_t quat_t::euler() const {
    double sp = -PITCH_FACTOR * (z * y - w * x);
    euler_t e;
    e.x = std::asin(clamp_trig(sp));
    if (1.0 - std::fabs(sp) > EPSILON) {
        e.y = std::atan2(2.0 * (x * z + y * w), 1.0 - 2.0 * (y * y + x * x));
        e.z = std::atan2(2.0 * (w * z + y * x), 1.0 - 2.0 * (z * z + x * x));
    } else {
        // At a pitch near 90 degrees up or down, heading and roll turn about the same axis and
        // only their combination is known. The heading takes all of it and the roll is set to 0.
        e.y = std::atan2(-2.0 * (x * z - y * w), 1.0 - 2.0 * (z * z + y * y));
        e.z = 0.0;
    }
    e.x *= DEG_PER_RAD;
    e.y *= DEG_PER_RAD;
    e.z *= DEG_PER_RAD;
    return e;
}

vector_t quat_t::swing_twist() const {
    // Signed comparisons on purpose: a half turn with no twist has no unique swing direction.
    if (w < SWING_TWIST_THRESHOLD && z < SWING_TWIST_THRESHOLD) return vector_t(180.0, 0.0, 0.0);
    quat_t q = *this;
    // q and -q are the same rotation; choosing w >= 0 keeps the twist between -180 and 180
    // degrees.
    if (q.w < 0.0) q = quat_t(-w, -x, -y, -z);
    // tau is half the twist and sigma half the swing angle.
    double tau = std::atan2(q.z, q.w);
    double sigma = std::atan2(std::sqrt(q.x * q.x + q.y * q.y), std::sqrt(q.z * q.z + q.w * q.w));
    double g = sigma > EPSILON ? std::sin(sigma) / sigma : 1.0;
    double ct = std::cos(tau), st = std::sin(tau);
    // Rotating x and y by tau undoes the twist, and dividing by g turns the half-angle sine into
    // the angle. For a pure 60 degree swing about x, q.x is 0.5, sigma 0.5236 and g 0.9549, so 2 /
    // g * 0.5 is 1.0472 radians, or 60 degrees.
    return vector_t(2.0 / g * (q.x * ct - q.y * st) * DEG_PER_RAD,
                    2.0 / g * (q.y * ct + q.x * st) * DEG_PER_RAD,
                    2.0 * tau * DEG_PER_RAD);
}

namespace {

// Uses only the upper 3x3 part, so a translation in the last row has no effect.
vector_t transform_direction(const vector_t& v, const matrix_t& mat) {
    return vector_t(v.x * mat.m[0][0] + v.y * mat.m[1][0] + v.z * mat.m[2][0],
                    v.x * mat.m[0][1] + v.y * mat.m[1][1] + v.z * mat.m[2][1],
                    v.x * mat.m[0][2] + v.y * mat.m[1][2] + v.z * mat.m[2][2]);
}

}  // namespace

vector_t quat_t::rotate(const vector_t& v) const { return transform_direction(v, matrix_t(*this)); }

double dot(const quat_t& a, const quat_t& b) { return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z; }

// ----- Euler orientations -----

euler_t::euler_t(const quat_t& q) { *this = q.euler(); }

// Finds the pitch and heading that turn the z axis onto the direction. Looking along z gives
// atan2(-1, 0) = -90, plus 90 is heading 0; looking along x gives heading 90. A positive pitch
// looks down, hence the negated y.
euler_t::euler_t(const vector_t& direction, double roll) {
    vector_t d = direction.normal();
    double s = -d.y;
    x = std::asin(clamp_trig(s)) * DEG_PER_RAD;
    if (1.0 - std::fabs(s) > EPSILON) {
        y = std::atan2(-d.z, d.x) * DEG_PER_RAD + 90.0;
        z = roll;
    } else {
        // Looking straight up or down the heading is free: the roll takes its place.
        y = roll;
        z = 0.0;
    }
}

euler_t::euler_t(const vector_t& forward, const vector_t& up) { *this = lookat_matrix(forward, up).euler(); }

vector_t euler_t::rotate(const vector_t& v) const { return quat_t(*this).rotate(v); }

// t is the weight of this orientation: 0 gives the other one and 1 gives this one.
euler_t euler_t::lerp(const euler_t& other, double t) const {
    return slerp(quat_t(other), quat_t(*this), t).euler();
}

euler_t euler_t::scale(double s) const { return slerp(quat_t(), quat_t(*this), s).euler(); }

// ----- matrices -----

struct matrix_t::saved_t {
    double m[4][4];
    saved_t* next;
};

matrix_t::matrix_t() { id(); }

// Expects a unit quaternion; any other length would bring scaling or shear into the matrix.
matrix_t::matrix_t(const quat_t& q) {
    double w = q.w, x = q.x, y = q.y, z = q.z;
    m[0][0] = 1.0 - 2.0 * (y * y + z * z);
    m[0][1] = 2.0 * (x * y + w * z);
    m[0][2] = 2.0 * (x * z - w * y);
    m[0][3] = 0.0;
    m[1][0] = 2.0 * (x * y - w * z);
    m[1][1] = 1.0 - 2.0 * (x * x + z * z);
    m[1][2] = 2.0 * (y * z + w * x);
    m[1][3] = 0.0;
    m[2][0] = 2.0 * (x * z + w * y);
    m[2][1] = 2.0 * (y * z - w * x);
    m[2][2] = 1.0 - 2.0 * (x * x + y * y);
    m[2][3] = 0.0;
    m[3][0] = m[3][1] = m[3][2] = 0.0;
    m[3][3] = 1.0;
}

// Copies the elements but not the saved stack. Sharing that pointer would make two destructors
// delete the same nodes.
matrix_t::matrix_t(const matrix_t& other) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = other.m[i][j];
}

// This matrix keeps its own saved stack; only the current elements are replaced.
matrix_t& matrix_t::operator=(const matrix_t& other) {
    if (this != &other) {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) m[i][j] = other.m[i][j];
    }
    return *this;
}

matrix_t::~matrix_t() { clear_stack(); }

void matrix_t::clear_stack() {
    while (stack_) pop();
}

matrix_t& matrix_t::id() {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0 : 0.0;
    return *this;
}

matrix_t& matrix_t::set_axes(const vector_t& x_axis, const vector_t& y_axis, const vector_t& z_axis) {
    // Must come before the elements are written, because every pop overwrites them with a saved
    // matrix.
    clear_stack();
    id();
    const vector_t* rows[3] = {&x_axis, &y_axis, &z_axis};
    for (int i = 0; i < 3; ++i) {
        m[i][0] = rows[i]->x;
        m[i][1] = rows[i]->y;
        m[i][2] = rows[i]->z;
        m[i][3] = 0.0;
    }
    return *this;
}

// Expects a pure rotation. The first branch gets w from the diagonal, as c equals w squared, and
// the rest from differences across it. When w is near zero the turn is about 180 degrees and those
// differences vanish, so the largest usable component is sought in the order x, y, z. A half turn
// about x has the diagonal 1, -1, -1: c is 0, a is 1 and x becomes 1.
quat_t matrix_t::quat() const {
    quat_t q;
    double c = (1.0 + m[0][0] + m[1][1] + m[2][2]) * 0.25;
    if (c > EPSILON) {
        q.w = std::sqrt(c);
        q.x = (m[1][2] - m[2][1]) / (4.0 * q.w);
        q.y = (m[2][0] - m[0][2]) / (4.0 * q.w);
        q.z = (m[0][1] - m[1][0]) / (4.0 * q.w);
    } else {
        double a = -(m[1][1] + m[2][2]) * 0.5;
        if (a > EPSILON) {
            q.w = 0.0;
            q.x = std::sqrt(a);
            q.y = m[0][1] / (2.0 * q.x);
            q.z = m[0][2] / (2.0 * q.x);
        } else {
            double b = (1.0 - m[2][2]) * 0.5;
            if (b > EPSILON) {
                q.w = 0.0;
                q.x = 0.0;
                q.y = std::sqrt(b);
                q.z = m[1][2] / (2.0 * q.y);
            } else {
                q.w = 0.0;
                q.x = 0.0;
                q.y = 0.0;
                q.z = 1.0;
            }
        }
    }
    return q.normalize();
}

euler_t matrix_t::euler() const {
    euler_t e;
    e.x = std::asin(clamp_trig(-m[2][1])) * DEG_PER_RAD;
    // Same split as in quat_t::euler: near a vertical pitch the roll is 0 and the heading carries
    // the whole turn.
    if (1.0 - std::fabs(m[2][1]) > EPSILON) {
        e.y = std::atan2(m[2][0], m[2][2]) * DEG_PER_RAD;
        e.z = std::atan2(m[0][1], m[1][1]) * DEG_PER_RAD;
    } else {
        e.y = std::atan2(-m[0][2], m[0][0]) * DEG_PER_RAD;
        e.z = 0.0;
    }
    return e;
}

// With row vectors the left matrix acts first, the reverse of the quaternion product: the matrix
// of a * b equals the matrix of b times the matrix of a.
matrix_t matrix_t::operator*(const matrix_t& other) const {
    matrix_t r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += m[i][k] * other.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

// Falls back to the identity when inverse4x4 refuses the matrix, so callers that must notice this
// should call inverse4x4 directly.
matrix_t matrix_t::inverse() const {
    matrix_t out;
    if (!inverse4x4(*this, out)) out.id();
    return out;
}

// Saves a copy on a linked list that this matrix owns, newest first. The current elements stay as
// they are, and pop restores them later.
void matrix_t::push() {
    saved_t* saved = new saved_t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) saved->m[i][j] = m[i][j];
    saved->next = stack_;
    stack_ = saved;
}

void matrix_t::pop() {
    // Without a matching push the current elements are kept.
    if (!stack_) {
        std::printf("matrix_t::pop ERR: stack exceeded\n");
        return;
    }
    saved_t* saved = stack_;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = saved->m[i][j];
    stack_ = saved->next;
    delete saved;
}

int matrix_t::stack_depth() const {
    int depth = 0;
    for (const saved_t* s = stack_; s; s = s->next) ++depth;
    return depth;
}

// Divides the adjugate by the determinant. The result is built in a local array, so out may be the
// same matrix as mat, and out is untouched when 0 is returned.
int inverse4x4(const matrix_t& mat, matrix_t& out) {
    const double* a = &mat.m[0][0];
    double inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];

    double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // The limit is absolute and does not scale with the elements: a uniform 3D scale of 0.01 alone
    // already lowers the determinant to 0.000001.
    if (std::fabs(det) < DET_EPSILON) {
        std::printf("inverse4x4 ERR: non-singular matrix\n");
        return 0;
    }
    for (int i = 0; i < 16; ++i) out.m[i / 4][i % 4] = inv[i] / det;
    return 1;
}

// ----- free functions -----

double safe_acos(double a) { return std::acos(clamp_trig(a)); }

// The forward direction becomes the z row, and up only settles the turn about it. Forward (0, 0,
// 1) with up (0, 1, 0) gives side (1, 0, 0) and the identity matrix.
matrix_t lookat_matrix(const vector_t& forward, const vector_t& up) {
    vector_t f = forward.normal();
    vector_t u = up.normal();
    // When both are nearly parallel their cross product vanishes and gives no side axis, so
    // forward alone decides and the roll is 0.
    if (std::fabs(dot(f, u)) > PARALLEL_THRESHOLD) return matrix_t(quat_t(euler_t(f, 0.0)));
    vector_t side = cross(u, f);
    matrix_t result;
    result.set_axes(side, cross(f, side), f);
    return result;
}

quat_t slerp(const quat_t& from, const quat_t& to, double t) {
    quat_t target = to;
    // Negating the target keeps its rotation but picks the shorter of the two arcs.
    if (dot(from, to) < 0.0) target = quat_t(-to.w, -to.x, -to.y, -to.z);
    double d = dot(from, target);
    double wf, wt;
    if (1.0 - d > EPSILON) {
        double theta = std::acos(clamp_trig(d));
        double s = std::sin(theta);
        wf = std::sin((1.0 - t) * theta) / s;
        wt = std::sin(t * theta) / s;
    } else {
        // For nearly equal rotations s approaches 0, so linear weights replace the division. The
        // constructor restores unit length.
        wf = 1.0 - t;
        wt = t;
    }
    return quat_t(wf * from.w + wt * target.w, wf * from.x + wt * target.x, wf * from.y + wt * target.y,
                  wf * from.z + wt * target.z);
}

// ----- curve routines -----

namespace {

spline_key key_with_intervals(const spline_key& previous, const spline_key& key, const spline_key& next) {
    spline_key r{};
    r.time = key.time;
    r.value = key.value;
    r.in_interval = key.time - previous.time;
    r.out_interval = next.time - key.time;
    return r;
}

}  // namespace

// Averages the slopes on both sides. Keys (0, 0), (1, 2) and (3, 4) have slopes 2 and 1, giving
// 1.5. Neighbouring times must differ, or the division fails.
spline_key spline_tangent_mean(const spline_key& previous, const spline_key& key, const spline_key& next) {
    spline_key r = key_with_intervals(previous, key, next);
    double tangent = 0.5 * ((key.value - previous.value) / (key.time - previous.time) +
                            (next.value - key.value) / (next.time - key.time));
    r.in_tangent = tangent;
    r.out_tangent = tangent;
    return r;
}

// Tangents here are weighted value differences, not slopes per unit of time. With all three
// parameters 0, differences of 2 and 4 give 3 on both sides; tension 1 makes both tangents 0.
spline_key spline_tangent_tcb(const spline_key& previous, const spline_key& key, const spline_key& next,
                              double tension, double bias, double continuity) {
    spline_key r = key_with_intervals(previous, key, next);
    double dp = key.value - previous.value;
    double dn = next.value - key.value;
    double h = (1.0 - tension) * 0.5;
    double b = bias, c = continuity;
    r.in_tangent = h * (1.0 + b) * (1.0 + c) * dp + h * (1.0 - b) * (1.0 - c) * dn;
    r.out_tangent = h * (1.0 + b) * (1.0 - c) * dp + h * (1.0 - b) * (1.0 + c) * dn;
    return r;
}

// Invents a key beyond either end, so that an end key has two neighbours. The step carries the
// sign, and the value continues a parabola through the evenly spaced keys: end (0, 0), neighbour
// (1, 1) and second (2, 4) give (-1, 1).
spline_key spline_phantom_key(const spline_key& end, const spline_key& neighbour,
                              const spline_key& second_neighbour) {
    spline_key r{};
    double step = end.time - neighbour.time;
    r.time = end.time + step;
    r.value = end.value + 2.0 * (end.value - neighbour.value) +
              step / (neighbour.time - second_neighbour.time) * (second_neighbour.value - neighbour.value);
    return r;
}

// Repeated linear blending between four control points, so u = 0 returns p0 and u = 1 returns p3.
// d0 and d3 are derivatives over the whole segment, not per unit of time.
double spline_bezier(double u, double p0, double p3, double d0, double d3) {
    double p1 = p0 + BEZIER_HANDLE * d0;
    double p2 = p3 - BEZIER_HANDLE * d3;
    double a = p0 + (p1 - p0) * u;
    double b = p1 + (p2 - p1) * u;
    double c = p2 + (p3 - p2) * u;
    double ab = a + (b - a) * u;
    double bc = b + (c - b) * u;
    return ab + (bc - ab) * u;
}

double spline_segment_value(const spline_key& k0, const spline_key& k1, double x) {
    double span = k1.time - k0.time;
    // Covers keys at the same time or in reverse order, which would otherwise divide by zero or
    // run backwards.
    if (span < DET_EPSILON) return k0.value;
    // Multiplying each tangent by its interval converts it to the 0 to 1 range of u, so both keys
    // need their intervals filled in. x is not limited to the segment.
    return spline_bezier((x - k0.time) / span, k0.value, k1.value, k0.out_interval * k0.out_tangent,
                         k1.in_interval * k1.in_tangent);
}

}  // namespace qarn
