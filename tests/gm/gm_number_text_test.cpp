/*
 * These tests pin down how numbers are turned into text and back, with the C library's strtod and
 * strtof as the reference for reading. Prefix reading comes first, where the end pointer tells how
 * much was consumed. Strict parsing follows, which takes a text whole or refuses it. The last test
 * closes the loop by writing values and parsing them back, so a failure there can come from either
 * direction.
 */
#include "gm/gm_number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// In the "C" locale the reader must agree with strtod, except that hexadecimal is no number.
TEST(GmNumberText, ReadNumberAgreesWithStrtodInTheCLocale) {
  std::vector<std::string> texts = {
      "0", "-0", "+7", "12.5", "-.5", ".5e1", "1.", "1e5", "2.5E-3", "1e", "1e+", "nan", "NaN",
      "inf", "-Infinity", "-", "+", ".", "+-1", "abc", "", "1e400", "-1e400", "1e-400",
      "4.9e-324", "99999999999999999999", "0.000000000000000000000012345", "12,5", "3 4",
      "1.7976931348623157e308", "2.2250738585072014e-308"};
  // The fixed seed repeats the same 1000 values on every run, and i % 3 rotates them through
  // fixed, 17-digit and exponent notation.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> value(-1e6, 1e6);
  char buf[64];
  for (int i = 0; i < 1000; i++) {
    std::snprintf(buf, sizeof(buf), i % 3 == 0 ? "%.6f" : (i % 3 == 1 ? "%.17g" : "%e"), value(rng));
    texts.push_back(buf);
  }
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    char* expected_end = nullptr;
    const double expected = std::strtod(t.c_str(), &expected_end);
    // The odd start value shows whether the reader touched its output: for "abc" the end equals
    // the start and got must still be -12345.
    double got = -12345;
    bool range = false;
    const char* end = gm_read_number(t.c_str(), got, &range);
    EXPECT_EQ(end, expected_end);
    if (end == t.c_str()) {
      EXPECT_EQ(got, -12345);
      continue;
    }
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(got));
    } else {
      EXPECT_EQ(got, expected);
      // Zero and minus zero compare equal, so "-0" needs the sign bit checked separately.
      EXPECT_EQ(std::signbit(got), std::signbit(expected));
    }
    // The float overload is held to strtof, so its result must be rounded as a float.
    float f = -1;
    EXPECT_EQ(gm_read_number(t.c_str(), f), expected_end);
    const float expected_float = std::strtof(t.c_str(), nullptr);
    if (!std::isnan(expected_float)) {
      EXPECT_EQ(f, expected_float);
    }
  }
  double d = 7;
  // strtod would read this as 26, but the reader takes the leading 0, stops at the x and
  // overwrites the 7.
  const char* hex = "0x1A";
  EXPECT_EQ(gm_read_number(hex, d), hex + 1);
  EXPECT_EQ(d, 0.0);
  bool range = false;
  gm_read_number("1e400", d, &range);
  EXPECT_TRUE(range);
  EXPECT_EQ(d, HUGE_VAL);
  const char text[] = "12.5e3";
  EXPECT_EQ(gm_read_number(text, text + 4, d), text + 4);  // a bounded text stops at its end
  EXPECT_EQ(d, 12.5);
}

TEST(GmNumberText, ParseNumberWantsTheWholeTextAndAFiniteValue) {
  const struct {
    const char* text;
    bool ok;
    double value;
  } rows[] = {{"1.5", true, 1.5},   {"-2e3", true, -2000}, {"+.25", true, 0.25},
              {" 1", false, 0},     {"1 ", false, 0},      {"1.5x", false, 0},
              {"0x1A", false, 0},   {"inf", false, 0},     {"nan", false, 0},
              {"1e400", false, 0},  {"", false, 0},        {"1,5", false, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    double d = -3;
    float f = -3;
    // A refused text must leave both outputs at -3, even "1.5x", which starts with a good number.
    EXPECT_EQ(gm_parse_number(r.text, d), r.ok);
    EXPECT_EQ(gm_parse_number(r.text, f), r.ok);
    EXPECT_EQ(d, r.ok ? r.value : -3);
    EXPECT_EQ(f, r.ok ? float(r.value) : -3.0f);
  }
  float f = 0;
  EXPECT_FALSE(gm_parse_number("1e60", f));  // finite as a double, not as a float
  EXPECT_FALSE(gm_parse_number(static_cast<const char*>(nullptr), f));
  // gm_atof is the lenient form: it skips leading blanks and ignores the trailing "abc", both of
  // which gm_parse_number refuses, and gives 0 when there is no number.
  EXPECT_EQ(gm_atof("  \t-3.5abc"), -3.5);
  EXPECT_EQ(gm_atof("x"), 0.0);
  EXPECT_EQ(gm_atof(nullptr), 0.0);
}

TEST(GmNumberText, WrittenNumbersReadBackExactly) {
  const double values[] = {0.0, -0.0, 0.1, 1.0 / 3, -2.5e-300, 1e30, 4.9e-324,
                           std::numeric_limits<double>::max(), 123456789.125};
  char buf[32];
  for (double v : values) {
    ASSERT_GT(gm_write_number(buf, sizeof buf, v), 0);
    double back = 1;
    EXPECT_TRUE(gm_parse_number(buf, back)) << buf;
    EXPECT_EQ(back, v) << buf;
    EXPECT_EQ(std::signbit(back), std::signbit(v)) << buf;
    const float f = float(v);
    // The largest double becomes infinity as a float, and gm_parse_number refuses "inf", so the
    // round trip is skipped.
    if (!std::isfinite(f)) continue;
    ASSERT_GT(gm_write_number(buf, sizeof buf, f), 0);
    float fb = 1;
    EXPECT_TRUE(gm_parse_number(buf, fb)) << buf;
    EXPECT_EQ(fb, f) << buf;
  }
  gm_write_number(buf, sizeof buf, 0.1);
  EXPECT_STREQ(buf, "0.1");
  gm_write_number(buf, sizeof buf, std::numeric_limits<double>::infinity());
  EXPECT_STREQ(buf, "inf");
  // "0.125" needs five characters and a terminator, so three bytes are too few and the result is
  // -1.
  EXPECT_EQ(gm_write_number(buf, 3, 0.125), -1);
  gm_snprintf(buf, sizeof buf, "%.3f|%g|%d", 1.5, 2.25, 7);
  EXPECT_STREQ(buf, "1.500|2.25|7");
}

}  // namespace
