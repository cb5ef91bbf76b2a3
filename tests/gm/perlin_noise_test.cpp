/*
 * Checks the one-dimensional noise for its zeros, its bounds and its dependence on the seed. The
 * tables are drawn from the gm_srand15 generator at the first noise1 call, so each test seeds
 * before it samples.
 */
#include "gm/perlin_noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "gm/gm_rand15.h"

namespace {

std::vector<float> series(PerlinNoise& noise, float from, float step, int count) {
  std::vector<float> values;
  for (int i = 0; i < count; i++) values.push_back(noise.noise1(from + step * float(i)));
  return values;
}

}  // namespace

TEST(PerlinNoiseTest, ZeroAtWholeNumbers) {
  gm_srand15(7);
  PerlinNoise noise;
  // The values include both sides of 1024 and negative numbers, so the zeros must survive wrapping
  // and sign changes.
  for (float x : {0.0f, 1.0f, 2.0f, 17.0f, 1023.0f, 1024.0f, 1025.0f, 5000.0f, -1.0f, -3.0f})
    EXPECT_EQ(noise.noise1(x), 0.0f) << "x = " << x;
}

TEST(PerlinNoiseTest, BoundedSmoothAndNotFlat) {
  gm_srand15(11);
  PerlinNoise noise;
  // 3000 steps of 0.01 cover 30 lattice cells; a change below 0.05 per step rules out jumps
  // between them.
  const std::vector<float> values = series(noise, 0.0f, 0.01f, 3000);
  float largest = 0.0f;
  for (size_t i = 0; i < values.size(); i++) {
    EXPECT_LE(std::fabs(values[i]), 0.5f) << i;
    if (i > 0) {
      EXPECT_LT(std::fabs(values[i] - values[i - 1]), 0.05f) << i;
    }
    largest = std::max(largest, std::fabs(values[i]));
  }
  EXPECT_GT(largest, 0.05f);
}

TEST(PerlinNoiseTest, BoundedFarBelowTheOffsetAndZeroWhereNoLatticeIsLeft) {
  gm_srand15(5);
  PerlinNoise noise;
  // The samples run from -9000 to about -7890.
  for (float value : series(noise, -9000.0f, 0.37f, 3000)) EXPECT_LE(std::fabs(value), 0.5f);
  for (float x : {3.0e9f, -3.0e9f, 1.0e30f, INFINITY, -INFINITY, NAN})
    EXPECT_EQ(noise.noise1(x), 0.0f) << "x = " << x;
}

TEST(PerlinNoiseTest, TablesDrawnOnFirstUseFromTheSeed) {
  // Both objects exist before the seed is set, so equal series prove that construction draws
  // nothing.
  PerlinNoise first, second;
  EXPECT_TRUE(first.start());
  gm_srand15(3);
  const std::vector<float> a = series(first, 0.25f, 0.5f, 40);
  EXPECT_FALSE(first.start());
  gm_srand15(3);
  const std::vector<float> b = series(second, 0.25f, 0.5f, 40);
  EXPECT_EQ(a, b);

  // A new draw gives another series.
  first.init();
  // The generator is not reseeded here, so init draws from where it had got to.
  EXPECT_NE(series(first, 0.25f, 0.5f, 40), a);

  // Draws of the host's from the C library's generator change nothing.
  gm_srand15(3);
  std::srand(99);
  PerlinNoise third;
  EXPECT_EQ(series(third, 0.25f, 0.5f, 40), a);
}
