/*
 * Sends lines through the LOG macros to the process-wide g_logger and checks what reaches the
 * listeners attached to it. A listener is handed to the logger by pointer and called back through
 * OnMessage with the finished line. Most of the tests listen through a Recorder, while the later
 * ones use the library's own file, stdout and debugger listeners. The listener list outlives any
 * single test, so the KcomLog fixture clears it before and after each one.
 */
#include "gm/kcom_log.h"

#include <gtest/gtest.h>
#include <printf.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "gm_test_files.h"
#include "support/scratch_dir.h"

using kcom::Log::g_logger;

namespace {

// Keeps what it hears in its own lines and, when given a shared order vector, adds its name there.
// Several recorders on one vector thus show in which sequence the logger called them.
struct Recorder : kcom::Log::Listener {
  explicit Recorder(std::vector<std::string>* order = nullptr, const char* name = "") : order(order), name(name) {}
  void OnMessage(const std::string& message) override {
    lines.push_back(message);
    if (order) order->push_back(name);
  }
  std::vector<std::string> lines;
  std::vector<std::string>* order;
  std::string name;
};

// Installs another listener the first time it hears a line.
struct Recruiter : kcom::Log::Listener {
  explicit Recruiter(kcom::Log::Listener* recruit) : recruit(recruit) {}
  void OnMessage(const std::string&) override {
    // This changes the listener list from inside OnMessage, while the logger is still handing out
    // the line. Clearing recruit afterwards makes it happen once.
    if (recruit) g_logger.AddListener(recruit);
    recruit = nullptr;
  }
  kcom::Log::Listener* recruit;
};

// A printf conversion %Y that counts how often it is formatted.
int g_formatted = 0;
// Output handler in the form glibc's register_printf_specifier expects; it returns the number of
// characters written.
int print_counted(FILE* stream, const struct printf_info*, const void* const*) {
  g_formatted++;
  return fprintf(stream, "Y");
}
// Tells printf that %Y takes one int argument. The type is stored only if there is room for it,
// since n may be 0.
int counted_arginfo(const struct printf_info*, size_t n, int* argtypes, int*) {
  if (n > 0) argtypes[0] = PA_INT;
  return 1;
}

class KcomLog : public testing::Test {
 protected:
  void SetUp() override { g_logger.RemoveAllListeners(); }
  // Runs after the test body, when listeners local to it are already destroyed, so the pointers
  // may be dropped here but not followed.
  void TearDown() override { g_logger.RemoveAllListeners(); }
};

}  // namespace

TEST_F(KcomLog, NothingIsFormattedWithoutListeners) {
  // The registration is global to the process and is not undone here, so %Y stays defined for
  // later tests.
  ASSERT_EQ(register_printf_specifier('Y', print_counted, counted_arginfo), 0);
  std::string fmt = "%Y";  // not a literal: the compiler does not know this conversion
  g_formatted = 0;
  EXPECT_FALSE(g_logger.IsEnabled());
  LOG(fmt.c_str(), 1);
  EXPECT_EQ(g_formatted, 0);

  Recorder r;
  g_logger.AddListener(&r);
  EXPECT_TRUE(g_logger.IsEnabled());
  LOG(fmt.c_str(), 1);
  // A count of exactly 1 also rules out a first formatting pass that merely measures the length.
  EXPECT_EQ(g_formatted, 1);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"Y\n"}));
}

TEST_F(KcomLog, EachLineGetsExactlyOneNewline) {
  Recorder r;
  g_logger.AddListener(&r);
  LOG("value %d", 5);
  // The newline is added without looking at the text, so a line that brings its own ends with two,
  // and an empty one becomes a bare newline.
  LOG("ends with newline\n");
  LOG("%s", "");
  EXPECT_EQ(r.lines, (std::vector<std::string>{"value 5\n", "ends with newline\n\n", "\n"}));
}

TEST_F(KcomLog, LongLinesArriveWholeUpTo65408Characters) {
  Recorder r;
  g_logger.AddListener(&r);
  struct Row {
    size_t length, delivered;
  };
  // The lengths lie on both sides of 512 and of the 65408 limit. The newline comes on top of the
  // limit: 65409 characters lose one and arrive as 65408 plus the newline.
  for (const Row& row : std::vector<Row>{{511, 511}, {512, 512}, {600, 600}, {65408, 65408}, {65409, 65408},
                                         {70000, 65408}}) {
    r.lines.clear();
    std::string text(row.length, 'q');
    // A different first character shows that a cut takes the end of the text and not its start.
    text[0] = 'a';
    LOG("%s", text.c_str());
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0], text.substr(0, row.delivered) + "\n") << "length " << row.length;
  }
}

TEST_F(KcomLog, ListenersInOrderDuplicatesAndRemoval) {
  std::vector<std::string> order;
  Recorder a(&order, "a"), b(&order, "b"), c(&order, "c");
  g_logger.AddListener(&a);
  g_logger.AddListener(&b);
  // A listener added twice is kept twice and hears each line twice.
  g_logger.AddListener(&a);
  g_logger.AddListener(&c);
  LOG("one");
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "a", "c"}));

  order.clear();
  g_logger.RemoveListener(&a);  // only the first occurrence
  LOG("two");
  EXPECT_EQ(order, (std::vector<std::string>{"b", "a", "c"}));

  order.clear();
  Recorder absent;
  // Removing a listener that was not added leaves the list as it is.
  g_logger.RemoveListener(&absent);
  g_logger.RemoveListener(&b);
  LOG("three");
  EXPECT_EQ(order, (std::vector<std::string>{"a", "c"}));

  g_logger.RemoveAllListeners();
  EXPECT_FALSE(g_logger.IsEnabled());
  order.clear();
  LOG("four");
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(c.lines.size(), 3u);  // removed listeners are not deleted and keep what they got
}

TEST_F(KcomLog, ListenerAddedWhileDistributingGetsTheSameLine) {
  Recorder late;
  Recruiter recruiter(&late);
  g_logger.AddListener(&recruiter);
  // The recruit joins the end of the list during this line and is still reached by it, so it
  // records "first" as well.
  LOG("first");
  LOG("second");
  EXPECT_EQ(late.lines, (std::vector<std::string>{"first\n", "second\n"}));
}

TEST_F(KcomLog, FileListenerEmptiesAppendsAndDropsSilently) {
  const ScratchDir scratch("kcom_log");
  const std::string path = scratch.file("log.txt");
  const char* name = path.c_str();
  std::ofstream(path) << "old\n";

  kcom::Log::FileListener first(name);
  EXPECT_EQ(read_file(name), "");  // construction empties the file
  // Both listeners are built before anything is logged, because construction would wipe earlier
  // lines. Each then appends to the same file, so one LOG leaves two copies.
  kcom::Log::FileListener second(name);
  g_logger.AddListener(&first);
  g_logger.AddListener(&second);
  LOG("hello %s", "file");
  EXPECT_EQ(read_file(name), "hello file\nhello file\n");

  // The directory does not exist, so this listener cannot open its file; its line is lost while
  // the other two still write theirs.
  kcom::Log::FileListener nowhere("/nonexistent-dir/log.txt");
  g_logger.AddListener(&nowhere);
  LOG("still fine");
  EXPECT_EQ(read_file(name), "hello file\nhello file\nstill fine\nstill fine\n");
}

TEST_F(KcomLog, StdoutAndDebuggerListeners) {
  kcom::Log::StdoutListener out;
  kcom::Log::DebuggerListener debugger;
  g_logger.AddListener(&out);
  testing::internal::CaptureStdout();
  LOG("to %s", "stdout");
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "to stdout\n");

  g_logger.RemoveListener(&out);
  g_logger.AddListener(&debugger);
  testing::internal::CaptureStderr();
  LOG("to %s", "debugger");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "to debugger\n");
}

TEST_F(KcomLog, TraceLinesAreOffUntilAskedFor) {
  Recorder recorder;
  g_logger.AddListener(&recorder);
  // The switch is static and shared by the whole process, so its earlier state is put back at the
  // end.
  const bool before = kcom::Log::DebugLinesOn();
  kcom::Log::SetDebugLines(false);
  LOG_TRACE("delete scheduler %s", "hidden");
  kcom::Log::SetDebugLines(true);
  LOG_TRACE("delete scheduler %s", "shown");
  kcom::Log::SetDebugLines(before);
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"delete scheduler shown\n"}));
}

TEST_F(KcomLog, LevelsAreReadOffTheLine) {
  // The rows fix the precedence and the word rule: WARNING wins over ERROR, ERR counts as a whole
  // word but not inside ERRand or TERRAIN, and Problem counts at the start of the line.
  const struct {
    const char* line;
    int level;
  } cases[] = {
      {"WARNING: ERROR: both", kcom::Log::kWarningLine},
      {"ERROR: an error", kcom::Log::kErrorLine},
      {"MeCtSaccade::initBufferIndex ERR: channel id not correct!", kcom::Log::kErrorLine},
      {"ERR", kcom::Log::kErrorLine},
      {"Problem loading motion 'x' from memory.", kcom::Log::kErrorLine},
      {"an ERRand in the TERRAIN", kcom::Log::kInfoLine},
      {"No Problem at all", kcom::Log::kInfoLine},
      {"", kcom::Log::kInfoLine},
  };
  for (const auto& c : cases) EXPECT_EQ(kcom::Log::LevelOf(c.line), c.level) << c.line;
}
