/*
 * Builds, combines, inverts and applies 4x4 matrices for row vectors, so the axes of a change of
 * basis stand in columns and a product applies its left factor first. Builders overwrite the
 * matrix, while the combine methods change it in place. Products go through a local array, which
 * lets a result replace one of its operands; the general inverse writes straight to its target, so
 * inverting in place goes through a temporary. Comparisons with the identity, with zero and of a
 * determinant with 0 are exact, without tolerance.
 */
#include "gm/gm_mat.h"

#include <cmath>
#include <cstdlib>

#include "gm/gm_assert.h"
#include "gm/gm_input.h"
#include "gm/gm_number_text.h"
#include "gm/gm_output.h"

const GmMat GmMat::id;
const GmMat GmMat::null(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);

namespace {

// 2x2 minors of the upper (s) and lower (c) row pairs, from which both the determinant and the
// adjugate are formed.
struct Minors {
  // The s minors come from rows 0 and 1, the c minors from rows 2 and 3, over the column pairs 01,
  // 02, 03, 12, 13, 23 in that order.
  float s0, s1, s2, s3, s4, s5, c0, c1, c2, c3, c4, c5;
  explicit Minors(const float* a)
      : s0(a[0] * a[5] - a[4] * a[1]),
        s1(a[0] * a[6] - a[4] * a[2]),
        s2(a[0] * a[7] - a[4] * a[3]),
        s3(a[1] * a[6] - a[5] * a[2]),
        s4(a[1] * a[7] - a[5] * a[3]),
        s5(a[2] * a[7] - a[6] * a[3]),
        c0(a[8] * a[13] - a[12] * a[9]),
        c1(a[8] * a[14] - a[12] * a[10]),
        c2(a[8] * a[15] - a[12] * a[11]),
        c3(a[9] * a[14] - a[13] * a[10]),
        c4(a[9] * a[15] - a[13] * a[11]),
        c5(a[10] * a[15] - a[14] * a[11]) {}
  // Laplace expansion along the upper two rows: each s minor meets the c minor of the two other
  // columns. For scale(2, 2, 2), s0 = 4 and c5 = 2 give 8.
  float det() const { return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0; }
};

}  // namespace

void GmMat::set(const float* m) {
  GM_ASSERT(m != nullptr);
  for (int i = 0; i < 16; ++i) e[i] = m[i];
}

// Narrows to float, so digits beyond float precision are lost.
void GmMat::set(const double* m) {
  GM_ASSERT(m != nullptr);
  for (int i = 0; i < 16; ++i) e[i] = float(m[i]);
}

void GmMat::get_double(double* m) const {
  for (int i = 0; i < 16; ++i) m[i] = e[i];
}

GmMat GmMat::get_rotation() const {
  GmMat r(*this);
  r.e[12] = r.e[13] = r.e[14] = 0.0f;
  return r;
}

// Exact comparison: a single tiny element makes this false, though -0 counts as 0. round() can
// clear such residue first.
bool GmMat::isnull() const { return *this == null; }

bool GmMat::isid() const { return *this == id; }

float GmMat::det() const { return Minors(e).det(); }

float GmMat::det3x3() const {
  return e[0] * (e[5] * e[10] - e[6] * e[9]) - e[1] * (e[4] * e[10] - e[6] * e[8]) +
         e[2] * (e[4] * e[9] - e[5] * e[8]);
}

// Sum of the squares of all 16 elements, the translation and the last column included.
float GmMat::norm2() const {
  float s = 0.0f;
  for (float v : e) s += v * v;
  return s;
}

float GmMat::norm() const { return std::sqrt(norm2()); }

// Compares squared distances to save the square root. eps bounds the whole difference, not each
// element.
bool GmMat::isnext(const GmMat& m, float eps) const { return dist2(*this, m) <= eps * eps; }

void GmMat::zero() {
  for (float& v : e) v = 0.0f;
}

void GmMat::identity() { *this = id; }

void GmMat::translation(float x, float y, float z) {
  *this = id;
  e[12] = x;
  e[13] = y;
  e[14] = z;
}

void GmMat::scale(float sx, float sy, float sz) {
  // Clears the off-diagonal elements first; e[15] then goes back to 1 so that w stays 1 for
  // points.
  zero();
  e[0] = sx;
  e[5] = sy;
  e[10] = sz;
  e[15] = 1.0f;
}

void GmMat::rotx(float angle) { rotx(std::sin(angle), std::cos(angle)); }
void GmMat::roty(float angle) { roty(std::sin(angle), std::cos(angle)); }
void GmMat::rotz(float angle) { rotz(std::sin(angle), std::cos(angle)); }

// Takes the sine and cosine directly, so a caller that has them needs no angle. With s = 1, c = 0
// the y axis goes to the z axis.
void GmMat::rotx(float s, float c) {
  *this = id;
  e[5] = c;
  e[6] = s;
  e[9] = -s;
  e[10] = c;
}

// The signs are mirrored against rotx and rotz because the cycle runs z to x: with s = 1, c = 0
// the z axis goes to the x axis.
void GmMat::roty(float s, float c) {
  *this = id;
  e[0] = c;
  e[2] = -s;
  e[8] = s;
  e[10] = c;
}

void GmMat::rotz(float s, float c) {
  *this = id;
  e[0] = c;
  e[1] = s;
  e[4] = -s;
  e[5] = c;
}

// Axis-angle formula, written for row vectors. All 16 elements are set, so the former contents do
// not matter. For the z axis with s = 1, c = 0, t is 1, e[1] = 1 and e[4] = -1, the same as rotz.
void GmMat::rot(const GmVec& axis, float s, float c) {
  GmVec a = axis;
  if (a.norm2() != 1.0f) a.normalize();
  const float x = a.x, y = a.y, z = a.z, t = 1.0f - c;
  e[0] = c + t * x * x;
  e[1] = t * x * y + s * z;
  e[2] = t * x * z - s * y;
  e[3] = 0.0f;
  e[4] = t * x * y - s * z;
  e[5] = c + t * y * y;
  e[6] = t * y * z + s * x;
  e[7] = 0.0f;
  e[8] = t * x * z + s * y;
  e[9] = t * y * z - s * x;
  e[10] = c + t * z * z;
  e[11] = 0.0f;
  e[12] = e[13] = e[14] = 0.0f;
  e[15] = 1.0f;
}

void GmMat::rot(const GmVec& axis, float angle) { rot(axis, std::sin(angle), std::cos(angle)); }

void GmMat::rot(const GmVec& a, const GmVec& b) {
  GmVec axis;
  float ang;
  // Falls back to the identity when the helper returns false and so offers no axis and angle to
  // use.
  if (gm_rotation_between(a, b, axis, ang))
    rot(axis, std::sin(ang), std::cos(ang));
  else
    *this = id;
}

// The camera looks down -z, and depth maps to -1 at znear and 1 at zfar. With znear = 1 and zfar =
// 3, e[10] = -2 and e[14] = -3: z = -3 gives 6 - 3 = 3, divided by w = 3 is 1. znear and zfar must
// differ, and znear and aspect must not be 0.
void GmMat::perspective(float fovy, float aspect, float znear, float zfar) {
  const float top = std::tan(fovy / 2.0f) * znear;
  const float right = top * aspect;
  const float left = -right;
  zero();
  e[0] = 2.0f * znear / (right - left);
  e[5] = 2.0f * znear / (2.0f * top);
  e[8] = (right + left) / (right - left);
  e[10] = (znear + zfar) / -(zfar - znear);
  // Makes w equal to -z, which causes the perspective divide; e[15] stays 0 from zero().
  e[11] = -1.0f;
  e[14] = 2.0f * zfar * znear / -(zfar - znear);
}

// View matrix that takes eye to the origin with center on the negative z axis. From eye (0, 0, 5)
// towards the origin with up = y, the axes stay as they are and e[14] = -5. up must not be
// parallel to the viewing direction, or the cross product that gives the x axis vanishes.
void GmMat::look_at(const GmVec& eye, const GmVec& center, const GmVec& up) {
  const GmVec zaxis = normalize(eye - center);
  GmVec xaxis = cross(up, zaxis);
  GmVec yaxis = cross(zaxis, xaxis);
  xaxis.normalize();
  yaxis.normalize();
  e[0] = xaxis.x;
  e[4] = xaxis.y;
  e[8] = xaxis.z;
  e[1] = yaxis.x;
  e[5] = yaxis.y;
  e[9] = yaxis.z;
  e[2] = zaxis.x;
  e[6] = zaxis.y;
  e[10] = zaxis.z;
  e[3] = e[7] = e[11] = 0.0f;
  e[15] = 1.0f;
  // The offset is the eye measured along each new axis, negated, so it needs the normalised axes.
  e[12] = -dot(eye, xaxis);
  e[13] = -dot(eye, yaxis);
  e[14] = -dot(eye, zaxis);
}

void GmMat::projxy(GmVec p1, GmVec p2, GmVec p3) {
  // Set before the checks, so both early returns leave a matrix that only moves p1 to the origin.
  // The first is taken when p1 and p2 coincide, the second when p3 lies on their line.
  translation(-p1);
  GmVec u1 = p2 - p1;
  if (u1.norm2() == 0.0f) {
    gm_console.warning("degenerated input(%d) in GmMat::projxy()!\n", 1);
    return;
  }
  u1.normalize();
  const GmVec e = p3 - p1;
  // Removes the part of e along u1, leaving the direction that becomes the y axis. For p1 = (1, 0,
  // 0), p2 = (1, 2, 0), p3 = (0, 0, 0), u1 is +y and u2 is -x, so p2 lands on (2, 0, 0) and p3 on
  // (0, 1, 0).
  GmVec u2 = e - u1 * dot(e, u1);
  if (u2.norm2() == 0.0f) {
    gm_console.warning("degenerated input(%d) in GmMat::projxy()!\n", 2);
    return;
  }
  u2.normalize();
  const GmVec u3 = cross(u1, u2);
  // Row-vector convention: the columns of the rotation are the new axes.
  GmMat r;
  r.e[0] = u1.x;
  r.e[4] = u1.y;
  r.e[8] = u1.z;
  r.e[1] = u2.x;
  r.e[5] = u2.y;
  r.e[9] = u2.z;
  r.e[2] = u3.x;
  r.e[6] = u3.y;
  r.e[10] = u3.z;
  *this *= r;
}

void GmMat::round(float eps) {
  for (float& v : e)
    if (v >= -eps && v <= eps) v = 0.0f;
}

// The inner loop starts past the diagonal, so each pair is swapped once; a full loop would swap
// everything back.
void GmMat::transpose() {
  for (int r = 0; r < 4; ++r)
    for (int c = r + 1; c < 4; ++c) {
      const float t = e[4 * r + c];
      e[4 * r + c] = e[4 * c + r];
      e[4 * c + r] = t;
    }
}

// Leaves the translation and the last column alone, which rigidInverse() relies on.
void GmMat::transpose3x3() {
  float t = e[1];
  e[1] = e[4];
  e[4] = t;
  t = e[2];
  e[2] = e[8];
  e[8] = t;
  t = e[6];
  e[6] = e[9];
  e[9] = t;
}

// Scales the 3x3 block only; the translation keeps its length.
void GmMat::combine_scale(float s) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) e[4 * r + c] *= s;
}

// Gives each column, an output axis, its own factor; the translation row is not touched.
void GmMat::combine_scale(float sx, float sy, float sz) {
  for (int r = 0; r < 3; ++r) {
    e[4 * r] *= sx;
    e[4 * r + 1] *= sy;
    e[4 * r + 2] *= sz;
  }
}

// Same as multiplying by a translation on the right while the last column is 0, 0, 0, 1: the move
// happens after the transform, along the output axes.
void GmMat::right_combine_translation(const GmVec& v) {
  e[12] += v.x;
  e[13] += v.y;
  e[14] += v.z;
}

void GmMat::left_combine_translation(const GmVec& v) {
  e[12] += v.x * e[0] + v.y * e[4] + v.z * e[8];
  e[13] += v.x * e[1] + v.y * e[5] + v.z * e[9];
  e[14] += v.x * e[2] + v.y * e[6] + v.z * e[10];
}

void GmMat::invert() { *this = inverse(); }

GmMat& GmMat::operator*=(float s) {
  for (float& v : e) v *= s;
  return *this;
}

GmMat& GmMat::operator*=(const GmMat& m) {
  mult(*this, m);
  return *this;
}

GmMat& GmMat::operator+=(const GmMat& m) {
  for (int i = 0; i < 16; ++i) e[i] += m.e[i];
  return *this;
}

void GmMat::mult(const GmMat& a, const GmMat& b) {
  // Collected locally because a or b may be this matrix, whose elements are still needed for later
  // rows.
  float r[16];
  for (int i = 0; i < 4; ++i) {
    const float a0 = a.e[4 * i], a1 = a.e[4 * i + 1], a2 = a.e[4 * i + 2], a3 = a.e[4 * i + 3];
    for (int j = 0; j < 4; ++j)
      r[4 * i + j] = a0 * b.e[j] + a1 * b.e[4 + j] + a2 * b.e[8 + j] + a3 * b.e[12 + j];
  }
  for (int i = 0; i < 16; ++i) e[i] = r[i];
}

void GmMat::add(const GmMat& a, const GmMat& b) {
  for (int i = 0; i < 16; ++i) e[i] = a.e[i] + b.e[i];
}

void GmMat::sub(const GmMat& a, const GmMat& b) {
  for (int i = 0; i < 16; ++i) e[i] = a.e[i] - b.e[i];
}

// Adjugate divided by the determinant. For scale(2, 2, 2), b[0] = a[5] * c5 / 8 = 2 * 2 / 8 = 0.5.
// The results are written while a is still being read, hence the need for a separate m.
void GmMat::inverse(GmMat& m) const {
  const float* a = e;
  const Minors mn(a);
  const float d = mn.det();
  // Tests for exactly 0, so a nearly singular matrix is still inverted, with very large elements.
  if (d == 0.0f) return;
  const float inv = 1.0f / d;
  float* b = m.e;
  b[0] = (a[5] * mn.c5 - a[6] * mn.c4 + a[7] * mn.c3) * inv;
  b[1] = (-a[1] * mn.c5 + a[2] * mn.c4 - a[3] * mn.c3) * inv;
  b[2] = (a[13] * mn.s5 - a[14] * mn.s4 + a[15] * mn.s3) * inv;
  b[3] = (-a[9] * mn.s5 + a[10] * mn.s4 - a[11] * mn.s3) * inv;
  b[4] = (-a[4] * mn.c5 + a[6] * mn.c2 - a[7] * mn.c1) * inv;
  b[5] = (a[0] * mn.c5 - a[2] * mn.c2 + a[3] * mn.c1) * inv;
  b[6] = (-a[12] * mn.s5 + a[14] * mn.s2 - a[15] * mn.s1) * inv;
  b[7] = (a[8] * mn.s5 - a[10] * mn.s2 + a[11] * mn.s1) * inv;
  b[8] = (a[4] * mn.c4 - a[5] * mn.c2 + a[7] * mn.c0) * inv;
  b[9] = (-a[0] * mn.c4 + a[1] * mn.c2 - a[3] * mn.c0) * inv;
  b[10] = (a[12] * mn.s4 - a[13] * mn.s2 + a[15] * mn.s0) * inv;
  b[11] = (-a[8] * mn.s4 + a[9] * mn.s2 - a[11] * mn.s0) * inv;
  b[12] = (-a[4] * mn.c3 + a[5] * mn.c1 - a[6] * mn.c0) * inv;
  b[13] = (a[0] * mn.c3 - a[1] * mn.c1 + a[2] * mn.c0) * inv;
  b[14] = (-a[12] * mn.s3 + a[13] * mn.s1 - a[14] * mn.s0) * inv;
  b[15] = (a[8] * mn.s3 - a[9] * mn.s1 + a[10] * mn.s0) * inv;
}

GmMat GmMat::inverse() const {
  // Starts as the identity, which is what remains when inverse(m) returns without writing.
  GmMat m;
  inverse(m);
  return m;
}

// Undoes v * R + t as v * R' - t * R', with R' the transpose. This holds only for an orthonormal
// 3x3 block; with scale in it the transpose is not the inverse.
GmMat GmMat::rigidInverse() const {
  GmMat r(*this);
  r.e[12] = r.e[13] = r.e[14] = 0.0f;
  r.transpose3x3();
  r.e[11] = 0.0f;
  // r has no translation at this point, so the product only rotates t.
  const GmVec t = -(get_translation() * r);
  r.set_translation(t);
  return r;
}

GmMat operator*(const GmMat& a, const GmMat& b) {
  // Skips the identity set-up, since mult() fills all 16 elements.
  GmMat r(GmMat::NotInitialized);
  r.mult(a, b);
  return r;
}

GmMat operator+(const GmMat& a, const GmMat& b) {
  GmMat r(GmMat::NotInitialized);
  r.add(a, b);
  return r;
}

GmMat operator-(const GmMat& a, const GmMat& b) {
  GmMat r(GmMat::NotInitialized);
  r.sub(a, b);
  return r;
}

GmMat operator*(const GmMat& m, float s) {
  GmMat r(m);
  r *= s;
  return r;
}

GmMat operator*(float s, const GmMat& m) { return m * s; }

// Elementwise and exact; a matrix holding a NaN is unequal even to itself.
bool operator==(const GmMat& a, const GmMat& b) {
  for (int i = 0; i < 16; ++i)
    if (a.e[i] != b.e[i]) return false;
  return true;
}

bool operator!=(const GmMat& a, const GmMat& b) { return !(a == b); }

float dist2(const GmMat& a, const GmMat& b) { return (a - b).norm2(); }

float dist(const GmMat& a, const GmMat& b) { return (a - b).norm(); }

GmVec operator*(const GmVec& v, const GmMat& m) {
  const float* e = m.e;
  GmVec r(v.x * e[0] + v.y * e[4] + v.z * e[8] + e[12], v.x * e[1] + v.y * e[5] + v.z * e[9] + e[13],
          v.x * e[2] + v.y * e[6] + v.z * e[10] + e[14]);
  const float w = v.x * e[3] + v.y * e[7] + v.z * e[11] + e[15];
  // The w = 1 of affine matrices skips the division, and w = 0, a point at infinity, stays
  // undivided instead of overflowing.
  if (w != 0.0f && w != 1.0f) r /= w;
  return r;
}

// Gives the same result as v times the transpose of m, so here the offset comes from e[3], e[7]
// and e[11].
GmVec operator*(const GmMat& m, const GmVec& v) {
  const float* e = m.e;
  GmVec r(e[0] * v.x + e[1] * v.y + e[2] * v.z + e[3], e[4] * v.x + e[5] * v.y + e[6] * v.z + e[7],
          e[8] * v.x + e[9] * v.y + e[10] * v.z + e[11]);
  const float w = e[12] * v.x + e[13] * v.y + e[14] * v.z + e[15];
  if (w != 0.0f && w != 1.0f) r /= w;
  return r;
}

GmOutput& operator<<(GmOutput& out, const GmMat& m) {
  for (int r = 0; r < 4; ++r) {
    out << m.e[4 * r] << ' ' << m.e[4 * r + 1] << ' ' << m.e[4 * r + 2] << ' ' << m.e[4 * r + 3] << '\n';
  }
  return out;
}

// Reads 16 numbers row by row, the order in which operator<< writes them.
GmInput& operator>>(GmInput& in, GmMat& m) {
  for (float& v : m.e) v = float(gm_atof(in.getn()));
  return in;
}
