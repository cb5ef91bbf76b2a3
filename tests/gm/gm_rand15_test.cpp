/*
 * Checks a pseudo-random generator whose state is shared by the whole process, so each test seeds
 * it before the first draw; repeatability, known values, even spread and the refusal of a late
 * seed are covered.
 */
#include "gm/gm_rand15.h"

#include <gtest/gtest.h>

#include <vector>

TEST(GmRand15Test, SeedingRepeatsTheSequence) {
  gm_srand15(7);
  std::vector<int> first;
  for (int i = 0; i < 100; ++i) first.push_back(gm_rand15());
  gm_srand15(7);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(gm_rand15(), first[i]) << "draw " << i;
  gm_srand15(8);
  int same = 0;
  for (int i = 0; i < 100; ++i) same += gm_rand15() == first[i];
  EXPECT_LT(same, 5);
}

TEST(GmRand15Test, KnownValuesOfThePortableRecurrence) {
  // The first draws of the portable rand() of the C standard's example, seed 1.
  gm_srand15(1);
  EXPECT_EQ(gm_rand15(), 16838);
  EXPECT_EQ(gm_rand15(), 5758);
  EXPECT_EQ(gm_rand15(), 10113);
}

TEST(GmRand15Test, CoversTheWholeRangeUniformly) {
  gm_srand15(12345);
  constexpr int kDraws = 320000;
  constexpr int kBins = 32;
  std::vector<int> bins(kBins, 0);
  int lowest = kGmRand15Max, highest = 0;
  for (int i = 0; i < kDraws; ++i) {
    int value = gm_rand15();
    ASSERT_GE(value, 0);
    ASSERT_LE(value, kGmRand15Max);
    lowest = std::min(lowest, value);
    highest = std::max(highest, value);
    // Multiplying before dividing by the maximum plus one maps the top value to bin kBins - 1
    // rather than one past the end.
    ++bins[value * kBins / (kGmRand15Max + 1)];
  }
  EXPECT_LT(lowest, 16);
  EXPECT_GT(highest, kGmRand15Max - 16);
  // 10,000 expected per bin; five standard deviations is about 500.
  for (int count : bins) EXPECT_NEAR(count, kDraws / kBins, 500);
}

TEST(GmRand15Test, SeedingOnceKeepsAnEarlierSeed) {
  gm_srand15(7);
  const int expected = gm_rand15();
  gm_srand15(7);
  // False means the generator was already seeded, so the next draw must still belong to seed 7.
  EXPECT_FALSE(gm_srand15_once(12345));
  EXPECT_EQ(gm_rand15(), expected);
}
