/*
 * Checks the string, path, number and time helpers, mostly through tables of input and expected
 * result. The tables concentrate on the edges: empty input, text at or past a length limit,
 * malformed UTF-8 and separators at either end. Helpers that write through reference parameters
 * get variables with recognisable old contents, which shows whether they overwrite or append.
 */
#include "gm/kcom_utils.h"

#include <gtest/gtest.h>
#include <time.h>

#include <ctime>
#include <string>
#include <vector>

TEST(KcomFormat, ShortLongAndCut) {
  EXPECT_EQ(kcom::Format("%d-%s", 7, "x"), "7-x");
  EXPECT_EQ(kcom::Format("%s", ""), "");
  // 65408 is the longest result that comes back whole; the shorter lengths step across 512, where
  // a retry with more room must give the same text.
  for (size_t length : {511u, 512u, 600u, 40000u, 65408u}) {
    std::string text(length, 'k');
    EXPECT_EQ(kcom::Format("%s", text.c_str()), text) << length;
  }
  std::string huge(70000, 'h');
  // Marks the last character that survives the cut: index 65407 is number 65408.
  huge[65407] = 'L';
  std::string cut = kcom::Format("%s", huge.c_str());
  EXPECT_EQ(cut.size(), 65408u);
  EXPECT_EQ(cut.back(), 'L');
  // Arguments after a long one are still read correctly on the retry.
  std::string mid(1000, 'm');
  EXPECT_EQ(kcom::Format("%s|%d", mid.c_str(), 42), mid + "|42");
}

TEST(KcomFormat, FormatterErrorStillGivesAString) {
  // In the C locale a non-ASCII wide character cannot be converted: the formatter fails.
  std::string s = kcom::Format("%ls", L"\u20ac");
  // When formatting fails, the result is the format string itself, not an empty string.
  EXPECT_EQ(s, "%ls");
}

TEST(KcomUtils, NumberParsing) {
  // Parsing stops at the first character that does not fit, and text without a leading number
  // gives 0 instead of an error.
  EXPECT_EQ(kcom::ToInt("42abc"), 42);
  EXPECT_EQ(kcom::ToInt("x"), 0);
  EXPECT_DOUBLE_EQ(kcom::ToDouble("-2.5e1"), -25.0);
  EXPECT_FLOAT_EQ(kcom::ToFloat("0.1"), 0.1f);
  EXPECT_EQ(kcom::ToFloat(""), 0.0f);
}

TEST(KcomUtils, EndsWith) {
  struct Row {
    const char* text;
    const char* suffix;
    bool expected;
  };
  // An empty suffix matches any text, even an empty one; a suffix longer than the text does not
  // match, and case counts.
  for (const Row& r : std::vector<Row>{{"motion.skm", ".skm", true}, {"motion.skm", "", true}, {"", "", true},
                                       {"skm", "a.skm", false}, {"abcabc", "abc", true}, {"abcab", "abc", false},
                                       {"x.SKM", ".skm", false}})
    EXPECT_EQ(kcom::EndsWith(r.text, r.suffix), r.expected) << r.text << " / " << r.suffix;
}

TEST(KcomUtils, NarrowTextIsUtf8AndNothingIsCut) {
  const std::string narrow = "h\xc3\xa9llo \xe2\x82\xac \xf0\x9d\x84\x9e";  // "héllo € 𝄞"
  std::wstring wide = kcom::ToWString(narrow);
  // The last character lies beyond 16 bits and is expected as one wide character, which relies on
  // a 32-bit wchar_t.
  EXPECT_EQ(wide, std::wstring(L"h\u00e9llo \u20ac \U0001D11E"));
  EXPECT_EQ(kcom::Utf8ToWString(narrow), wide);
  EXPECT_EQ(kcom::ToString(wide), narrow);  // 9 wide characters become 14 bytes

  EXPECT_EQ(kcom::ToString(L"\u20ac"), "\xe2\x82\xac");
  EXPECT_EQ(kcom::ToString(L""), "");
  EXPECT_EQ(kcom::ToWString(""), L"");
}

TEST(KcomUtils, InvalidTextIsReplacedNotDropped) {
  struct Row {
    std::string narrow;
    std::wstring wide;
  };
  // One U+FFFD stands for one broken sequence, not for one byte: the three bytes of the encoded
  // surrogate give one, while the overlong lead and the stray continuation give one each.
  const std::vector<Row> rows = {
      {"a\xff" "b", L"a\uFFFDb"},               // impossible byte
      {"a\xe2\x82", L"a\uFFFD"},                 // truncated at the end
      {"\xe2\x82z", L"\uFFFDz"},                 // broken by an ASCII byte, which survives
      {"\xc0\xaf", L"\uFFFD\uFFFD"},              // overlong lead byte and lone continuation
      {"\xed\xa0\x80", L"\uFFFD"},               // encoded surrogate
      {std::string("ab\0cd", 5), L"ab"},          // text ends at its first NUL
  };
  for (const Row& r : rows) EXPECT_EQ(kcom::ToWString(r.narrow), r.wide);

  std::wstring bad;
  // A lone surrogate and a value above Unicode's last code point, 0x10FFFF, are each written as
  // U+FFFD, which is ef bf bd in UTF-8.
  bad += wchar_t(0xD800);
  bad += wchar_t(0x110000);
  bad += L'x';
  EXPECT_EQ(kcom::ToString(bad), "\xef\xbf\xbd\xef\xbf\xbdx");
}

TEST(KcomUtils, SplitPath) {
  struct Row {
    const char* path;
    const char* directory;
    const char* file;
  };
  // The cut is at the last slash or backslash, whichever comes later, and that separator belongs
  // to neither part. So "/root" has an empty directory, not "/".
  const std::vector<Row> rows = {
      {"a/b\\c.txt", "a/b", "c.txt"}, {"a\\b/c.txt", "a\\b", "c.txt"}, {"file.txt", "", "file.txt"},
      {"dir/", "dir", ""},            {"/root", "", "root"},           {"", "", ""},
  };
  for (const Row& r : rows) {
    // Both outputs start filled, so a part that should be empty has to be cleared by the call.
    std::string dir = "junk", file = "junk";
    kcom::SplitPath(r.path, dir, file);
    EXPECT_EQ(dir, r.directory) << r.path;
    EXPECT_EQ(file, r.file) << r.path;
  }
}

TEST(KcomUtils, TokenizeAppendsNonEmptyRuns) {
  struct Row {
    const char* text;
    const char* delimiters;
    std::vector<std::string> added;
  };
  // The delimiters are a set of single characters, and a run of them yields no empty token:
  // "a,b;;c" gives three.
  const std::vector<Row> rows = {
      {"  a  bb c ", " ", {"a", "bb", "c"}},
      {"", " ", {}},
      {"   ", " ", {}},
      {"one", " ", {"one"}},
      {"x\t y\nz", " \t\n", {"x", "y", "z"}},
      {"a,b;;c", ",;", {"a", "b", "c"}},
  };
  for (const Row& r : rows) {
    // This overload appends, so the token already present must stay in front; the overload that
    // returns a vector starts empty.
    std::vector<std::string> tokens = {"kept"};
    kcom::Tokenize(r.text, tokens, r.delimiters);
    std::vector<std::string> expected = {"kept"};
    expected.insert(expected.end(), r.added.begin(), r.added.end());
    EXPECT_EQ(tokens, expected) << "'" << r.text << "'";
    EXPECT_EQ(kcom::Tokenize(r.text, r.delimiters), r.added);
  }
}

// Bracketed by the same clock: time() reads a coarser one that can still show the previous
// second just after the real-time clock has moved on.
TEST(KcomUtils, CurrentTimeSpecIsWallClock) {
  long seconds = -1, nanoseconds = -1;
  timespec before{}, after{};
  ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &before), 0);
  kcom::CurrentTimeSpec(seconds, nanoseconds);
  ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &after), 0);
  // Only whole seconds are compared. The call lies between the two readings, so its second may
  // equal either of them if the clock ticks over in between.
  EXPECT_GE(seconds, long(before.tv_sec));
  EXPECT_LE(seconds, long(after.tv_sec));
  EXPECT_GE(nanoseconds, 0);
  EXPECT_LT(nanoseconds, 1000000000L);
}
