/*
 * Drives GmInput, a tokenizer that reads from a text in memory or from a file. A table of short
 * texts fixes how characters become tokens and errors, and one parameterized test runs through it.
 * The tests after it cover pushed-back data, line and position tracking, typed reads, bracketed
 * fields and file sources. Many of them keep a single reader across a long run of checks, so an
 * expectation depends on what the calls before it consumed, and inserting or reordering a read
 * shifts the later ones.
 */
#include "gm/gm_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gm/gm_string.h"
#include "support/scratch_dir.h"

namespace {

using T = GmInput::TokenType;
using E = GmInput::ErrorType;

// One expected result of get_token(). The error defaults to ErrNone, so rows spell it out just for
// error tokens.
struct Tok {
  T type;
  std::string text;
  E error = GmInput::ErrNone;
};

// One row of the table: the input, the reader's settings and the tokens it must give. A `comment`
// of 0 turns comments off, '#' selects line comments and 'C' selects both C styles. `name` becomes
// part of the test name, so it must be unique and hold just letters, digits and underscores.
struct TokenCase {
  const char* name;
  std::string text;
  char comment;
  bool lowercase;
  std::vector<Tok> tokens;  // then TokEof, twice
};

std::string repeat(char c, int n) { return std::string(n, c); }

// Some rows show splits that are easy to miss. A sign is no part of a number, so "-3.5" gives the
// delimiter "-" and the real "3.5". The exponent letter comes back as a capital E even with
// lowercasing on. "3d" ends the integer at the d, which starts a name. In "1.2.3" the second point
// ends the token as the error "1.2" and is swallowed, so reading resumes with the integer 3.
const std::vector<TokenCase>& token_cases() {
  // The size rows show what happens to the remainder of an oversized token. A name of 254
  // characters passes, while 256 give an error with the first 255 and a new name with the last
  // one. For the string of 300, the error comes inside the quotes: the remaining 45 characters are
  // then read as a name, and the closing quote opens a new string that runs into the end of input
  // with no text.
  static const std::vector<TokenCase> cases = {
      {"mixed_line",
       "Joint_A 12 -3.5 \"two words\",",
       0,
       true,
       {{GmInput::TokName, "joint_a"},
        {GmInput::TokInteger, "12"},
        {GmInput::TokDelimiter, "-"},
        {GmInput::TokReal, "3.5"},
        {GmInput::TokString, "two words"},
        {GmInput::TokDelimiter, ","}}},
      {"lowercase_off", "Joint_A", 0, false, {{GmInput::TokName, "Joint_A"}}},
      {"hash_comments",
       "# comment\nabc#def\n  x",
       '#',
       true,
       {{GmInput::TokName, "abc"}, {GmInput::TokName, "x"}}},
      {"hash_is_a_delimiter_without_comments",
       "a#b",
       0,
       true,
       {{GmInput::TokName, "a"}, {GmInput::TokDelimiter, "#"}, {GmInput::TokName, "b"}}},
      {"c_comments",
       "// line\nCat /* one /* two */ still */ / x/*end",
       'C',
       false,
       {{GmInput::TokName, "Cat"}, {GmInput::TokDelimiter, "/"}, {GmInput::TokName, "x"}}},
      {"comment_char_inside_string", "\"a#b\" c", '#', true,
       {{GmInput::TokString, "a#b"}, {GmInput::TokName, "c"}}},
      {"string_escapes",
       "\"a\\nb\\tc\\\"d\\\\e\\\nf\"",
       0,
       true,
       {{GmInput::TokString, "a\nb\tc\"d\\ef"}}},
      {"unterminated_string",
       "x \"open",
       0,
       true,
       {{GmInput::TokName, "x"}, {GmInput::TokError, "open", GmInput::ErrOpenString}}},
      {"string_ending_in_backslash", "\"open\\", 0, true,
       {{GmInput::TokError, "open", GmInput::ErrOpenString}}},
      {"numbers",
       "12 1.5 .5 5. 1e-3 2E+4 3d",
       0,
       true,
       {{GmInput::TokInteger, "12"},
        {GmInput::TokReal, "1.5"},
        {GmInput::TokReal, ".5"},
        {GmInput::TokReal, "5."},
        {GmInput::TokReal, "1E-3"},
        {GmInput::TokReal, "2E+4"},
        {GmInput::TokInteger, "3"},
        {GmInput::TokName, "d"}}},
      {"misplaced_point",
       "1.2.3 1e5.0",
       0,
       true,
       {{GmInput::TokError, "1.2", GmInput::ErrMisplacedPoint},
        {GmInput::TokInteger, "3"},
        {GmInput::TokError, "1E5", GmInput::ErrMisplacedPoint},
        {GmInput::TokInteger, "0"}}},
      {"truncated_exponent",
       "1.5e 2E- 7",
       0,
       true,
       {{GmInput::TokError, "1.5E", GmInput::ErrBadExponent},
        {GmInput::TokError, "2E-", GmInput::ErrBadExponent},
        {GmInput::TokInteger, "7"}}},
      {"truncated_exponent_at_end", "4e+", 0, true,
       {{GmInput::TokError, "4E+", GmInput::ErrBadExponent}}},
      {"lone_point", ". x", 0, true, {{GmInput::TokDelimiter, "."}, {GmInput::TokName, "x"}}},
      {"undefined_character",
       "a $ b",
       0,
       true,
       {{GmInput::TokName, "a"},
        {GmInput::TokError, "$", GmInput::ErrUndefinedChar},
        {GmInput::TokName, "b"}}},
      {"name_at_limit", repeat('a', 254) + " b", 0, true,
       {{GmInput::TokName, repeat('a', 254)}, {GmInput::TokName, "b"}}},
      {"name_too_big",
       repeat('A', 256),
       0,
       true,
       {{GmInput::TokError, repeat('a', 255), GmInput::ErrTooBig}, {GmInput::TokName, "a"}}},
      {"string_too_big",
       "\"" + repeat('s', 300) + "\"",
       0,
       true,
       {{GmInput::TokError, repeat('s', 255), GmInput::ErrTooBig},
        {GmInput::TokName, repeat('s', 45)},
        {GmInput::TokError, "", GmInput::ErrOpenString}}},
      {"number_too_big", repeat('9', 260), 0, true,
       {{GmInput::TokError, repeat('9', 255), GmInput::ErrTooBig},
        {GmInput::TokInteger, repeat('9', 5)}}},
      {"all_delimiters",
       "{}[]();,=+-/^*%:&|!~<>#?@'",
       0,
       true,
       {{GmInput::TokDelimiter, "{"}, {GmInput::TokDelimiter, "}"}, {GmInput::TokDelimiter, "["},
        {GmInput::TokDelimiter, "]"}, {GmInput::TokDelimiter, "("}, {GmInput::TokDelimiter, ")"},
        {GmInput::TokDelimiter, ";"}, {GmInput::TokDelimiter, ","}, {GmInput::TokDelimiter, "="},
        {GmInput::TokDelimiter, "+"}, {GmInput::TokDelimiter, "-"}, {GmInput::TokDelimiter, "/"},
        {GmInput::TokDelimiter, "^"}, {GmInput::TokDelimiter, "*"}, {GmInput::TokDelimiter, "%"},
        {GmInput::TokDelimiter, ":"}, {GmInput::TokDelimiter, "&"}, {GmInput::TokDelimiter, "|"},
        {GmInput::TokDelimiter, "!"}, {GmInput::TokDelimiter, "~"}, {GmInput::TokDelimiter, "<"},
        {GmInput::TokDelimiter, ">"}, {GmInput::TokDelimiter, "#"}, {GmInput::TokDelimiter, "?"},
        {GmInput::TokDelimiter, "@"}, {GmInput::TokDelimiter, "'"}}},
      {"backslash_outside_string", "a\\b", 0, true,
       {{GmInput::TokName, "a"},
        {GmInput::TokError, "\\", GmInput::ErrUndefinedChar},
        {GmInput::TokName, "b"}}},
      {"high_byte", "\xe9t\xe9", 0, true,
       {{GmInput::TokError, "\xe9", GmInput::ErrUndefinedChar},
        {GmInput::TokName, "t"},
        {GmInput::TokError, "\xe9", GmInput::ErrUndefinedChar}}},
      {"empty", "", 0, true, {}},
      {"only_space", " \t\r\n ", 0, true, {}},
  };
  return cases;
}

// Adds nothing to the gtest base class; it exists to bind the TokenCase parameter to a suite name.
class GmInputTokens : public ::testing::TestWithParam<TokenCase> {};

}  // namespace

TEST_P(GmInputTokens, YieldsTheExpectedTokens) {
  const TokenCase& c = GetParam();
  // The reader gets a C string, so a row's text ends at its first NUL byte. NUL bytes in the input
  // are tested through files instead.
  GmInput in(c.text.c_str(), c.comment);
  in.lowercase_tokens(c.lowercase);
  for (size_t i = 0; i < c.tokens.size(); i++) {
    // Adds the token's index to a failure message, since one row can hold many tokens.
    SCOPED_TRACE(i);
    T type = in.get_token();
    EXPECT_EQ(type, c.tokens[i].type);
    EXPECT_EQ(std::string(in.last_token()), c.tokens[i].text);
    EXPECT_EQ(in.last_error(), c.tokens[i].error);
  }
  // The end of input must be repeatable, and an error from an earlier token must not linger:
  // had_error() is false here even for rows whose last token was an error.
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(in.get_token(), GmInput::TokEof);
    EXPECT_STREQ(in.last_token(), "");
    EXPECT_FALSE(in.had_error());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, GmInputTokens, ::testing::ValuesIn(token_cases()),
                         [](const ::testing::TestParamInfo<TokenCase>& info) {
                           // Names the test after the row instead of its index, so a row can be
                           // inserted without renaming the others.
                           return std::string(info.param.name);
                         });

TEST(GmInput, ErrorTexts) {
  // No error has no text: the result is a null pointer, not an empty string, and a caller has to
  // check before printing it.
  EXPECT_EQ(GmInput::error_desc(GmInput::ErrNone), nullptr);
  EXPECT_STREQ(GmInput::error_desc(GmInput::ErrUndefinedChar), "Undefined character found");
  EXPECT_STREQ(GmInput::error_desc(GmInput::ErrUnexpectedToken),
               "Parsed token is of an unexpected type");
  // The same text serves for oversized strings and numbers, as they share ErrTooBig with names.
  EXPECT_STREQ(GmInput::error_desc(GmInput::ErrTooBig), "Name too big");
  EXPECT_STREQ(GmInput::error_desc(GmInput::ErrOpenString), "EOF found before end of a string");
  EXPECT_STREQ(GmInput::error_desc(GmInput::ErrMisplacedPoint), "Misplaced decimal point");
  EXPECT_STREQ(GmInput::error_desc(GmInput::ErrBadExponent), "Exponent without digits");
}

TEST(GmInput, SmallerTokenLimit) {
  GmInput in("abcdef \"xyz\"", 0);
  // A limit of 5 cuts the token after 4 characters. The rest of "abcdef" is not lost but comes
  // back as the name "ef", and "xyz" fits.
  in.max_token_size(5);
  EXPECT_EQ(in.get_token(), GmInput::TokError);
  EXPECT_STREQ(in.last_token(), "abcd");
  EXPECT_EQ(in.last_error(), GmInput::ErrTooBig);
  EXPECT_EQ(in.get_token(), GmInput::TokName);
  EXPECT_STREQ(in.last_token(), "ef");
  EXPECT_EQ(in.get_token(), GmInput::TokString);
  EXPECT_STREQ(in.last_token(), "xyz");
}

TEST(GmInput, UngetTokensAndCharacters) {
  GmInput in("abc def", 0);
  EXPECT_EQ(in.get_token(), GmInput::TokName);
  EXPECT_EQ(in.pos(), 4);  // the blank that ended the name waits on the character stack
  EXPECT_TRUE(in.has_unget_data());

  // Pushed-back tokens come out in reverse order and before the remaining text, so "2" is read
  // ahead of "first", and "def" follows when both are gone.
  in.unget_token("first", GmInput::TokName);
  in.unget_token("2", GmInput::TokInteger);
  EXPECT_EQ(in.get_token(), GmInput::TokInteger);
  EXPECT_STREQ(in.last_token(), "2");
  // Without arguments it pushes back the token read last, here the integer "2", which the next
  // call delivers again.
  in.unget_token();
  EXPECT_EQ(in.get_token(), GmInput::TokInteger);
  EXPECT_EQ(in.get_token(), GmInput::TokName);
  EXPECT_STREQ(in.last_token(), "first");
  EXPECT_EQ(in.get_token(), GmInput::TokName);
  EXPECT_STREQ(in.last_token(), "def");
  EXPECT_EQ(in.get_token(), GmInput::TokEof);
  in.unget_token();  // an end of input is not pushed back
  EXPECT_FALSE(in.has_unget_data());
  EXPECT_TRUE(in.finished());

  // Characters can be pushed back even after the end of input, and they too come out last in,
  // first out: 'z' before the newline. The line number drops from 1 to 0 here and returns to 1
  // when the newline is read again.
  in.unget('\n');
  in.unget('z');
  EXPECT_FALSE(in.finished());
  EXPECT_EQ(in.curline(), 0);  // a pushed-back newline takes its line back
  EXPECT_EQ(in.getchar_gm(), 'z');
  EXPECT_EQ(in.getchar_gm(), '\n');
  EXPECT_EQ(in.curline(), 1);
  EXPECT_EQ(in.getchar_gm(), -1);
}

TEST(GmInput, LinesAndPositions) {
  const char* text = "one\n/* a\nb */two\nlast";
  GmInput in(text, 'C');
  GmString line;
  // getline() returns the character that ended the line, '\n' or -1 at the end of input, and the
  // newline stays in the line.
  EXPECT_EQ(in.getline(line), '\n');
  EXPECT_STREQ(line, "one\n");
  EXPECT_EQ(in.getline(line), '\n');
  EXPECT_STREQ(line, "two\n");
  EXPECT_EQ(in.curline(), 4);
  EXPECT_EQ(in.getline(line), -1);
  EXPECT_STREQ(line, "last");
  EXPECT_TRUE(in.finished());

  // Offset 9 is the 'b' inside the comment. Newlines at offsets 3 and 8 come before it, so the
  // line number is 3.
  in.set_pos_and_update_cur_line(9);
  EXPECT_EQ(in.curline(), 3);
  EXPECT_EQ(in.getchar_gm(), 'b');
  in.rewind();
  EXPECT_EQ(in.curline(), 1);
  EXPECT_EQ(in.pos(), 0);
  // Offset 4 is the start of the comment, so the next token is the name after it.
  in.pos(4);
  EXPECT_EQ(in.get_token(), GmInput::TokName);
  EXPECT_STREQ(in.last_token(), "two");
  // The newline that ended "two" is still unread, so skip_line() takes just that and leaves
  // "last".
  in.skip_line();
  GmString rest;
  in.getall(rest);
  EXPECT_STREQ(rest, "last");
  EXPECT_EQ(in.getchar_gm(), -1);

  // A reader without a source acts like one at the end of its input, so callers can read from it
  // without testing valid() first.
  GmInput none;
  EXPECT_FALSE(none.valid());
  EXPECT_EQ(none.getchar_gm(), -1);
  EXPECT_EQ(none.get_token(), GmInput::TokEof);
  EXPECT_EQ(none.pos(), 0);
  EXPECT_TRUE(none.finished());
  // The cast picks the text constructor, as a bare nullptr would fit the FILE* one equally well.
  GmInput null_text(static_cast<const char*>(nullptr), 0);
  EXPECT_FALSE(null_text.valid());
}

TEST(GmInput, TypedReads) {
  GmInput in("- 7 + 7 - - 5 -2.5 -x 1.2.3 ; name \"str\" 9", 0);
  // Signs may stand apart from the number and are combined: "- 7" gives "-7", "+ 7" drops the
  // plus, and the two minus signs of "- - 5" cancel out.
  EXPECT_STREQ(in.getn(), "-7");
  EXPECT_STREQ(in.getn(), "7");
  EXPECT_STREQ(in.getn(), "5");
  double d = 0;
  in >> d;
  EXPECT_DOUBLE_EQ(d, -2.5);
  // In "-x" the sign is followed by a name. The call returns an empty text and uses up the x, so
  // the next read starts at 1.2.3.
  EXPECT_STREQ(in.getn(), "");
  EXPECT_EQ(in.last_error(), GmInput::ErrUnexpectedToken);
  EXPECT_STREQ(in.getn(), "");  // the error token 1.2 is no number
  EXPECT_TRUE(in.had_error());
  int i = 0;
  in >> i;
  // This 3 is what remains of "1.2.3" after its error token.
  EXPECT_EQ(i, 3);
  EXPECT_EQ(in.getd(), ';');
  EXPECT_STREQ(in.gets(), "name");
  GmString s;
  in >> s;
  EXPECT_STREQ(s, "str");
  // A successful read clears the error that an earlier one left.
  EXPECT_FALSE(in.had_error());
  // gets() takes names and strings but no numbers. The 9 is used up all the same, so the next read
  // meets the end of input.
  EXPECT_STREQ(in.gets(), "");
  EXPECT_EQ(in.last_error(), GmInput::ErrUnexpectedToken);
  EXPECT_EQ(in.getd(), 0);  // end of input
  EXPECT_TRUE(in.had_error());

  GmInput numbers("300 -1 2.5e2 x", 0);
  unsigned char c = 0;
  unsigned int u = 0;
  float f = 0;
  numbers >> c >> u >> f;
  // Narrow targets wrap around: 300 becomes 44 in an unsigned char, and -1 becomes the largest
  // unsigned int.
  EXPECT_EQ(c, 300 % 256);
  EXPECT_EQ(u, 0xffffffffu);
  EXPECT_FLOAT_EQ(f, 250.0f);
  char buf[256];
  numbers >> buf;
  EXPECT_STREQ(buf, "x");

  GmInput cut("-", 0);
  EXPECT_STREQ(cut.getn(), "");
  EXPECT_EQ(cut.last_error(), GmInput::ErrUnexpectedToken);
}

TEST(GmInput, SkipsAndFields) {
  GmInput in("a b c Target < motion > 1 <x> < / Motion > < \"two\" > tail", 0);
  // Drops "a" and "b". skipto() then passes "c" and also consumes "Target", matching without
  // regard to case, so the reader stands before "< motion >".
  EXPECT_TRUE(in.skip(2));
  EXPECT_TRUE(in.skipto("TARGET"));
  EXPECT_TRUE(in.has_field());
  EXPECT_TRUE(in.has_field());  // looking ahead consumes nothing
  GmString name;
  EXPECT_TRUE(in.read_field(name));
  EXPECT_STREQ(name, "motion");
  // Skips the body up to and including "< / Motion >". The inner "<x>" does not stop it, since
  // just a closing tag with the given name does.
  EXPECT_TRUE(in.skip_field(GmString("MOTION")));
  EXPECT_TRUE(in.read_field(name));
  EXPECT_STREQ(name, "two");
  EXPECT_FALSE(in.has_field());
  // The failed has_field() above had to look at "tail" and give it back, or this read would miss
  // it.
  EXPECT_STREQ(in.gets(), "tail");
  EXPECT_FALSE(in.skipto("nothing"));

  GmInput closer("< / MOTION > < / other >", 0);
  EXPECT_TRUE(closer.close_field(GmString("motion")));
  // A closing tag with another name gives false but counts as no error.
  EXPECT_FALSE(closer.close_field(GmString("motion")));
  EXPECT_FALSE(closer.had_error());

  GmInput bad("x < 5 > < / a", 0);
  // Fails on "x", where an opening bracket is needed. The later calls fail on the number 5 in
  // place of a field name and on a closing tag cut off before its ">".
  EXPECT_FALSE(bad.read_field(name));
  EXPECT_EQ(bad.last_error(), GmInput::ErrUnexpectedToken);
  EXPECT_FALSE(bad.read_field(name));
  EXPECT_STREQ(name, "");
  EXPECT_EQ(bad.last_error(), GmInput::ErrUnexpectedToken);
  EXPECT_FALSE(bad.skip_field(GmString("a")));
  EXPECT_EQ(bad.last_error(), GmInput::ErrUnexpectedToken);
}

// Writes test files into a scratch directory and returns their paths. scratch_ must stay declared
// before dir_, because members are initialized in that order and dir_ refers to the path scratch_
// holds.
class GmInputFile : public ::testing::Test {
 protected:
  std::string write(const char* name, const std::string& text) {
    std::string path = (dir_ / name).string();
    // Binary mode keeps the bytes as given, which the sizes and offsets checked below rely on.
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
  }
  ScratchDir scratch_{"gm_input_test"};
  const std::filesystem::path& dir_ = scratch_.path();
};

TEST_F(GmInputFile, MissingFileLeavesNoSource) {
  std::string missing = (dir_ / "missing.sk").string();
  GmInput in(missing.c_str(), "rt", 0);
  EXPECT_FALSE(in.valid());
  // The name is kept although the open failed, so a caller can still report it. init() with a null
  // name clears it.
  EXPECT_STREQ(in.filename(), missing.c_str());
  EXPECT_EQ(in.get_token(), GmInput::TokEof);
  EXPECT_FALSE(in.init(missing.c_str(), "rt"));
  EXPECT_FALSE(in.init(nullptr, "rt"));
  EXPECT_EQ(in.filename(), nullptr);
  EXPECT_EQ(in.filept(), nullptr);
}

TEST_F(GmInputFile, ReadsFromWhereTheFileStands) {
  std::string path = write("data.txt", "skip\nalpha 2.5\n# note\n\"q\\\"uote\" 42");
  FILE* f = std::fopen(path.c_str(), "rt");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 5, SEEK_SET);
  GmInput in(f, '#');
  EXPECT_EQ(in.type(), GmInput::TypeFile);
  EXPECT_EQ(in.size(), 29);
  EXPECT_EQ(in.get_token(), GmInput::TokName);
  EXPECT_STREQ(in.last_token(), "alpha");
  EXPECT_EQ(in.pos(), 6);
  float x = 0;
  in >> x;
  EXPECT_FLOAT_EQ(x, 2.5f);
  EXPECT_EQ(in.get_token(), GmInput::TokString);
  EXPECT_STREQ(in.last_token(), "q\"uote");
  EXPECT_EQ(in.curline(), 3);
  EXPECT_FALSE(in.finished());
  GmString rest;
  in.getall(rest);
  EXPECT_STREQ(rest, " 42");
  EXPECT_TRUE(in.finished());
  in.rewind();
  EXPECT_EQ(in.get_token(), GmInput::TokName);
  EXPECT_STREQ(in.last_token(), "alpha");
  in.leave_file();
  EXPECT_FALSE(in.valid());
  // Reading "alpha" and the blank after it took 6 bytes from offset 5, so the file stands at
  // offset 11, the '2' of 2.5.
  EXPECT_EQ(std::fgetc(f), '2');  // still open: the caller keeps it
  std::fclose(f);

  GmInput named(path.c_str(), "rt", 0);
  ASSERT_TRUE(named.valid());
  // Opened by name, the file is read from its beginning, so the size covers all 34 bytes.
  EXPECT_EQ(named.size(), 34);
  EXPECT_NE(named.filept(), nullptr);
  named.close();
  EXPECT_FALSE(named.valid());
  EXPECT_EQ(named.filename(), nullptr);
  EXPECT_EQ(named.curline(), 0);
}

TEST_F(GmInputFile, NulByteReadsAsEmptyDelimiter) {
  // The explicit length is needed, as a string built from the literal alone would end at the NUL.
  std::string path = write("nul.txt", std::string("a\0b", 3));
  GmInput in(path.c_str(), "rb", 0);
  ASSERT_TRUE(in.valid());
  EXPECT_EQ(in.get_token(), GmInput::TokName);
  EXPECT_EQ(in.get_token(), GmInput::TokDelimiter);
  EXPECT_STREQ(in.last_token(), "");
  EXPECT_EQ(in.get_token(), GmInput::TokName);
  EXPECT_STREQ(in.last_token(), "b");
  EXPECT_EQ(in.get_token(), GmInput::TokEof);
}

// A text holds no NUL byte: reading the rest of a file drops the NUL bytes alone, wherever they
// fall in the file, and keeps every other byte.
TEST_F(GmInputFile, RestOfFileDropsOnlyNulBytes) {
  // The long run puts the last NUL at offset 5006, far from the first two at 2 and 5.
  const std::string tail(5000, 'x');
  std::string path = write("nul_rest.txt", std::string("ab\0cd\0", 6) + tail + std::string("\0yz", 3));
  GmInput in(path.c_str(), "rb", 0);
  ASSERT_TRUE(in.valid());
  GmString rest;
  in.getall(rest);
  EXPECT_EQ(std::string(rest), "abcd" + tail + "yz");
  EXPECT_TRUE(in.finished());
}
