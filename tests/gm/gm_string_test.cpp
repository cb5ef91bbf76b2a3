/*
 * Tests a string class that owns a growable character buffer and remembers its text length. The
 * early tests fix how capacity, formatting and ownership behave, and the middle ones use tables of
 * inputs and results for trimming, searching, replacing and splitting file names. Strings written
 * for a text file are read back through GmInput to prove that quoting loses nothing. A long random
 * run then mixes the editing calls and compares the remembered length with strlen after each step,
 * and a final child process tries a length that cannot be stored.
 */
#include "gm/gm_string.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gm/gm_input.h"

TEST(GmString, CapacityFollowsAssignments) {
  GmString s;
  EXPECT_EQ(s.len(), 0);
  EXPECT_EQ(s.capacity(), 0);
  EXPECT_STREQ(s, "");
  s = "";
  EXPECT_EQ(s.capacity(), 0);
  s = "abc";
  // Capacity includes the terminator, so three characters need 4. Assigning empty text keeps the
  // buffer, while assigning null releases it.
  EXPECT_EQ(s.capacity(), 4);
  s = "";
  EXPECT_EQ(s.capacity(), 4);
  EXPECT_STREQ(s, "");
  s = static_cast<const char*>(nullptr);
  EXPECT_EQ(s.capacity(), 0);

  s = "abc";
  s.append("xy");
  EXPECT_STREQ(s, "abcxy");
  // The text needs 5 + 1 = 6 characters, and appending reserves twice that to leave room for more.
  EXPECT_EQ(s.capacity(), 12);
  s.compress();
  EXPECT_EQ(s.capacity(), 6);
  // Three places hold two characters and the terminator, so the text is cut.
  s.capacity(3);
  EXPECT_STREQ(s, "ab");
  s.len(1);
  EXPECT_STREQ(s, "a");
  s.set('z', 3);
  EXPECT_STREQ(s, "zzz");
  EXPECT_EQ(s.capacity(), 4);
  s.set('z', -2);
  EXPECT_STREQ(s, "");
}

TEST(GmString, AppendAndInsertOwnText) {
  GmString s("abc");
  s.append(s);
  EXPECT_STREQ(s, "abcabc");
  // Compressing removes the spare room, so the insertion below cannot fit into the old buffer.
  s.compress();
  s.insert(1, static_cast<const char*>(s) + 4);  // "bc", from inside the buffer that moves
  EXPECT_STREQ(s, "abcbcabc");
  // Positions outside the text are moved to the nearest end.
  s.insert(-5, "<");
  s.insert(100, ">");
  EXPECT_STREQ(s, "<abcbcabc>");
  s.remove(1, 3);
  EXPECT_STREQ(s, "<bcabc>");
  s.remove(4, 100);
  EXPECT_STREQ(s, "<bca");
  // A negative start, a start at the very end and a zero count each leave the text alone.
  s.remove(-1, 1);
  s.remove(4, 1);
  s.remove(0, 0);
  EXPECT_STREQ(s, "<bca");
}

TEST(GmString, Formatting) {
  EXPECT_STREQ(GmString("%s-%d", "joint", 7), "joint-7");
  // A lone text is not a format: no argument is read for its directives.
  EXPECT_STREQ(GmString("100%d"), "100%d");
  GmString longer("%s", std::string(300, 'x').c_str());
  // Formatted text is cut at 255 characters.
  EXPECT_EQ(longer.len(), 255);
  GmString s;
  s.setf("%.2f", 1.25);
  EXPECT_STREQ(s, "1.25");
  s = 1.5;
  EXPECT_STREQ(s, "1.500000");
  s = -3;
  s << ' ' << 2.0f << "!" << 'c';
  EXPECT_STREQ(s, "-3 2.000000!c");
  s = 'q';
  EXPECT_STREQ(s, "q");
  s << 1e300;
  // The count is the "q" already there, 301 digits before the point, and 7 characters for the
  // point and six decimals. Appending a number is thus not held to the 255 characters of the
  // formatting calls.
  EXPECT_EQ(s.len(), 1 + 301 + 7);
  EXPECT_STREQ(GmString('-', 3), "---");
  EXPECT_STREQ(GmString('-', 0), "");
}

TEST(GmString, TakeAndLeaveData) {
  GmString a("hello"), b;
  // The buffer changes owner, which leaves the source with no capacity.
  b.take_data(a);
  EXPECT_STREQ(b, "hello");
  EXPECT_EQ(a.capacity(), 0);
  char* p = nullptr;
  b.leave_data(p);
  EXPECT_STREQ(p, "hello");
  EXPECT_EQ(b.capacity(), 0);
  std::free(p);
  GmString empty;
  // Even an empty string hands over an allocated buffer, so the caller can free the result without
  // a special case.
  empty.leave_data(p);
  EXPECT_STREQ(p, "");
  std::free(p);
}

TEST(GmString, TrimAndBounds) {
  struct Row {
    const char* text;
    const char* trim;
    const char* ltrim;
    const char* rtrim;
    int fi, li;
  };
  // The last two columns are the first and last positions that are not white space. Text of blanks
  // alone gives a first position past the last, 3 and 2, so a loop between them does nothing,
  // while empty text gives -1 for both.
  const std::vector<Row> rows = {
      {"  a b  ", "a b", "a b  ", "  a b", 2, 4},
      {"   ", "", "", "", 3, 2},
      {"", "", "", "", -1, -1},
      {"x", "x", "x", "x", 0, 0},
      {"\t\nx\r\n", "x", "x\r\n", "\t\nx", 2, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    GmString t(r.text), l(r.text), rt(r.text);
    t.trim();
    l.ltrim();
    rt.rtrim();
    EXPECT_STREQ(t, r.trim);
    EXPECT_STREQ(l, r.ltrim);
    EXPECT_STREQ(rt, r.rtrim);
    int fi, li;
    GmString(r.text).bounds(fi, li);
    EXPECT_EQ(fi, r.fi);
    EXPECT_EQ(li, r.li);
  }
}

TEST(GmString, SubstringsAndWords) {
  GmString s("abcdef");
  GmString part("keep");
  // A reversed range leaves the output as it was, whereas substring below empties the string for
  // one. A negative start counts as 0, and an end of -1 means the end of the text.
  s.get_substring(part, 4, 2);
  EXPECT_STREQ(part, "keep");
  s.get_substring(part, -3, 1);
  EXPECT_STREQ(part, "ab");
  s.get_substring(part, 3, -1);
  EXPECT_STREQ(part, "def");
  s.substring(1, 99);
  EXPECT_STREQ(s, "bcdef");
  s.substring(3, 1);
  EXPECT_STREQ(s, "");

  GmString words("  alpha beta"), w;
  // The result is the position just past the word, to be passed in for the next one: two blanks
  // and five letters give 7. It is -1 when no word is left.
  EXPECT_EQ(words.get_next_string(w, 0), 7);
  EXPECT_STREQ(w, "alpha");
  EXPECT_EQ(words.get_next_string(w, 7), 12);
  EXPECT_STREQ(w, "beta");
  EXPECT_EQ(words.get_next_string(w, 12), -1);

  GmString c("MiXed_9");
  c.lower();
  EXPECT_STREQ(c, "mixed_9");
  c.upper();
  EXPECT_STREQ(c, "MIXED_9");
  EXPECT_EQ(GmString("  42").atoi(), 42);
  EXPECT_DOUBLE_EQ(GmString("2.5e1").atod(), 25.0);
  EXPECT_EQ(GmString("ab").last_char(), 'b');
  EXPECT_EQ(GmString().last_char(), 0);
}

TEST(GmString, SearchAndReplace) {
  GmString s("Hello World");
  EXPECT_EQ(s.search('o'), 4);
  EXPECT_EQ(s.search('z'), -1);
  EXPECT_EQ(s.search("world"), -1);
  // The optional flag makes the search ignore case.
  EXPECT_EQ(s.search("world", true), 6);
  EXPECT_EQ(s.search(""), -1);
  EXPECT_EQ(s.search(static_cast<const char*>(nullptr)), -1);

  GmString r("cabd");
  EXPECT_EQ(r.replace("ab", "xyz"), 1);
  EXPECT_STREQ(r, "cxyzd");
  // A null replacement deletes the match.
  EXPECT_EQ(r.replace("XYZ", nullptr, true), 1);
  EXPECT_STREQ(r, "cd");
  EXPECT_EQ(r.replace("q", "w"), -1);

  GmString path("a\\b\\c");
  EXPECT_EQ(path.replace_all("\\", "/"), 2);
  EXPECT_STREQ(path, "a/b/c");
}

// A replacement holding the searched text used to be found again at once and replaced forever.
TEST(GmString, ReplaceAllWithReplacementContainingTheSearchedText) {
  struct Row {
    const char* text;
    const char* a;
    const char* b;
    bool ci;
    const char* result;
    int count;
  };
  // In "xaab", replacing "ab" with "b" gives "xab", whose new match at 1 is replaced too, for a
  // count of 2. In "aab" the longer "bbaa" gives "abbaa", and the "ab" formed at 0 is left, since
  // going back would let the text grow without end. "abab" likewise ends as "baba" although that
  // contains "ab" again.
  const std::vector<Row> rows = {
      {"banana", "a", "aa", false, "baanaanaa", 3},
      {"a/b", "/", "//", false, "a//b", 1},
      {"xXx", "x", "<x>", true, "<x><x><x>", 3},
      // Without the searched text in the replacement, a replacement may complete a new match.
      {"aaa", "aa", "a", false, "a", 2},
      {"xaab", "ab", "b", false, "xb", 2},
      {"abc", "", "z", false, "abc", 0},
      {"abc", "b", "b", false, "abc", 1},
      // A longer replacement that only forms a new match with the text around it.
      {"aab", "ab", "bbaa", false, "abbaa", 1},
      {"abab", "ab", "ba", false, "baba", 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    GmString s(r.text);
    EXPECT_EQ(s.replace_all(r.a, r.b, r.ci), r.count);
    EXPECT_STREQ(s, r.result);
  }
}

TEST(GmString, FileNames) {
  struct Row {
    const char* text;
    const char* without_ext;
    int dot;
    const char* ext;
    const char* without_name;
    int sep;
    const char* name;
  };
  // A dot counts as the start of an extension only after the last separator, so "dir.x/name" has
  // none. In that case the result is -1 and the extension output receives the whole text. Text
  // without a separator is taken as a file name, yet removing the name leaves it unchanged.
  const std::vector<Row> rows = {
      {"dir/a.b.c", "dir/a.b", 7, "c", "dir/", 3, "a.b.c"},
      {"dir.x/name", "dir.x/name", -1, "dir.x/name", "dir.x/", 5, "name"},
      {"x/y.SK", "x/y", 3, "SK", "x/", 1, "y.SK"},
      {"c:\\m\\y.skm", "c:\\m\\y", 6, "skm", "c:\\m\\", 4, "y.skm"},
      {"plain", "plain", -1, "plain", "plain", -1, "plain"},
      {"", "", -1, "", "", -1, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    GmString s(r.text), e;
    EXPECT_EQ(s.remove_file_extension(), r.dot);
    EXPECT_STREQ(s, r.without_ext);
    EXPECT_EQ(GmString(r.text).get_file_extension(e), r.dot);
    EXPECT_STREQ(e, r.ext);
    // The calls before and after this edit the string in place, so each starts from fresh text.
    s = r.text;
    EXPECT_EQ(s.remove_file_name(), r.sep);
    EXPECT_STREQ(s, r.without_name);
    s = r.text;
    EXPECT_EQ(s.extract_file_name(e), r.sep);
    EXPECT_STREQ(e, r.name);
    EXPECT_STREQ(s, r.without_name);
  }
  GmString f("x/y.SK"), ext;
  // Extensions are compared with case, and null asks whether there is one at all.
  EXPECT_FALSE(f.has_file_extension("sk"));
  EXPECT_TRUE(f.has_file_extension("SK"));
  EXPECT_TRUE(f.has_file_extension(nullptr));
  EXPECT_FALSE(GmString("x.d/y").has_file_extension(nullptr));
  // Extracting also removes the extension and its dot from the text.
  EXPECT_EQ(f.extract_file_extension(ext), 3);
  EXPECT_STREQ(f, "x/y");
  EXPECT_STREQ(ext, "SK");
  f = "a/b/c";
  EXPECT_EQ(f.remove_path(), 3);
  EXPECT_STREQ(f, "c");
}

TEST(GmString, Paths) {
  GmString p;
  // Backslashes become slashes and a closing slash is added if absent. Empty or null input returns
  // false.
  EXPECT_TRUE(p.make_valid_path("a\\b"));
  EXPECT_STREQ(p, "a/b/");
  EXPECT_TRUE(p.make_valid_path("a/"));
  EXPECT_STREQ(p, "a/");
  EXPECT_FALSE(p.make_valid_path(""));
  EXPECT_STREQ(p, "");
  EXPECT_FALSE(p.make_valid_path(nullptr));
  EXPECT_TRUE(GmString::has_absolute_path("/usr"));
  EXPECT_TRUE(GmString::has_absolute_path("\\share"));
  // A drive letter with a colon at the start is enough, even without a slash after it.
  EXPECT_TRUE(GmString::has_absolute_path("c:models"));
  EXPECT_FALSE(GmString::has_absolute_path("models/c:"));
  EXPECT_FALSE(GmString::has_absolute_path(""));
  EXPECT_FALSE(GmString::has_absolute_path(nullptr));
  EXPECT_TRUE(GmString("/x").has_absolute_path());
}

TEST(GmString, MakeValidStringReadsBackAsOneToken) {
  struct Row {
    const char* text;
    bool quoted;
    const char* written;
  };
  // Letters, digits and underscores that do not begin with a digit can stand bare as a name. Other
  // text, including the empty string, needs quotes to be read as one token.
  const std::vector<Row> rows = {
      {"joint_1", false, "joint_1"},
      {"_x", false, "_x"},
      {"two words", true, "\"two words\""},
      {"12ab", true, "\"12ab\""},
      {"a.b", true, "\"a.b\""},
      {"", true, "\"\""},
      {"say \"hi\"", true, "\"say \\\"hi\\\"\""},
      // Backslashes are escaped too, or "c:\new" would read back with a newline and a trailing
      // backslash would swallow the closing quote.
      {"c:\\new\\", true, "\"c:\\\\new\\\\\""},
      {"tab\there", true, "\"tab\there\""},
      {"caf\xc3\xa9", true, "\"caf\xc3\xa9\""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    GmString s;
    EXPECT_EQ(s.make_valid_string(r.text), r.quoted);
    EXPECT_STREQ(s, r.written);

    GmInput in(static_cast<const char*>(s), 0);
    in.lowercase_tokens(false);
    GmString token;
    EXPECT_EQ(in.get_token(token), r.quoted ? GmInput::TokString : GmInput::TokName);
    EXPECT_STREQ(token, r.text);
    // Reaching the end straight away shows that the text was not split into several tokens.
    EXPECT_EQ(in.get_token(token), GmInput::TokEof);
  }
  GmString self("a b");
  // The source is the string's own buffer, which must be read before the quoted result replaces
  // it.
  self.make_valid_string(self);
  EXPECT_STREQ(self, "\"a b\"");
}

// The remembered length must follow every change of the text, also writes through operator[].
TEST(GmString, RememberedLengthFollowsEveryChange) {
  // The fixed seed makes a failing step number reproducible.
  std::mt19937 rng(9);
  const char* pieces[] = {"", "a", "b/c.d", "  x  ", "HELLO", "ab", "\\e.f/g", "zz.zz"};
  GmString s;
  for (int step = 0; step < 20000; step++) {
    const char* piece = pieces[rng() % 8];
    const int n = s.len();
    // Empty text has no valid position, and the test also avoids a remainder by zero.
    const int at = n > 0 ? int(rng() % unsigned(n)) : 0;
    switch (rng() % 20) {
      case 0: s.set(piece); break;
      case 1: s.append(piece); break;
      case 2: s.insert(at, piece); break;
      case 3: s.remove(at, int(rng() % 4)); break;
      case 4: s.replace("a", piece); break;
      case 5: s.replace_all("b", piece); break;
      case 6: s.trim(); break;
      case 7: s.ltrim(); break;
      case 8: s.rtrim(); break;
      case 9: s.substring(at, at + 2); break;
      case 10: s.last_char(rng() % 2 ? 'q' : 0); break;
      case 11: s.remove_file_name(); break;
      case 12: s.remove_file_extension(); break;
      // Writing 0 cuts the text at that place without a call to any editing method, so len has to
      // notice it later.
      case 13: if (n > 0) s[at] = rng() % 3 ? 'w' : 0; break;
      case 14: s.capacity(int(rng() % 12)); break;
      case 15: s.compress(); break;
      case 16: { GmString e; s.extract_file_extension(e); break; }
      case 17: s << piece << 'c' << 12; break;
      case 18: { GmString other(piece); s.take_data(other); break; }
      case 19: { GmString part; s.get_substring(part, at, at + 3); s.set(part); break; }
    }
    ASSERT_EQ(s.len(), int(std::strlen(s))) << "step " << step;
    // Replacements and appends can grow the text, so it is emptied once it passes 200 characters
    // to keep the steps short.
    if (s.len() > 200) s.set("");
  }
}

// A length of INT_MAX leaves no room in the int capacity for the terminator: the process ends
// as it does for any size past the range, instead of overflowing the capacity.
TEST(GmStringDeathTest, ATextOfIntMaxCharactersEndsTheProcess) {
  // Exit code 2 marks a failed redirection, so it cannot be mistaken for the expected code 1.
  EXPECT_EXIT(
      {
        // The fatal path waits for a key.
        if (!std::freopen("/dev/null", "r", stdin)) std::exit(2);
        GmString text;
        text.set('x', INT_MAX);
      },
      ::testing::ExitedWithCode(1), "");
}
