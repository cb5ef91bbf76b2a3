/*
 * Compares a Mersenne Twister that holds one static state with std::mt19937, then checks how
 * objects scale its words into integer, float and double ranges. The static calls seed the
 * generator and read raw words, while an object stores limits and a type letter that its getters
 * use. Because the objects share one stream, most tests seed it first, and the test of the
 * unseeded state needs a process of its own.
 */
#include "gm/gm_random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <vector>

namespace {

// A standard-library MT19937 put into the state that the 1998 reference seeding makes, so the
// recurrence and tempering are checked against an independent implementation.
std::mt19937 reference_engine(uint32_t seed) {
  std::ostringstream state;
  uint32_t word = seed;
  for (int i = 0; i < 624; ++i) {
    state << word << ' ';
    word = word * 69069u;
  }
  // The standard text form of the engine is its 624 state words followed by the read position.
  // Position 624 marks the words as used up, so the first draw regenerates the block.
  state << 624;
  std::mt19937 engine;
  std::istringstream in(state.str());
  in >> engine;
  return engine;
}

std::vector<unsigned long> draw(int n) {
  std::vector<unsigned long> words;
  for (int i = 0; i < n; ++i) words.push_back(GmRandom::random_word());
  return words;
}

}  // namespace

TEST(GmRandomTest, MatchesReferenceGeneratorAcrossRegenerations) {
  for (uint32_t seed : {1u, 5489u, 4357u, 0xdeadbeefu}) {
    std::mt19937 expected = reference_engine(seed);
    GmRandom::seed(seed);
    // With blocks of 624 words, 2000 draws pass the block ends at 624, 1248 and 1872.
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(GmRandom::random_word(), expected()) << "seed " << seed << " draw " << i;
  }
}

TEST(GmRandomTest, SeededSequencesRepeat) {
  GmRandom::seed(5489);
  std::vector<unsigned long> first = draw(10);
  GmRandom::seed(5489);
  EXPECT_EQ(draw(10), first);
  GmRandom::seed(1);
  EXPECT_NE(draw(10), first);
}

TEST(GmRandomTest, ZeroSeedDoesNotStick) {
  // Zero times 69069 stays zero, and an all-zero state would yield zeros forever. Seed 0 therefore
  // has to act like seed 4357.
  GmRandom::seed(0);
  std::vector<unsigned long> words = draw(5);
  EXPECT_NE(words, std::vector<unsigned long>(5, 0ul));
  GmRandom::seed(4357);
  EXPECT_EQ(draw(5), words);
}

TEST(GmRandomTest, FirstUseSeedsWithOneOnlyOnce) {
  // A fresh process, so that no other test has touched the generator.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The checks build on each other in order. The first draw must match seed 4357, and the first
  // object then restarts the stream with seed 1. The local engine advances in step, so a second
  // seeding would show up as its first word coming back.
  EXPECT_EXIT(
      {
        std::mt19937 never_seeded = reference_engine(4357);
        bool ok = GmRandom::random_word() == never_seeded();
        GmRandom first;  // seeds with 1
        std::mt19937 one = reference_engine(1);
        ok = ok && GmRandom::random_word() == one();
        GmRandom second;  // must not seed again
        ok = ok && GmRandom::random_word() == one();
        float f = GmRandom::randf();
        ok = ok && f == float(one() / 4294967295.0);
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(GmRandomTest, IntegerRangeIncludesBothLimitsAtHalfWeight) {
  GmRandom::seed(12345);
  GmRandom r(0, 10);
  EXPECT_EQ(r.type(), 'i');
  std::vector<int> counts(11, 0);
  const int n = 110000;
  for (int i = 0; i < n; ++i) {
    int v = r.geti();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 10);
    ++counts[v];
  }
  // Rounding to the nearest integer over a width of 10 gives inner values a full unit, 110000 / 10
  // = 11000, and each limit half a unit, 5500. The tolerances are about seven standard deviations.
  for (int v = 1; v < 10; ++v) EXPECT_NEAR(counts[v], 11000, 700) << v;
  EXPECT_NEAR(counts[0], 5500, 500);
  EXPECT_NEAR(counts[10], 5500, 500);
  GmRandom neg(-3, -1);
  for (int i = 0; i < 1000; ++i) {
    int v = neg.geti();
    ASSERT_GE(v, -3);
    ASSERT_LE(v, -1);
  }
}

TEST(GmRandomTest, RealRangesAndTypes) {
  GmRandom::seed(7);
  GmRandom d(2.0, 3.0);
  EXPECT_EQ(d.type(), 'd');
  for (int i = 0; i < 100000; ++i) {
    double v = d.getd();
    ASSERT_GE(v, 2.0);
    ASSERT_LT(v, 3.0);
  }
  GmRandom f(-1.0f, 1.0f);
  EXPECT_EQ(f.type(), 'f');
  EXPECT_EQ(f.inf(), -1.0);
  EXPECT_EQ(f.sup(), 1.0);
  double sum = 0;
  for (int i = 0; i < 10000; ++i) {
    float v = f.getf();
    ASSERT_GE(v, -1.0f);
    // The upper limit is accepted here, unlike for doubles above.
    ASSERT_LE(v, 1.0f);
    sum += v;
  }
  EXPECT_NEAR(sum / 10000, 0.0, 0.05);
  GmRandom g;
  EXPECT_EQ(g.type(), 'f');
  // Calling get with limits replaces the stored range and type, so the object turns from 'f' to
  // 'i' and then to 'd'.
  EXPECT_EQ(g.get(5, 5), 5);
  EXPECT_EQ(g.type(), 'i');
  double v = g.get(1.0, 1.5);
  EXPECT_GE(v, 1.0);
  EXPECT_LT(v, 1.5);
  GmRandom copy;
  copy = g;
  EXPECT_EQ(copy.type(), 'd');
  EXPECT_EQ(copy.sup(), 1.5);
}
