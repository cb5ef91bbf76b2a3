#pragma once

#include "avatera_export.h"

// One-dimensional gradient noise over a 1024-entry permutation: a smooth function of x that is
// 0 at every whole number and stays within [-0.5, 0.5]. The tables are drawn from the C
// library's rand(), so seeding with srand() makes a series repeatable; each init() draws new
// tables.
class AVATERA_API PerlinNoise {
 public:
  static constexpr int B = 0x400;
  static constexpr int BM = 0x3ff;
  static constexpr int N = 0x1000;

  PerlinNoise() = default;

  void init();
  // Initialises the tables on first use.
  float noise1(float x);

  // True until the tables have been drawn by the first noise1.
  bool start() const { return _start; }

 private:
  int p[B + B + 2] = {};
  float g3[B + B + 2][3] = {};
  float g2[B + B + 2][2] = {};
  float g1[B + B + 2] = {};
  bool _start = true;
};
