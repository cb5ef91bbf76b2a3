/*
 * Feeds the line editor scripted key presses and checks the text, cursor, history and exact bytes
 * it draws. Bytes go into scripted_keys, ed.pending reads them as it is polled, and a true result
 * means that a finished line waits for take_line. Drawing goes to a memory stream that the fixture
 * hands out piece by piece. The last tests run the editor's own interactive loops, whose scripts
 * must either end them or run out.
 */
#include "gm/qarn_cmdl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gm/qarn_key_source.h"

namespace {

// Plays back a fixed byte string as key presses.
class scripted_keys : public qarn::key_source {
 public:
  void add(const std::string& bytes) { bytes_ += bytes; }
  bool key_ready() override { return pos_ < bytes_.size(); }
  int read_byte() override {
    // The cast keeps a byte such as 0xff at 255, apart from the -1 that means no more input.
    return pos_ < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_++]) : -1;
  }
  bool at_end() override { return pos_ >= bytes_.size(); }

 private:
  std::string bytes_;
  size_t pos_ = 0;
};

const std::string kUp = "\x1b[A";
const std::string kDown = "\x1b[B";
const std::string kRight = "\x1b[C";
const std::string kLeft = "\x1b[D";
const std::string kBell = "\a";

class CmdlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stream allocates buffer_ and updates it and size_ on a flush or close, so they must not
    // be read before one.
    out_ = open_memstream(&buffer_, &size_);
    ASSERT_NE(out_, nullptr);
    ed.set_output(out_);
  }
  void TearDown() override {
    // Closing comes first because it still writes to the buffer; the memory then belongs to the
    // caller and is released with free.
    std::fclose(out_);
    std::free(buffer_);
  }

  // Feeds the bytes and polls until they are used up; the lines entered on the way.
  std::vector<std::string> type(const std::string& bytes, const std::string& prompt = "> ") {
    keys.add(bytes);
    std::vector<std::string> lines;
    while (!keys.at_end()) {
      // A finished line is taken at once, before further keys are read. Bytes after the last Enter
      // stay in the editor as unfinished text, which many tests then inspect.
      if (ed.pending(prompt)) lines.push_back(ed.take_line());
    }
    return lines;
  }

  // Output written since the last call.
  std::string output() {
    std::fflush(out_);
    std::string all(buffer_, size_);
    std::string fresh = all.substr(seen_);
    // Remembers how much has been handed out. Calling output() and ignoring the result therefore
    // discards what was drawn so far.
    seen_ = all.size();
    return fresh;
  }

  // Declared before ed, which is given its address, and so also destroyed after it.
  scripted_keys keys;
  qarn::cmdl ed{&keys};

 private:
  FILE* out_ = nullptr;
  char* buffer_ = nullptr;
  size_t size_ = 0;
  size_t seen_ = 0;
};

TEST_F(CmdlTest, InsertAtCursorAfterMovingLeft) {
  // The cursor goes from 2 to 1, X lands between the letters and the cursor follows to 2. The
  // delete then removes the X before the cursor, not the b behind it.
  type("ab" + kLeft + "X");
  EXPECT_EQ(ed.text(), "aXb");
  EXPECT_EQ(ed.cursor(), 2);
  type("\x7f");
  EXPECT_EQ(ed.text(), "ab");
  EXPECT_EQ(ed.cursor(), 1);
}

TEST_F(CmdlTest, CursorKeysStopWithBellAtTheEnds) {
  type("ab");
  // Drops the earlier drawing so that a bell found below comes from the next key.
  output();
  type(kRight);
  EXPECT_EQ(ed.cursor(), 2);
  EXPECT_NE(output().find(kBell), std::string::npos);
  type(kLeft + kLeft);
  EXPECT_EQ(ed.cursor(), 0);
  output();
  type(kLeft);
  EXPECT_NE(output().find(kBell), std::string::npos);
  type("\b");  // backspace at position 0
  EXPECT_EQ(ed.text(), "ab");
  EXPECT_EQ(ed.cursor(), 0);
  EXPECT_NE(output().find(kBell), std::string::npos);
}

TEST_F(CmdlTest, EscapeAndExtendedCodesMoveAlike) {
  struct Row {
    std::string keys;
    std::string text;
    int cursor;
  };
  // Rows with a NUL byte pass their length explicitly, because a plain literal would end there.
  // The 59 in the fifth row is the code of ';', hence "ab;c".
  const std::vector<Row> rows = {
      {"abc" + kLeft + kLeft + kRight, "abc", 2},
      {"abc\xe0K\xe0K\xe0M", "abc", 2},  // extended 75 left, 77 right
      {"abc\xe0Z", "abc", 3},            // unknown extended code: nothing
      {"abc\x1b[Z", "abc", 3},           // unknown escape code: nothing
      {std::string("ab\0;c", 5), "ab;c", 4},  // function key 59: its code is inserted
      {std::string("a\0", 2), "a", 1},        // function-key prefix without its code
  };
  for (const Row& row : rows) {
    scripted_keys local;
    qarn::cmdl e(&local);
    // A separate editor for each row starts with empty text, and its drawing is thrown away.
    FILE* sink = std::fopen("/dev/null", "w");
    e.set_output(sink);
    local.add(row.keys);
    while (!local.at_end()) e.pending("> ");
    std::fclose(sink);
    EXPECT_EQ(e.text(), row.text) << row.keys;
    EXPECT_EQ(e.cursor(), row.cursor) << row.keys;
  }
}

TEST_F(CmdlTest, UnknownEscapeIsReportedAndInserted) {
  type("\x1bx");
  EXPECT_EQ(ed.text(), "x");
  // 120 is the code of 'x', which is still inserted after the report.
  EXPECT_NE(output().find("<UNK:120>\n"), std::string::npos);
}

TEST_F(CmdlTest, HistoryRecallWithUpAndDown) {
  EXPECT_EQ(type("one\rtwo\r"), (std::vector<std::string>{"one", "two"}));
  output();
  struct Step {
    std::string key;
    std::string text;
    bool bell;
  };
  // Going up past the oldest line keeps it and rings the bell. Going down past the newest first
  // gives an empty line, and only the next press rings.
  const std::vector<Step> steps = {
      {kUp, "two", false},  {kUp, "one", false}, {kUp, "one", true},
      {kDown, "two", false}, {kDown, "", false}, {kDown, "", true},
  };
  for (const Step& s : steps) {
    type(s.key);
    EXPECT_EQ(ed.text(), s.text);
    EXPECT_EQ(ed.cursor(), static_cast<int>(s.text.size()));
    EXPECT_EQ(output().find(kBell) != std::string::npos, s.bell) << s.text;
  }
  // A recalled line can be edited and entered again.
  EXPECT_EQ(type(kUp + kUp + "!\n"), (std::vector<std::string>{"one!"}));
  EXPECT_EQ(ed.history().back(), "one!");
}

TEST_F(CmdlTest, HistoryKeepsLastHundredAndSkipsEmptyLines) {
  std::string bytes;
  // 101 lines, l0 to l100, are one more than the history holds, so l0 drops out.
  for (int k = 0; k < 101; k++) bytes += "l" + std::to_string(k) + "\r";
  type(bytes);
  ASSERT_EQ(ed.history().size(), 100u);
  EXPECT_EQ(ed.history().front(), "l1");
  EXPECT_EQ(ed.history().back(), "l100");

  keys.add("\r");
  while (!keys.at_end()) {
    // Polls by hand and stops at the finished line, so the test itself takes the empty text.
    if (ed.pending("> ")) break;
  }
  EXPECT_EQ(ed.take_line(), "");
  EXPECT_EQ(ed.history().size(), 100u);
  EXPECT_EQ(ed.history().back(), "l100");
}

TEST_F(CmdlTest, RedrawBackspacesOverThePreviousLine) {
  type("ab");
  output();
  type(kLeft);
  // Back over the old cursor, blank the old text, draw, then back to the cursor.
  EXPECT_EQ(output(), "\b\b  \b\bab\b");
  type("X");
  // The cursor stood at 1, so one step back, two blanks over "ab", two steps back, the new text,
  // and one step back from 3 to 2.
  EXPECT_EQ(output(), "\b  \b\baXb\b");
}

TEST_F(CmdlTest, ShowSpacesDrawsBlanksAndPrompt) {
  // In this mode a space is drawn as an underscore and the prompt "> " appears as "^= ", so its
  // usual form must not occur.
  ed.set_show_spaces(true);
  output();
  type("a b\r", "> ");
  const std::string drawn = output();
  EXPECT_NE(drawn.find("a_b"), std::string::npos);
  EXPECT_NE(drawn.find(".."), std::string::npos);  // old text erased with dots
  EXPECT_NE(drawn.find("^= "), std::string::npos);
  EXPECT_EQ(drawn.find("> "), std::string::npos);
}

TEST_F(CmdlTest, PromptCarriesNestingDepth) {
  // Counts live editors across the process; the fixture's own ed is the one.
  EXPECT_EQ(qarn::cmdl::instance_count(), 1);
  EXPECT_EQ(ed.instance_index(), 0);
  ed.render_prompt("");
  EXPECT_EQ(output(), "<> ");
  {
    // Lives in an inner scope so that its destructor lowers the count again. Its index of 1 shows
    // as one leading plus sign.
    qarn::cmdl nested(&keys);
    nested.set_output(stdout);
    EXPECT_EQ(nested.instance_index(), 1);
    EXPECT_EQ(qarn::cmdl::instance_count(), 2);
    testing::internal::CaptureStdout();
    nested.render_prompt("q> ");
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "+q> ");
  }
  EXPECT_EQ(qarn::cmdl::instance_count(), 1);
}

TEST_F(CmdlTest, KeyEchoAndBadBytes) {
  ed.set_key_echo(true);
  type("\xe0H");
  // The echo prints bytes as signed values: 0xe0 is 224, and 224 - 256 = -32. 'H' is 72.
  EXPECT_EQ(output().substr(0, 10), "<-32>\n<72>");
  ed.set_key_echo(false);
  type("\xff");
  EXPECT_EQ(output(), "<E>");
  EXPECT_EQ(ed.text(), "");
}

TEST_F(CmdlTest, TabReplacesTextThroughCallback) {
  type("ab\t");
  // Without a callback, Tab reports the state and leaves the text alone.
  EXPECT_NE(output().find("<tab>\n=< [2:2]:=[2:2] 'ab' >\n"), std::string::npos);

  ed.set_tab_reports(true);
  ed.set_tab_callback([](const std::string& text) { return text + "cd"; });
  // The callback gets the whole text, not just the part before the cursor, and afterwards the
  // cursor moves from 1 to the end of the new text.
  type(kLeft + "\t");
  EXPECT_EQ(ed.text(), "abcd");
  EXPECT_EQ(ed.cursor(), 4);
  EXPECT_NE(output().find("< edited: 'ab':='abcd' >\n"), std::string::npos);

  ed.set_tab_callback([](const std::string& text) { return text; });
  type("\t");
  EXPECT_NE(output().find("< unchanged >\n"), std::string::npos);
  EXPECT_EQ(ed.text(), "abcd");
}

TEST_F(CmdlTest, StateDumpAfterEachKey) {
  ed.set_state_dump(true);
  type("a");
  // Typing one letter takes the dumped pair from 0:0 to 1:1.
  EXPECT_EQ(output().substr(0, 20), "=< [0:0]:=[1:1] 'a' ");
}

TEST_F(CmdlTest, SetTextReplacesOrAppends) {
  ed.set_text("abc");
  EXPECT_EQ(ed.cursor(), 3);
  ed.set_text("de", true);
  EXPECT_EQ(ed.text(), "abcde");
  EXPECT_EQ(ed.cursor(), 5);
  // The remembered cursor moves along with the current one when text is set from code.
  EXPECT_EQ(ed.previous_cursor(), 5);
  EXPECT_EQ(ed.take_line(), "abcde");
  EXPECT_EQ(ed.text(), "");
  EXPECT_EQ(ed.cursor(), 0);
}

TEST_F(CmdlTest, MiniEditSavesRestoresAndContinues) {
  // Edit, answer restore, edit again, answer continue, enter it, then save with an empty answer.
  keys.add("\x7f\x7f\x7fxyz\rr\r!\rc\r\r\r");
  const std::string result = ed.test_editor("abc");
  EXPECT_EQ(result, "abc!");
  const std::string shown = output();
  EXPECT_NE(shown.find("<< Mini-edit: 'abc':\n"), std::string::npos);
  EXPECT_NE(shown.find(">< 'abc':='xyz' {restore/cont/save}? r|c|[save]: "), std::string::npos);
  EXPECT_NE(shown.find(">< 'abc':='abc!' "), std::string::npos);
  EXPECT_NE(shown.find(">< Mini-exit: 'abc!' >>\n"), std::string::npos);
}

TEST_F(CmdlTest, TestLoopsNestThroughTab) {
  // In "q> ": an arrow, then Tab opens "P> " in a nested editor on the text; erasing it and
  // entering "q" ends the nested loop, whose "q" replaces the outer text, and entering that
  // ends the outer loop.
  keys.add(kUp + "\t\x7f\x7f\x7f\x7fq\r\r");
  EXPECT_EQ(ed.test_keys("x"), "q");
  const std::string shown = output();
  EXPECT_NE(shown.find("x<U>"), std::string::npos);
  EXPECT_NE(shown.find("+P> "), std::string::npos);
  EXPECT_NE(shown.find("<P:exit>\n"), std::string::npos);
  EXPECT_NE(shown.find("<q:exit>\n"), std::string::npos);
  EXPECT_EQ(qarn::cmdl::instance_count(), 1);
}

TEST_F(CmdlTest, TestLoopCommandsToggleFlags) {
  // Four one-letter commands leave the four flags on, and "q" ends the loop.
  keys.add("k\rl\rt\rd\rq\r");
  ed.test_pending("");
  EXPECT_TRUE(ed.key_echo());
  EXPECT_TRUE(ed.state_dump());
  EXPECT_TRUE(ed.tab_reports());
  EXPECT_TRUE(ed.show_spaces());
}

TEST_F(CmdlTest, LoopsEndWhenKeysRunOut) {
  keys.add("abc");
  // With no keys left the loops must return instead of polling forever: this one gives "q", and
  // the editor gives back the text it was handed.
  EXPECT_EQ(ed.test_pending(""), "q");
  EXPECT_EQ(ed.test_editor("given"), "given");
}

}  // namespace
