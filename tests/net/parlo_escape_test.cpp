#include "net/parlo_escape.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gm/kcom_utils.h"

namespace {

TEST(ParloEscapeTest, EscapesByTable) {
  struct Case {
    std::wstring text;
    std::wstring escaped;
  };
  const std::vector<Case> cases = {
      {L"a b&c", L"a+b%26c"},
      {L"AZaz09!'()*-._", L"AZaz09!'()*-._"},
      {L"%+/\n", L"%25%2b%2f%0a"},
      {std::wstring(1, L'\0'), L"%00"},
      {L"\u00e9", L"%c3%a9"},  // as its UTF-8 bytes
      {L"\u00ff\u0080", L"%c3%bf%c2%80"},
      {L"\u4e2d", L"%u4e2d"},
      {L"\u0100", L"%u0100"},
      {L"\U0001F600", L"%ud83d%ude00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parloEscape(c.text), c.escaped) << kcom::ToString(c.text);
  }
}

TEST(ParloEscapeTest, UnescapesByTable) {
  struct Case {
    std::string escaped;
    std::wstring text;
  };
  const std::vector<Case> cases = {
      {"a+b%26c", L"a b&c"},
      {"%c3%a9", L"\u00e9"},
      {"%C3%A9", L"\u00e9"},
      {"%e9", L"\u00e9"},           // not UTF-8: Latin-1
      {"x%e9%41", L"x\u00e9A"},      // the run ends at the 'A'
      {"%%41", L"%A"},
      {"100%", L"100%"},
      {"%zz", L"%zz"},
      {"%u12", L"%u12"},
      {"%4", L"%4"},
      {"%u4e2d", L"\u4e2d"},
      {"%U4E2D", L"%U4E2D"},        // only a lower-case "u" starts the long form
      {"%u4E2Dx", L"\u4e2dx"},
      {"%uzz12", L"%uzz12"},
      {"%ud83d%ude00", L"\U0001F600"},
      {"%ud83d", L"\xd83d"},          // a lone surrogate is kept as it came
      {"\xc3\xa9", L"\u00e9"},        // raw UTF-8 bytes
      {"\xe9t\xc3", L"\u00e9t\u00c3"},  // raw bytes that are not UTF-8
      {"%c3\xa9", L"\u00e9"},         // an escape and a raw byte form one character
      {"%e4%b8%ad%u4e2d", L"\u4e2d\u4e2d"},
      {"%f0%9f%98%80", L"\U0001F600"},
      {"%c0%80", L"\u00c0\u0080"},    // overlong form: Latin-1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parloUnescape(c.escaped), c.text) << c.escaped;
  }
}

TEST(ParloEscapeTest, UnescapesNarrowToRawBytes) {
  EXPECT_EQ(parloUnescapeNarrow("a+b%26c"), "a b&c");
  EXPECT_EQ(parloUnescapeNarrow("%c3%a9%e9"), "\xc3\xa9\xe9");
  EXPECT_EQ(parloUnescapeNarrow("%u4e2d"), "\x2d");
  EXPECT_EQ(parloUnescapeNarrow("100%%zz"), "100%%zz");
}

TEST(ParloEscapeTest, GeneratedTextsComeBack) {
  std::mt19937 random(56);
  // Every range a character can come from, each with its own way of escaping.
  const std::vector<std::pair<uint32_t, uint32_t>> ranges = {
      {0, 0x7f}, {0x80, 0xff}, {0x100, 0xd7ff}, {0xe000, 0xffff}, {0x10000, 0x10ffff}};
  for (int round = 0; round < 2000; round++) {
    std::wstring text;
    int length = int(random() % 12);
    for (int k = 0; k < length; k++) {
      const auto& range = ranges[random() % ranges.size()];
      text += wchar_t(range.first + random() % (range.second - range.first + 1));
    }
    std::wstring escaped = parloEscape(text);
    for (wchar_t c : escaped) ASSERT_LT(uint32_t(c), 128u);
    ASSERT_EQ(parloUnescape(kcom::ToString(escaped)), text) << kcom::ToString(escaped);
  }
}

}  // namespace
