#pragma once

#include "avatera_export.h"

class GmMat;

// Euler order codes name the axes (1 x, 2 y, 3 z) in the order they are applied to a row
// vector: 123 builds Rx * Ry * Rz. Angles are radians, always passed as (rx, ry, rz).

// Writes the 3x3 rotation block of the order's product into m; other elements keep their
// values. An unknown order makes the whole matrix the identity.
AVATERA_API void gm_euler_mat(int order, GmMat& m, float rx, float ry, float rz);
AVATERA_API void gm_euler_mat_xyz(GmMat& m, float rx, float ry, float rz);
AVATERA_API void gm_euler_mat_xzy(GmMat& m, float rx, float ry, float rz);
AVATERA_API void gm_euler_mat_yxz(GmMat& m, float rx, float ry, float rz);
AVATERA_API void gm_euler_mat_yzx(GmMat& m, float rx, float ry, float rz);
AVATERA_API void gm_euler_mat_zxy(GmMat& m, float rx, float ry, float rz);
AVATERA_API void gm_euler_mat_zyx(GmMat& m, float rx, float ry, float rz);

// The angles of m for the order; the middle angle of the order lies in [-pi/2, pi/2]. An
// unknown order gives three zeros.
AVATERA_API void gm_euler_angles(int order, const GmMat& m, float& rx, float& ry, float& rz);
AVATERA_API void gm_euler_angles_xyz(const GmMat& m, float& rx, float& ry, float& rz);
AVATERA_API void gm_euler_angles_xzy(const GmMat& m, float& rx, float& ry, float& rz);
AVATERA_API void gm_euler_angles_yxz(const GmMat& m, float& rx, float& ry, float& rz);
AVATERA_API void gm_euler_angles_yzx(const GmMat& m, float& rx, float& ry, float& rz);
AVATERA_API void gm_euler_angles_zxy(const GmMat& m, float& rx, float& ry, float& rz);
AVATERA_API void gm_euler_angles_zyx(const GmMat& m, float& rx, float& ry, float& rz);
