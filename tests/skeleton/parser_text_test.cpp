// The line helpers of the motion-capture readers.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "skeleton/parser_text.h"

// The quick conversion must give strtod's value and end for every text, bit for bit.
TEST(ParserTextTest, ReadNumberAgreesWithStrtod) {
  std::vector<std::string> texts = {
      "0", "-0", "+7", "12.5", "-.5", ".0083333", "1.", "179.842245", "-173.8440", "3 4",
      "1e5", "2.5E-3", "1e", "nan", "inf", "-", ".", "abc", "0x1A", "99999999999999999999",
      "1234567890123456789", "0.00000000000000000000001", "9007199254740993", "12,5", ""};
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> value(-1000.0, 1000.0);
  char buf[64];
  for (int i = 0; i < 2000; i++) {
    std::snprintf(buf, sizeof(buf), i % 2 ? "%.6f" : "%.9g", value(rng));
    texts.push_back(buf);
  }
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    char* expectedEnd = nullptr;
    const double expected = std::strtod(t.c_str(), &expectedEnd);
    double got = -12345;
    const char* end = parserReadNumber(t.c_str(), got);
    if (expectedEnd == t.c_str()) {
      EXPECT_EQ(end, t.c_str());
      continue;
    }
    if (t.compare(0, 2, "0x") == 0) {
      // Hexadecimal is no motion-file number: it reads as the 0 before the x.
      EXPECT_EQ(got, 0.0);
      EXPECT_EQ(end, t.c_str() + 1);
      continue;
    }
    EXPECT_EQ(end, expectedEnd);
    if (std::isnan(expected)) EXPECT_TRUE(std::isnan(got));
    else EXPECT_EQ(got, expected);
    EXPECT_EQ(std::signbit(got), std::signbit(expected));
  }
}

TEST(ParserTextTest, SplitAndTrim) {
  EXPECT_EQ(parserSplitBlanks(" \tOFFSET  1\t2 3 "),
            (std::vector<std::string>{"OFFSET", "1", "2", "3"}));
  EXPECT_TRUE(parserSplitBlanks(" \t ").empty());
  EXPECT_EQ(parserTrim("\t Left Arm \r\n"), "Left Arm");
  float v = 0;
  EXPECT_TRUE(parserParseNumber("-1.5", v));
  EXPECT_FLOAT_EQ(v, -1.5f);
  EXPECT_FALSE(parserParseNumber("1.5x", v));
  EXPECT_FALSE(parserParseNumber("1e60", v));
  EXPECT_FALSE(parserParseNumber("inf", v));
  // strtof reads hexadecimal; a motion file's number is decimal, and anything else an error.
  EXPECT_FALSE(parserParseNumber("0x1A", v));
  EXPECT_FALSE(parserParseNumber("0x1p3", v));
}
