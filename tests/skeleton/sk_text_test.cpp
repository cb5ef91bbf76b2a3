#include "skeleton/sk_text.h"

#include <gtest/gtest.h>

#include <string>

#include "gm/gm_input.h"

namespace {

// Each row reads one number as a float and as a double from the text; then the next token is
// looked at, to see whether the reader took the number or left it.
TEST(SkText, ReadNumberTakesFiniteNumbersOfTheValuesType) {
  struct Row {
    const char* text;
    bool asFloat;
    bool asDouble;
    double value;  // when read
    const char* next;
  };
  const Row rows[] = {
      {"1.5 x", true, true, 1.5, "x"},
      {"- -2 x", true, true, 2.0, "x"},
      {"-7e3 x", true, true, -7000.0, "x"},
      {"word x", false, false, 0.0, "word"},
      {"1e39 x", false, true, 1e39, "x"},
      {"-1e39 x", false, true, -1e39, "x"},
      {"1e400 x", false, false, 0.0, "x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    {
      GmInput in(row.text, 0);
      float value = 42.0f;
      EXPECT_EQ(sk_read_number(in, value), row.asFloat);
      EXPECT_FLOAT_EQ(value, row.asFloat ? float(row.value) : 42.0f);
      in.get_token();
      EXPECT_STREQ(in.last_token(), row.next);
    }
    GmInput in(row.text, 0);
    double value = 42.0;
    EXPECT_EQ(sk_read_number(in, value), row.asDouble);
    EXPECT_DOUBLE_EQ(value, row.asDouble ? row.value : 42.0);
    in.get_token();
    EXPECT_STREQ(in.last_token(), row.next);
  }
}

}  // namespace
