#include "gm/gm_euler.h"

#include <cmath>

#include "gm/gm_mat.h"

namespace {

void copy_rotation_block(GmMat& m, const GmMat& r) {
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) m.e[4 * row + col] = r.e[4 * row + col];
}

// Single-axis rotations multiplied in the order they apply to a row vector.
void euler_product(GmMat& m, const GmMat& first, const GmMat& second, const GmMat& third) {
  GmMat r(GmMat::NotInitialized);
  r.mult(first, second);
  r.mult(r, third);
  copy_rotation_block(m, r);
}

struct AxisMats {
  GmMat x, y, z;
  AxisMats(float rx, float ry, float rz) {
    x.rotx(rx);
    y.roty(ry);
    z.rotz(rz);
  }
};

}  // namespace

void gm_euler_mat_xyz(GmMat& m, float rx, float ry, float rz) {
  const AxisMats a(rx, ry, rz);
  euler_product(m, a.x, a.y, a.z);
}

void gm_euler_mat_xzy(GmMat& m, float rx, float ry, float rz) {
  const AxisMats a(rx, ry, rz);
  euler_product(m, a.x, a.z, a.y);
}

void gm_euler_mat_yxz(GmMat& m, float rx, float ry, float rz) {
  const AxisMats a(rx, ry, rz);
  euler_product(m, a.y, a.x, a.z);
}

void gm_euler_mat_yzx(GmMat& m, float rx, float ry, float rz) {
  const AxisMats a(rx, ry, rz);
  euler_product(m, a.y, a.z, a.x);
}

void gm_euler_mat_zxy(GmMat& m, float rx, float ry, float rz) {
  const AxisMats a(rx, ry, rz);
  euler_product(m, a.z, a.x, a.y);
}

void gm_euler_mat_zyx(GmMat& m, float rx, float ry, float rz) {
  const AxisMats a(rx, ry, rz);
  euler_product(m, a.z, a.y, a.x);
}

void gm_euler_mat(int order, GmMat& m, float rx, float ry, float rz) {
  switch (order) {
    case 123: gm_euler_mat_xyz(m, rx, ry, rz); break;
    case 132: gm_euler_mat_xzy(m, rx, ry, rz); break;
    case 213: gm_euler_mat_yxz(m, rx, ry, rz); break;
    case 231: gm_euler_mat_yzx(m, rx, ry, rz); break;
    case 312: gm_euler_mat_zxy(m, rx, ry, rz); break;
    case 321: gm_euler_mat_zyx(m, rx, ry, rz); break;
    default: m.identity(); break;
  }
}

// The middle angle of each order comes from an arctangent against a non-negative root, which
// keeps it in [-pi/2, pi/2].

void gm_euler_angles_xyz(const GmMat& m, float& rx, float& ry, float& rz) {
  const float* e = m.e;
  rx = std::atan2(e[6], e[10]);
  ry = std::atan2(-e[2], std::sqrt(e[0] * e[0] + e[1] * e[1]));
  rz = std::atan2(e[1], e[0]);
}

void gm_euler_angles_xzy(const GmMat& m, float& rx, float& ry, float& rz) {
  const float* e = m.e;
  rx = std::atan2(-e[9], e[5]);
  ry = std::atan2(-e[2], e[0]);
  rz = std::atan2(e[1], std::sqrt(e[5] * e[5] + e[9] * e[9]));
}

void gm_euler_angles_yxz(const GmMat& m, float& rx, float& ry, float& rz) {
  const float* e = m.e;
  rx = std::atan2(e[6], std::sqrt(e[2] * e[2] + e[10] * e[10]));
  ry = std::atan2(-e[2], e[10]);
  rz = std::atan2(-e[4], e[5]);
}

void gm_euler_angles_yzx(const GmMat& m, float& rx, float& ry, float& rz) {
  const float* e = m.e;
  rx = std::atan2(e[6], e[5]);
  ry = std::atan2(e[8], e[0]);
  rz = std::atan2(-e[4], std::sqrt(e[0] * e[0] + e[8] * e[8]));
}

void gm_euler_angles_zxy(const GmMat& m, float& rx, float& ry, float& rz) {
  const float* e = m.e;
  rx = std::atan2(-e[9], std::sqrt(e[1] * e[1] + e[5] * e[5]));
  ry = std::atan2(e[8], e[10]);
  rz = std::atan2(e[1], e[5]);
}

void gm_euler_angles_zyx(const GmMat& m, float& rx, float& ry, float& rz) {
  const float* e = m.e;
  rx = std::atan2(-e[9], e[10]);
  ry = std::atan2(e[8], std::sqrt(e[0] * e[0] + e[4] * e[4]));
  rz = std::atan2(-e[4], e[0]);
}

void gm_euler_angles(int order, const GmMat& m, float& rx, float& ry, float& rz) {
  switch (order) {
    case 123: gm_euler_angles_xyz(m, rx, ry, rz); break;
    case 132: gm_euler_angles_xzy(m, rx, ry, rz); break;
    case 213: gm_euler_angles_yxz(m, rx, ry, rz); break;
    case 231: gm_euler_angles_yzx(m, rx, ry, rz); break;
    case 312: gm_euler_angles_zxy(m, rx, ry, rz); break;
    case 321: gm_euler_angles_zyx(m, rx, ry, rz); break;
    default: rx = ry = rz = 0.0f; break;
  }
}
