/*
 * These tests drive one output class over its kinds of target: a string, a callback function, a
 * file and the console. Values pass through the current number formats and then reach the target
 * as text, so most checks compare the collected text. The file tests also follow who owns the open
 * file through closing, leaving and retargeting. The death tests run the fatal paths in a child
 * process, because those end the program.
 */
#include "gm/gm_output.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "gm/gm_assert.h"
#include "gm/gm_string.h"
#include "gm_test_files.h"
#include "support/scratch_dir.h"

namespace {

struct Collected {
  std::vector<std::string> pieces;
};

// Copies the text into a std::string, so the pieces stay readable after the call returns; udata
// must point to a Collected.
void collect(const char* text, void* udata) { static_cast<Collected*>(udata)->pieces.push_back(text); }

class GmOutputFile : public testing::Test {
 protected:
  // Creates an empty file, so the path exists before a test opens it.
  void SetUp() override { std::ofstream(path).close(); }
  ScratchDir scratch{"gm_output"};
  // Initialised from scratch, so it has to be declared after it.
  std::string path = scratch.file("out.txt");
};

}  // namespace

TEST(GmOutput, NumbersByFormat) {
  struct Row {
    const char* fmt;  // float and double format; null keeps the defaults
    double value;
    bool as_float;
    const char* expected;
  };
  // By default a whole value gains ".0", but 1e10 is written as "1e+10" without it. The "i" format
  // writes 3 as "3" and falls back to six decimals for 2.5.
  const std::vector<Row> rows = {
      {nullptr, 3, true, "3.0"},           {nullptr, 0.25, true, "0.25"},
      {nullptr, -2, true, "-2.0"},         {nullptr, 1234567, false, "1234567.0"},
      {nullptr, 0.5, false, "0.5"},        {nullptr, 1e10, false, "1e+10"},
      {"i", 3, true, "3"},                 {"i", 2.5, true, "2.500000"},
      {"%.2f", 2.5, true, "2.50"},         {"%.3e", 1500, false, "1.500e+03"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << (r.fmt ? r.fmt : "default") << " " << r.value);
    GmString s;
    GmOutput o(s);
    // Both formats are set because as_float decides which overload, and so which format, the row
    // uses.
    if (r.fmt) {
      o.fmt_float(r.fmt);
      o.fmt_double(r.fmt);
    }
    if (r.as_float)
      o << float(r.value);
    else
      o << r.value;
    EXPECT_STREQ(s, r.expected);
  }
}

TEST(GmOutput, FormatsAreOwnedAndRestorable) {
  GmString s;
  GmOutput o(s);
  EXPECT_STREQ(o.fmt_int(), "%d");
  EXPECT_STREQ(o.fmt_float(), "g");
  {
    // The string dies at the end of this block, before the 7 is written, so a stored pointer would
    // dangle.
    std::string custom = "%03d";
    o.fmt_int(custom.c_str());
  }  // the output keeps its own copy
  o << 7;
  o.fmt_float("i");
  o << ' ' << 2.0f;
  // Brings back both formats at once: the same 7 and 2.0f that gave "007" and "2" now give "7" and
  // "2.0".
  o.default_formats();
  o << ' ' << 7 << ' ' << 2.0f;
  EXPECT_STREQ(s, "007 2 7 2.0");
}

TEST(GmOutput, StringTargetCollectsEverything) {
  GmString s;
  GmOutput o(s);
  EXPECT_EQ(o.type(), GmOutput::OutString);
  EXPECT_TRUE(o.valid());
  o << 'a' << "bc" << 12;
  GmString more("!");
  o << more;
  o.putf("[%s:%d]", "x", 5);
  // A null text adds nothing, so the expected string ends at the bracket.
  o.put(static_cast<const char*>(nullptr));
  EXPECT_STREQ(s, "abc12![x:5]");
}

TEST(GmOutput, PutfCutsAt255Characters) {
  GmString s;
  GmOutput o(s);
  std::string longtext(400, 'z');
  o.putf("%s", longtext.c_str());
  EXPECT_EQ(s.len(), 255);
}

TEST(GmOutput, FunctionTargetGetsEachPutWithUserData) {
  Collected c;
  GmOutput o(collect, &c);
  EXPECT_EQ(o.type(), GmOutput::OutFunction);
  o << 'a' << "bc" << 12;
  // Every << makes one call: the char arrives as a one-character string and 12 as a whole, not
  // digit by digit.
  EXPECT_EQ(c.pieces, (std::vector<std::string>{"a", "bc", "12"}));
  GmOutput none(static_cast<GmOutput::OutputFunction>(nullptr), nullptr);
  EXPECT_FALSE(none.valid());
  none << "dropped";  // no target: nothing happens
}

TEST(GmOutput, MarginWritesTheMarginCharacter) {
  GmString s;
  GmOutput o(s);
  o.margin(2);
  o.outm();
  o << "x";
  EXPECT_STREQ(s, "\t\tx");
  // Empties the string the output still writes to, so the next check sees just the new margin.
  s = "";
  o.margin_char(' ');
  o.incmargin(1);
  EXPECT_EQ(o.margin(), 3);
  o.outm();
  // The margin goes from 3 to 0, so the second outm adds nothing and three spaces remain.
  o.incmargin(-3);
  o.outm();
  EXPECT_STREQ(s, "   ");
}

TEST(GmOutput, WarningKeepsGoing) {
  GmString s;
  GmOutput o(s);
  o.warning("low %s", "fuel");
  EXPECT_STREQ(s, "\nGM Warning:\nlow fuel\n");
}

TEST_F(GmOutputFile, FileTargetWritesClosesAndLeaves) {
  {
    GmOutput o(path.c_str(), "w");
    EXPECT_EQ(o.type(), GmOutput::OutFile);
    EXPECT_TRUE(o.valid());
    EXPECT_STREQ(o.filename(), path.c_str());
    o << "line " << 1 << '\n';
    o.close();
    // A closed output keeps its file type but is no longer valid, so the later "dropped" must not
    // reach the file or another target.
    EXPECT_EQ(o.type(), GmOutput::OutFile);
    EXPECT_FALSE(o.valid());
    EXPECT_EQ(o.filename(), nullptr);
    o << "dropped";
  }
  EXPECT_EQ(read_file(path), "line 1\n");

  FILE* f = fopen(path.c_str(), "a");
  ASSERT_NE(f, nullptr);
  {
    GmOutput o(f);
    EXPECT_EQ(o.filept(), f);
    o << "more";
    // leave_file hands the FILE back and turns the output into a console one, so its destructor
    // must not close f; the test does that itself.
    EXPECT_EQ(o.leave_file(), f);
    EXPECT_EQ(o.type(), GmOutput::OutConsole);
    EXPECT_EQ(o.filept(), nullptr);
  }
  // Still open after the output was destroyed.
  EXPECT_GE(fputs("!", f), 0);
  fclose(f);
  EXPECT_EQ(read_file(path), "line 1\nmore!");
}

TEST_F(GmOutputFile, ReinitClosesTheFileAndRetargets) {
  GmString s;
  GmOutput o(path.c_str(), "w");
  o << "to file";
  o.init(s);
  o << "to string";
  // The output is still alive here, so init must already have closed the file for the text to be
  // readable.
  EXPECT_EQ(read_file(path), "to file");
  EXPECT_STREQ(s, "to string");
  o.init();
  EXPECT_EQ(o.type(), GmOutput::OutConsole);
  EXPECT_TRUE(o.valid());
}

TEST(GmOutput, FailedOpenIsInvalidAndSilent) {
  GmOutput o("/nonexistent-dir/x/y.txt", "w");
  // A failed open does not fall back to the console: the type stays OutFile and writes and flush
  // do nothing.
  EXPECT_EQ(o.type(), GmOutput::OutFile);
  EXPECT_FALSE(o.valid());
  o << "nothing" << 3 << 2.5f;
  o.flush();
  EXPECT_TRUE(gm_console.valid());
  EXPECT_EQ(gm_console.type(), GmOutput::OutConsole);
}

TEST(GmOutputDeath, FatalErrorWritesWaitsAndExitsWithOne) {
  // Reading from /dev/null ends the wait for a key at once. EXPECT_EXIT matches stderr, so stdout
  // is redirected there; exit code 2 marks a failed setup and cannot pass as the expected 1.
  EXPECT_EXIT(
      {
        if (!freopen("/dev/null", "r", stdin)) exit(2);
        dup2(2, 1);
        gm_console.fatal_error("x");
      },
      testing::ExitedWithCode(1), "^\nGM Fatal Error !\nx\nPress any key to exit\\.\\.\\.\n$");
}

TEST(GmOutputDeath, AssertReportsFileAndLine) {
  // The 4 is the distance from here to the GM_ASSERT below; adding or removing a line between them
  // breaks the expected text.
  const int line = __LINE__ + 4;
  auto fail = [] {
    if (!freopen("/dev/null", "r", stdin)) exit(2);
    dup2(2, 1);
    GM_ASSERT(1 + 1 == 3);
  };
  EXPECT_EXIT(fail(), testing::ExitedWithCode(1),
              "\nGM Fatal Error !\nGM_ASSERT failure in .*tests/gm/gm_output_test\\.cpp::" +
                  std::to_string(line) + " !\n");
}
