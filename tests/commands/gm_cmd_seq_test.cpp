/*
 * Checks gmCmdSeq, a list of commands ordered by time, by filling it through inserts or .seq text
 * and then walking it from the start. eventsOf turns a sequence into time and command pairs, so a
 * whole list compares in one step. The tests cover the order of equal times, merging file events
 * into a list that already has some, begin/end blocks, line ends, long input and failures.
 * Captured log lines show which message a bad input gives.
 */
#include "commands/gm_cmd_seq.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../gm/av_test_log_capture.h"

namespace {

using Events = std::vector<std::pair<float, std::string>>;

// Resets the cursor first, so the list is complete wherever the cursor stood, and leaves it at the
// end. The events stay in the sequence.
Events eventsOf(gmCmdSeq& seq) {
  Events events;
  seq.reset();
  while (const gmCmdSeq::event_t* e = seq.next()) events.emplace_back(e->time, e->cmd);
  return events;
}

// Reads .seq text through a real FILE stream.
int readText(gmCmdSeq& seq, const std::string& text) {
  FILE* fp = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), fp);
  // After the write the position is at the end of the file, and C requires a reposition between
  // writing and reading the same stream.
  std::rewind(fp);
  const int result = seq.read_file(fp);
  std::fclose(fp);
  return result;
}

// A match anywhere inside a line is enough, so callers give only the telling part of a message.
bool logged(const AvTestLogCapture& log, const std::string& text) {
  for (const std::string& line : log.lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(GmCmdSeqTest, EqualTimesKeepInsertionOrder) {
  gmCmdSeq seq;
  EXPECT_EQ(seq.insert(1.0f, "first at one"), 0);
  EXPECT_EQ(seq.insert(1.0f, "second at one"), 0);
  EXPECT_EQ(seq.insert(0.5f, "half"), 0);
  EXPECT_EQ(seq.get_count(), 3);
  EXPECT_EQ(eventsOf(seq), (Events{{0.5f, "half"}, {1.0f, "first at one"}, {1.0f, "second at one"}}));
  EXPECT_FLOAT_EQ(seq.last_time(), 1.0f);

  // pop removes the earliest event and hands it to the caller, who has to release it with
  // free_event.
  gmCmdSeq::event_t* e = seq.pop();
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->cmd, "half");
  gmCmdSeq::free_event(e);
  EXPECT_EQ(seq.get_count(), 2);
  EXPECT_EQ(seq.insert_event(nullptr), -1);
  EXPECT_EQ(seq.insert(2.0f, nullptr), -1);
}

// Events read from a file land where inserting them one by one would put them: after every
// listed event of their time or earlier, equal times in file order, whatever order the file has.
TEST(GmCmdSeqTest, ReadEventsMergeLikeSingleInserts) {
  // A fixed seed, so that each run tests the same times.
  std::mt19937 rng(4);
  std::string text;
  gmCmdSeq expected;
  expected.insert(1.0f, "listed at one");
  expected.insert(3.0f, "listed at three");
  for (int i = 0; i < 300; i++) {
    // Only eight times are possible, 0 to 3.5 in steps of 0.5, so 300 events are bound to share
    // many of them. Halves also survive the trip through to_string without rounding.
    const float time = float(rng() % 8) * 0.5f;
    const std::string command = "c" + std::to_string(i);
    text += std::to_string(time) + " " + command + "\n";
    expected.insert(time, command.c_str());
  }
  gmCmdSeq seq;
  seq.insert(1.0f, "listed at one");
  seq.insert(3.0f, "listed at three");
  ASSERT_EQ(readText(seq, text), 0);
  EXPECT_EQ(eventsOf(seq), eventsOf(expected));
  // The 300 events from the file and the two inserted before it was read.
  EXPECT_EQ(seq.get_count(), 302);
  EXPECT_FLOAT_EQ(seq.last_time(), 3.5f);
  // The tail stays right as events go and come.
  while (seq.get_count() > 1) gmCmdSeq::free_event(seq.pop());
  // Taking the last event must also clear the remembered tail: last_time is 0 again, and the
  // inserts below must not be placed by an event already freed.
  gmCmdSeq::free_event(seq.pop());
  EXPECT_EQ(seq.last_time(), 0.0f);
  seq.insert(2.0f, "b");
  seq.insert(1.0f, "a");
  seq.insert(2.0f, "c");
  EXPECT_EQ(eventsOf(seq), (Events{{1.0f, "a"}, {2.0f, "b"}, {2.0f, "c"}}));
}

TEST(GmCmdSeqTest, PrintWritesTimeAndCommand) {
  gmCmdSeq seq;
  seq.insert(0.25f, "echo a");
  // print writes the time the event was inserted with, 0.25, not one shifted by this offset.
  seq.offset(10.0f);
  FILE* fp = std::tmpfile();
  seq.print(fp);
  std::rewind(fp);
  char text[64] = {};
  const size_t n = std::fread(text, 1, sizeof(text) - 1, fp);
  std::fclose(fp);
  EXPECT_EQ(std::string(text, n), "0.250000  echo a\n");
}

// The events field is what the list holds after the read, also when the read fails.
struct FileCase {
  const char* name;
  std::string text;
  int result;
  Events events;
  const char* message;  // a log line that must appear, or null
};

TEST(GmCmdSeqTest, ReadFile) {
  const std::string longCommand = "echo " + std::string(20000, 'x');
  // Each line inside a block is added behind a line break, so a bare "begin" gives a command that
  // starts with one, while "begin echo" gives one that starts with "echo". Comment lines in a
  // block are dropped, as are words after "end". A time without a command and an empty block are
  // logged and skipped, and the read still returns 0. An unclosed block returns -1, but events
  // read before it stay.
  const std::vector<FileCase> cases = {
      {"comments and timed lines",
       "# a comment\n\n  # indented comment\n0.5 echo one two\n\t0 echo zero  \n",
       0, {{0.0f, "echo zero  "}, {0.5f, "echo one two"}}, nullptr},
      {"time without command", "# c\n\n1\n2 echo ok\n", 0, {{2.0f, "echo ok"}}, "line # 2"},
      {"block keeps its line breaks",
       "1 begin\n  char a\n  # skipped\n  char b\nend trailing words\n3 echo after\n", 0,
       {{1.0f, "\n  char a\n  char b"}, {3.0f, "echo after"}}, nullptr},
      {"block text after begin", "2 begin echo\n  more\nend\n", 0, {{2.0f, "echo\n  more"}}, nullptr},
      {"empty block", "1 begin\nend\n2 echo x\n", 0, {{2.0f, "echo x"}}, "line # 2"},
      {"unclosed block", "1 echo kept\n2 begin\n  echo lost\n", -1, {{1.0f, "echo kept"}},
       "UNMATCHED begin/end"},
      {"windows line ends", "1 echo a\r\n2 begin\r\n  echo b\r\nend\r\n", 0,
       {{1.0f, "echo a"}, {2.0f, "\n  echo b"}}, nullptr},
      {"last line without line feed", "1 echo a\n2 echo b", 0, {{1.0f, "echo a"}, {2.0f, "echo b"}},
       nullptr},
      {"line longer than any fixed buffer", "1 " + longCommand + "\n", 0, {{1.0f, longCommand}},
       nullptr},
  };
  for (const FileCase& c : cases) {
    AvTestLogCapture log;
    gmCmdSeq seq;
    EXPECT_EQ(readText(seq, c.text), c.result) << c.name;
    EXPECT_EQ(eventsOf(seq), c.events) << c.name;
    if (c.message) {
      EXPECT_TRUE(logged(log, c.message)) << c.name;
    }
  }
}

// The 3000 lines join into one command of more than 150,000 characters, which must arrive without
// a cut.
TEST(GmCmdSeqTest, LongBlockIsReadWhole) {
  std::string text = "0 begin\n";
  std::string expected;
  for (int i = 0; i < 3000; i++) {
    const std::string line = "echo line " + std::to_string(i) + " " + std::string(40, 'y');
    // The leading blank belongs to the command, so the expected text has it too, after the line
    // break.
    text += " " + line + "\n";
    expected += "\n " + line;
  }
  text += "end\n";
  gmCmdSeq seq;
  ASSERT_EQ(readText(seq, text), 0);
  ASSERT_EQ(seq.get_count(), 1);
  EXPECT_EQ(std::string(seq.first()->cmd), expected);
}

TEST(GmCmdSeqTest, NullFileFails) {
  AvTestLogCapture log;
  gmCmdSeq seq;
  EXPECT_EQ(seq.read_file(nullptr), -1);
  EXPECT_TRUE(logged(log, "gmCmdSeq::read_file ERR: NULL fp"));
}

}  // namespace
