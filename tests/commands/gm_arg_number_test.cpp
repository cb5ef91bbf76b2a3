/*
 * Checks the functions that turn a single word into an int, float or double, and the one that
 * takes just the int a word starts with. Each returns whether it succeeded and writes its output
 * only then; the tests show this by presetting the output and finding it unchanged after a
 * refusal.
 */
#include "commands/gm_arg_number.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One word and what the strict readers make of it; a value field counts only when its flag is
// true. The flags differ for words such as 2147483648, one past the largest int, and "3.", which
// are reals but not ints.
struct NumberCase {
  const char* word;
  bool isInt;
  int intValue;
  bool isReal;
  double realValue;
};

TEST(GmArgNumberTest, AcceptsOnlyWholeDecimalNumbers) {
  const NumberCase cases[] = {
      {"0", true, 0, true, 0.0},
      {"42", true, 42, true, 42.0},
      {"-7", true, -7, true, -7.0},
      {"+7", true, 7, true, 7.0},
      {"2147483647", true, 2147483647, true, 2147483647.0},
      {"2147483648", false, 0, true, 2147483648.0},
      {"-2147483649", false, 0, true, -2147483649.0},
      {"1.5", false, 0, true, 1.5},
      {"-.25", false, 0, true, -0.25},
      {"3.", false, 0, true, 3.0},
      {"1e3", false, 0, true, 1000.0},
      {"2.5E-1", false, 0, true, 0.25},
      {"", false, 0, false, 0},
      {" 1", false, 0, false, 0},
      {"1 ", false, 0, false, 0},
      {"12abc", false, 0, false, 0},
      {"abc", false, 0, false, 0},
      {"1,5", false, 0, false, 0},
      {"0x1A", false, 0, false, 0},
      {"1e", false, 0, false, 0},
      {"+-1", false, 0, false, 0},
      {"++1", false, 0, false, 0},
      {"+", false, 0, false, 0},
      {"-", false, 0, false, 0},
      {".", false, 0, false, 0},
      {"inf", false, 0, false, 0},
      {"-infinity", false, 0, false, 0},
      {"nan", false, 0, false, 0},
      {"1e400", false, 0, false, 0},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(std::string("word '") + c.word + "'");
    int i = -99;
    EXPECT_EQ(gmParseArgInt(c.word, i), c.isInt);
    EXPECT_EQ(i, c.isInt ? c.intValue : -99);
    double d = -99.0;
    EXPECT_EQ(gmParseArgDouble(c.word, d), c.isReal);
    EXPECT_EQ(d, c.isReal ? c.realValue : -99.0);
    float f = -99.0f;
    EXPECT_EQ(gmParseArgFloat(c.word, f), c.isReal);
    // Narrowed before the exact comparison, because a float cannot hold every value in the table:
    // 2147483647 becomes 2147483648.
    EXPECT_EQ(f, c.isReal ? static_cast<float>(c.realValue) : -99.0f);
  }
}

// The largest float is about 3.4028e38, so 3.4e38 is read while 1e39 and -3.5e38 are refused
// instead of turning into infinities.
TEST(GmArgNumberTest, FloatsRefuseValuesBeyondTheirRangeAndNullWords) {
  float f = 1.0f;
  EXPECT_FALSE(gmParseArgFloat("1e39", f));
  EXPECT_FALSE(gmParseArgFloat("-3.5e38", f));
  EXPECT_TRUE(gmParseArgFloat("3.4e38", f));
  EXPECT_FLOAT_EQ(f, 3.4e38f);
  int i = 5;
  EXPECT_FALSE(gmParseArgInt(static_cast<const char*>(nullptr), i));
  EXPECT_EQ(i, 5);
  EXPECT_TRUE(gmParseArgInt(std::string("12"), i));
  EXPECT_EQ(i, 12);
}

// Reading stops at the first character that cannot continue the int, so "+7.5" gives 7. The number
// must start the word, so " 3" is refused. The int range applies to the leading part alone:
// "-2147483648y" is read, 2147483648 is not.
TEST(GmArgNumberTest, LeadingIntTakesTheNumberAWordStartsWith) {
  const struct {
    const char* word;
    bool read;
    int value;
  } cases[] = {
      {"12", true, 12},      {"3abc", true, 3},      {"-5x", true, -5},  {"+7.5", true, 7},
      {"007", true, 7},      {"abc", false, 0},      {"", false, 0},     {"-", false, 0},
      {"+-1", false, 0},     {" 3", false, 0},       {"x3", false, 0},
      {"2147483648", false, 0}, {"-2147483648y", true, -2147483647 - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("word '") + c.word + "'");
    int value = -99;
    EXPECT_EQ(gmParseArgLeadingInt(c.word, value), c.read);
    EXPECT_EQ(value, c.read ? c.value : -99);
  }
  int value = 1;
  EXPECT_FALSE(gmParseArgLeadingInt(static_cast<const char*>(nullptr), value));
}

}  // namespace
