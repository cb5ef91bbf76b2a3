#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gm/gm_mat.h"
#include "gm/gm_quat.h"
#include "support/scratch_dir.h"

// Support of the motion reader tests: text fixtures in the test's temporary folder, log and
// rotation checks.

// In the test process's scratch folder: CTest runs tests in parallel, and two of them writing
// the same fixture name would read each other's text.
inline std::string motionTestPath(const std::string& name) { return processScratchDir().file(name); }

inline std::string writeMotionTestFile(const std::string& name, const std::string& text) {
  const std::string path = motionTestPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

inline std::string readMotionTestFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline bool logHas(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// Compared as matrices: near half turns a quaternion taken from a matrix loses precision.
inline ::testing::AssertionResult sameRotation(const GmQuat& q, const GmMat& expected,
                                               float tolerance = 2e-5f) {
  GmMat m;
  q.get_mat(m);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++)
      if (std::fabs(m.e[4 * r + c] - expected.e[4 * r + c]) > tolerance)
        return ::testing::AssertionFailure() << "element " << r << "," << c << ": "
                                             << m.e[4 * r + c] << " vs " << expected.e[4 * r + c];
  return ::testing::AssertionSuccess();
}

inline GmQuat quatAt(const float* p) { return GmQuat(p[0], p[1], p[2], p[3]); }

inline GmMat rotationAbout(char axis, float degrees) {
  GmMat m;
  const float a = degrees * 3.1415927f / 180.0f;
  if (axis == 'X') m.rotx(a);
  else if (axis == 'Y') m.roty(a);
  else m.rotz(a);
  return m;
}
