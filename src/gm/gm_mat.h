#pragma once

#include <cstddef>

#include "avatera_export.h"
#include "gm/gm_vec.h"

class GmInput;
class GmOutput;

// 4x4 float matrix in the row-vector convention: a point is transformed as v * M, so A * B
// applies A first, and the translation is in e12, e13, e14. Element (r, c) is e[4r + c]; the
// storage equals the column-major array the graphics library expects for the same transform.
class AVATERA_API GmMat {
 public:
  enum InitializeMode { NotInitialized };

  float e[16];

  static const GmMat id;
  static const GmMat null;

  // constexpr so that id and null are ready before any other static initialiser runs.
  constexpr GmMat() : e{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
  // Leaves the elements unset, for matrices that are filled at once afterwards.
  explicit GmMat(InitializeMode) {}
  explicit GmMat(const float* m) { set(m); }
  explicit GmMat(const double* m) { set(m); }
  constexpr GmMat(float e0, float e1, float e2, float e3, float e4, float e5, float e6, float e7,
        float e8, float e9, float e10, float e11, float e12, float e13, float e14, float e15)
      : e{e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15} {}

  void set(const float* m);
  void set(const double* m);

  float& operator[](std::ptrdiff_t i) { return e[i]; }
  const float& operator[](std::ptrdiff_t i) const { return e[i]; }
  float* pt(int i) { return &e[i]; }
  const float* pt_const(int i) const { return &e[i]; }
  float get(int i) const { return e[i]; }
  void set(int i, float value) { e[i] = value; }
  operator float*() { return e; }
  operator const float*() const { return e; }

  float& operator()(int r, int c) { return e[4 * r + c]; }
  float operator()(int r, int c) const { return e[4 * r + c]; }
  float get(int r, int c) const { return e[4 * r + c]; }
  float getData(int r, int c) const { return e[4 * r + c]; }
  void setData(int r, int c, float value) { e[4 * r + c] = value; }

  // Row R, column C counted from 1; e41..e43 are the translation.
  float& e11() { return e[0]; }
  float& e12() { return e[1]; }
  float& e13() { return e[2]; }
  float& e14() { return e[3]; }
  float& e21() { return e[4]; }
  float& e22() { return e[5]; }
  float& e23() { return e[6]; }
  float& e24() { return e[7]; }
  float& e31() { return e[8]; }
  float& e32() { return e[9]; }
  float& e33() { return e[10]; }
  float& e34() { return e[11]; }
  float& e41() { return e[12]; }
  float& e42() { return e[13]; }
  float& e43() { return e[14]; }
  float& e44() { return e[15]; }

  void setl1(float a, float b, float c, float d) { e[0] = a; e[1] = b; e[2] = c; e[3] = d; }
  void setl2(float a, float b, float c, float d) { e[4] = a; e[5] = b; e[6] = c; e[7] = d; }
  void setl3(float a, float b, float c, float d) { e[8] = a; e[9] = b; e[10] = c; e[11] = d; }
  void setl4(float a, float b, float c, float d) { e[12] = a; e[13] = b; e[14] = c; e[15] = d; }
  void setl1(const GmVec& v) { e[0] = v.x; e[1] = v.y; e[2] = v.z; }
  void setl2(const GmVec& v) { e[4] = v.x; e[5] = v.y; e[6] = v.z; }
  void setl3(const GmVec& v) { e[8] = v.x; e[9] = v.y; e[10] = v.z; }
  void setl4(const GmVec& v) { e[12] = v.x; e[13] = v.y; e[14] = v.z; }
  void set_translation(const GmVec& v) { setl4(v); }
  GmVec get_translation() const { return GmVec(e[12], e[13], e[14]); }
  void get_double(double* m) const;
  // A copy with the translation zeroed.
  GmMat get_rotation() const;

  bool isnull() const;
  bool isid() const;
  float det() const;
  float det3x3() const;
  float norm2() const;
  float norm() const;
  bool isnext(const GmMat& m, float eps) const;

  void zero();
  void identity();
  void translation(float x, float y, float z);
  void translation(const GmVec& v) { translation(v.x, v.y, v.z); }
  void scale(float s) { scale(s, s, s); }
  void scale(float sx, float sy, float sz);
  void rotx(float angle);
  void rotx(float s, float c);
  void roty(float angle);
  void roty(float s, float c);
  void rotz(float angle);
  void rotz(float s, float c);
  // Rotation about an axis; a non-unit axis is normalised (a zero axis is used as is).
  void rot(const GmVec& axis, float s, float c);
  void rot(const GmVec& axis, float angle);
  // Rotation taking the direction of a to that of b.
  void rot(const GmVec& a, const GmVec& b);
  // Symmetric frustum, fovy in radians.
  void perspective(float fovy, float aspect, float znear, float zfar);
  void look_at(const GmVec& eye, const GmVec& center, const GmVec& up);
  // Maps p1 to the origin, p2 onto the positive x axis and p3 into the xy plane (y >= 0).
  void projxy(GmVec p1, GmVec p2, GmVec p3);

  // Elements within [-eps, eps] become exactly 0.
  void round(float eps);
  void transpose();
  void transpose3x3();
  void combine_scale(float s);
  // Same as multiplying on the right by scale(sx, sy, sz).
  void combine_scale(float sx, float sy, float sz);
  void right_combine_translation(const GmVec& v);
  // Prepends a translation: the translation becomes v * R + t, R the 3x3 block.
  void left_combine_translation(const GmVec& v);
  // The inverse, or the identity when the determinant is exactly 0.
  void invert();

  GmMat& operator*=(float s);
  GmMat& operator*=(const GmMat& m);
  GmMat& operator+=(const GmMat& m);

  // this = a * b; safe when this is a or b.
  void mult(const GmMat& a, const GmMat& b);
  void add(const GmMat& a, const GmMat& b);
  void sub(const GmMat& a, const GmMat& b);

  // Writes the inverse into m (another matrix); m is left untouched when singular.
  void inverse(GmMat& m) const;
  // The inverse by value; the identity when singular.
  GmMat inverse() const;
  // Inverse of a rotation-plus-translation matrix by transposition.
  GmMat rigidInverse() const;
};

AVATERA_API GmMat operator*(const GmMat& a, const GmMat& b);
AVATERA_API GmMat operator+(const GmMat& a, const GmMat& b);
AVATERA_API GmMat operator-(const GmMat& a, const GmMat& b);
AVATERA_API GmMat operator*(const GmMat& m, float s);
AVATERA_API GmMat operator*(float s, const GmMat& m);
AVATERA_API bool operator==(const GmMat& a, const GmMat& b);
AVATERA_API bool operator!=(const GmMat& a, const GmMat& b);
AVATERA_API float dist(const GmMat& a, const GmMat& b);
AVATERA_API float dist2(const GmMat& a, const GmMat& b);

// Point transform v * M, divided by w when w is neither 0 nor 1.
AVATERA_API GmVec operator*(const GmVec& v, const GmMat& m);
// Transposed form M * v, divided by w when w is neither 0 nor 1.
AVATERA_API GmVec operator*(const GmMat& m, const GmVec& v);

AVATERA_API GmOutput& operator<<(GmOutput& out, const GmMat& m);
AVATERA_API GmInput& operator>>(GmInput& in, GmMat& m);
