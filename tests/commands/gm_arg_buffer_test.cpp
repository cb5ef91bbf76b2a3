/*
 * Checks how gmArgBuffer cuts a command line into words, numbers and a raw remainder, along with
 * the helpers popFirstToken and gmArgAsToken. The reading rules are a table: each case holds a
 * text and a list of steps that run in order on one buffer, so a step starts where the one before
 * it stopped. Separate tests cover strict number reading, how long returned words stay valid, null
 * text, vector reads and copies. gmArgAsToken is tested as the reverse of reading: its token must
 * come back as the same word.
 */
#include "commands/gm_arg_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gm/av_test_log_capture.h"

namespace {

// One operation on a buffer and what it must give, written as text.
enum class Op { Token, Remainder, Peek, Count, Int, Float };

struct Step {
  Op op;
  std::string expected;
};

struct ReadCase {
  const char* name;
  const char* text;
  std::vector<Step> steps;
};

// Performs one operation and turns its result into text for the table. Token, Remainder, Int and
// Float move the buffer's position; Peek and Count leave it where it was.
std::string run(gmArgBuffer& args, Op op) {
  switch (op) {
    case Op::Token: return args.read_token();
    case Op::Remainder: return args.read_remainder_raw();
    case Op::Peek: return args.peek_string();
    case Op::Count: return std::to_string(args.calc_num_tokens());
    case Op::Int: return std::to_string(args.read_int());
    case Op::Float: {
      char text[32];
      // The %g form drops trailing zeros and the exponent of small values, so -3e1 comes out as
      // "-30" and a missing number as "0".
      std::snprintf(text, sizeof(text), "%g", args.read_float());
      return text;
    }
  }
  return "?";
}

// A read uses up one separator after the word, so "print  x = 1 " leaves a remainder that still
// starts with the second blank. After a quoted word it is the closing quote that is used up, which
// is why the remainder there is " arg". An empty quote pair is not an empty word: in a "" b c the
// read after "a" gives " b c", leading blank included. A word that is not a number, like 12abc,
// reads as 0 and is still consumed whole.
const std::vector<ReadCase>& readCases() {
  static const std::vector<ReadCase> cases = {
      {"blank runs", "  alpha \t beta\n\r gamma   ",
       {{Op::Count, "3"}, {Op::Token, "alpha"}, {Op::Token, "beta"}, {Op::Token, "gamma"},
        {Op::Count, "0"}, {Op::Token, ""}, {Op::Token, ""}, {Op::Peek, ""}, {Op::Remainder, ""}}},
      {"quoted words", "one \"two three\" four",
       {{Op::Count, "3"}, {Op::Token, "one"}, {Op::Token, "two three"}, {Op::Token, "four"},
        {Op::Token, ""}}},
      {"quoted first word", "\"my cmd\" arg", {{Op::Token, "my cmd"}, {Op::Remainder, " arg"}}},
      {"unclosed quote", "one \"two three four",
       {{Op::Token, "one"}, {Op::Token, "two three four"}, {Op::Token, ""}}},
      {"empty quote pair", "a \"\" b c", {{Op::Token, "a"}, {Op::Token, " b c"}, {Op::Token, ""}}},
      {"only quotes", "\"\"\"", {{Op::Count, "0"}, {Op::Token, ""}}},
      {"remainder keeps blanks", "print  x = 1 ",
       {{Op::Token, "print"}, {Op::Remainder, " x = 1 "}, {Op::Token, ""}}},
      {"remainder before any read", "  whole  text", {{Op::Remainder, "  whole  text"}, {Op::Token, ""}}},
      {"peek does not consume", "a b c",
       {{Op::Token, "a"}, {Op::Peek, "b c"}, {Op::Count, "2"}, {Op::Token, "b"}, {Op::Peek, "c"},
        {Op::Token, "c"}, {Op::Peek, ""}, {Op::Remainder, ""}}},
      {"numbers", "12abc xyz 2.5 -3e1",
       {{Op::Int, "0"}, {Op::Int, "0"}, {Op::Float, "2.5"}, {Op::Float, "-30"}, {Op::Float, "0"},
        {Op::Int, "0"}}},
      {"empty text", "", {{Op::Count, "0"}, {Op::Peek, ""}, {Op::Token, ""}, {Op::Remainder, ""}}},
      {"blank text", " \t\n", {{Op::Count, "0"}, {Op::Token, ""}, {Op::Remainder, ""}}},
      {"word at end without separator", "last", {{Op::Token, "last"}, {Op::Peek, ""}, {Op::Count, "0"}}},
  };
  return cases;
}

TEST(GmArgBufferTest, ReadingRules) {
  for (const ReadCase& c : readCases()) {
    gmArgBuffer args(c.text);
    for (size_t i = 0; i < c.steps.size(); i++) {
      EXPECT_EQ(run(args, c.steps[i].op), c.steps[i].expected) << c.name << ", step " << i;
    }
  }
}

// Numbers are whole words in the C locale's form; a word that is none reads as 0 with a log
// line and is remembered, a missing word is 0 without either.
TEST(GmArgBufferTest, NumbersAreReadStrictly) {
  struct Row {
    const char* word;
    bool isNumber;
    double value;
  };
  const std::vector<Row> rows = {
      {"12", true, 12},        {"-3e1", true, -30},     {"+7", true, 7},
      {"2.5", true, 2.5},      {"12abc", false, 0},     {"0x10", false, 0},
      {"1,5", false, 0},       {"nan", false, 0},       {"inf", false, 0},
      {"99999999999", false, 0}, {"1e400", false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.word);
    // Words with neither a point nor an "e" also go to read_int; 2.5, -3e1 and 1e400 are left to
    // the readers of reals.
    const bool whole = std::string(row.word).find_first_of(".e") == std::string::npos;
    // Kinds 0, 1 and 2 are the int, float and double readers. Each gets a new buffer, because
    // bad_number remembers an earlier bad word.
    for (int kind = 0; kind < 3; kind++) {
      // 99999999999 is a number for the reals, not for an int.
      if (kind > 0 && std::string(row.word) == "99999999999") continue;
      // One capture for each word and kind, so the line count below belongs to a single read.
      AvTestLogCapture log;
      gmArgBuffer args(row.word);
      double got = 0;
      if (kind == 0) {
        if (!whole) continue;
        got = args.read_int();
      } else if (kind == 1) {
        got = args.read_float();
      } else {
        got = args.read_double();
      }
      EXPECT_DOUBLE_EQ(got, row.value) << "kind " << kind;
      EXPECT_EQ(args.bad_number(), !row.isNumber) << "kind " << kind;
      EXPECT_EQ(log.lines.size(), row.isNumber ? 0u : 1u) << "kind " << kind;
    }
  }
  AvTestLogCapture log;
  gmArgBuffer missing("");
  EXPECT_EQ(missing.read_int(), 0);
  EXPECT_EQ(missing.read_float(), 0.0f);
  EXPECT_FALSE(missing.bad_number());
  EXPECT_TRUE(log.lines.empty());
}

// A word returned by read_token must keep its text while later reads go on, even one that takes
// the whole remainder. Callers can therefore collect several words before using them, as long as
// the buffer exists.
TEST(GmArgBufferTest, EarlierTokensStayValid) {
  gmArgBuffer args("first second third");
  const char* first = args.read_token();
  const char* second = args.read_token();
  args.read_remainder_raw();
  EXPECT_STREQ(first, "first");
  EXPECT_STREQ(second, "second");
}

// The constructor accepts null and treats it as empty text, so a caller needs no check of its own.
TEST(GmArgBufferTest, NullTextIsEmpty) {
  gmArgBuffer args(nullptr);
  EXPECT_EQ(args.length(), 0);
  EXPECT_STREQ(args.read_token(), "");
  EXPECT_EQ(args.read_double(), 0.0);
}

// The vector reads take words in turn from the same position, so f gets 1 and 2.5 and d gets 3 and
// 4. When three words are asked for and two are left, the last slot gets an empty string, not
// null.
TEST(GmArgBufferTest, VectorReads) {
  gmArgBuffer args("1 2.5 3 4 x y");
  float f[2];
  double d[2];
  char* words[3];
  args.read_float_vect(f, 2);
  args.read_double_vect(d, 2);
  args.read_token_vect(words, 3);
  EXPECT_FLOAT_EQ(f[0], 1.0f);
  EXPECT_FLOAT_EQ(f[1], 2.5f);
  EXPECT_DOUBLE_EQ(d[0], 3.0);
  EXPECT_DOUBLE_EQ(d[1], 4.0);
  EXPECT_STREQ(words[0], "x");
  EXPECT_STREQ(words[1], "y");
  EXPECT_STREQ(words[2], "");
}

// A copy owns its text: destroying or reading the original leaves it intact, and it carries on
// from the same position.
TEST(GmArgBufferTest, CopiesAreDeep) {
  // Created on the heap so that it can be destroyed while its copies are still being read.
  auto* original = new gmArgBuffer("alpha beta gamma");
  EXPECT_STREQ(original->read_token(), "alpha");
  gmArgBuffer copy(*original);
  gmArgBuffer assigned("other");
  assigned = *original;
  // Moves the original only; both copies still stand before "beta".
  EXPECT_STREQ(original->read_token(), "beta");
  delete original;

  EXPECT_STREQ(copy.peek_string(), "beta gamma");
  EXPECT_STREQ(copy.read_token(), "beta");
  EXPECT_STREQ(copy.read_token(), "gamma");
  EXPECT_STREQ(copy.read_token(), "");
  EXPECT_STREQ(assigned.read_token(), "beta");
  EXPECT_STREQ(assigned.read_remainder_raw(), "gamma");

  // Two reads of a one-word text take the buffer past its end. A copy made in that state has to
  // read as finished too.
  gmArgBuffer finished("x");
  finished.read_token();
  finished.read_token();
  gmArgBuffer finishedCopy(finished);
  EXPECT_STREQ(finishedCopy.read_token(), "");
  // Self-assignment must not release the text it is about to copy from.
  finishedCopy = finishedCopy;
  EXPECT_STREQ(finishedCopy.peek_string(), "");
}

// Takes the first non-empty word off the text, which is changed in place. Delimiters before the
// word and the whole run after it go too: "||walk||run|jog" gives "walk" and leaves "run|jog".
// Text made only of delimiters gives an empty token and stays as it was, so a loop should stop on
// an empty token rather than wait for empty text.
TEST(PopFirstTokenTest, SplitsAtDelimiters) {
  struct Case {
    const char* text;
    const char* token;
    const char* rest;
  };
  const Case cases[] = {
      {"walk|run", "walk", "run"},
      {"walk", "walk", ""},
      {"|||", "", "|||"},
      {"", "", ""},
      {"||walk||run|jog", "walk", "run|jog"},
      {"walk|||", "walk", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(popFirstToken("|", text), c.token) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
}

}  // namespace

namespace {

// A word containing a blank is wrapped in quotes, any other accepted word comes back bare. Empty
// words are refused because an empty quote pair does not read back as one, and so are words with
// double quotes or control characters, up to \x7f. Higher bytes such as \xc3\xa9 pass unchanged.
TEST(GmArgAsTokenTest, WordsComeBackAsOneTokenOrAreRefused) {
  struct Case {
    const char* word;
    bool accepted;
    const char* token;
  };
  const Case cases[] = {
      {"walk", true, "walk"},
      {"slow walk", true, "\"slow walk\""},
      {" lead", true, "\" lead\""},
      {"Jos\xc3\xa9", true, "Jos\xc3\xa9"},
      {"", false, ""},
      {"say \"hi\"", false, ""},
      {"a\"b", false, ""},
      {"line\nbreak", false, ""},
      {"tab\there", false, ""},
      {"cr\r", false, ""},
      {"esc\x1b", false, ""},
      {"del\x7f", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // A marker value: a refusal must leave the output alone.
    std::string token = "untouched";
    EXPECT_EQ(gmArgAsToken(c.word, token), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(token, "untouched");
      continue;
    }
    EXPECT_EQ(token, c.token);
    // Read back between two other words, the token is the word again.
    gmArgBuffer args(("cmd " + token + " next").c_str());
    EXPECT_STREQ(args.read_token(), "cmd");
    EXPECT_EQ(std::string(args.read_token()), c.word);
    EXPECT_STREQ(args.read_token(), "next");
  }
}

}  // namespace
