/*
 * The tests cover the commands that hand text on: to a script runner, to another command, to the
 * log or to a message bus. Two fakes stand in for the runner and the bus and record what they
 * receive, so a test compares the exact text after the command has cut off its own words. The
 * runner is attached for each test in SetUp, while the one test that needs a bus attaches it
 * itself. Commands sent without a bus wait for a frame, so those tests must run one before looking
 * at the records.
 */
#include "commands/av_scripting_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "av_command_test_fixture.h"
#include "scene/av_message_sender.h"
#include "scene/av_script_runner.h"

namespace {

class FakeScriptRunner : public AvScriptRunner {
 public:
  bool runStatement(const std::string& statement) override {
    statements.push_back(statement);
    return succeed;
  }
  bool runFile(const std::string& path) override {
    files.push_back(path);
    return succeed;
  }
  std::vector<std::string> statements;
  std::vector<std::string> files;
  // One flag sets the result of both statements and files, letting a test tell a failing script
  // from one that never ran.
  bool succeed = true;
};

class FakeMessageSender : public AvMessageSender {
 public:
  // A message sent as one text is stored with an empty kind, which keeps it apart from the
  // two-part form.
  void send(const std::string& text) override { sent.emplace_back("", text); }
  void send(const std::string& kind, const std::string& arguments) override {
    sent.emplace_back(kind, arguments);
  }
  std::vector<std::pair<std::string, std::string>> sent;
};

class ScriptingCommandsTest : public AvCommandTest {
 protected:
  void SetUp() override {
    AvCommandTest::SetUp();
    scene->setScriptRunner(&runner);
  }
  void TearDown() override {
    // The runner is a member of the fixture, so the scene must let go of it before the fixture
    // dies. peekScene is checked for null in case there is no scene left.
    if (AvScene* s = AvScene::peekScene()) s->setScriptRunner(nullptr);
    AvCommandTest::TearDown();
  }
  FakeScriptRunner runner;
};

TEST_F(ScriptingCommandsTest, AvRunsTheStatementAddressedToThisProcess) {
  struct Case {
    const char* processId;
    const char* line;
    const char* statement;  // null: nothing runs
  };
  // The statement is the first word, a space and then the rest, which is why a lone x arrives as
  // "x " with a trailing space. After id, the statement runs only if the number equals the process
  // id. A line for another process is still a success.
  const Case cases[] = {
      {"", "av print 1", "print 1"},
      {"", "av x", "x "},
      {"", "av id 7 x = 1", nullptr},
      {"7", "av id 7 x = 1", "x = 1"},
      {"7", "av id 8 x = 1", nullptr},
      {"7", "av  y", "y "},
  };
  for (const Case& c : cases) {
    runner.statements.clear();
    scene->setProcessId(c.processId);
    EXPECT_EQ(manager->execute(c.line), 0) << c.line;
    if (c.statement) {
      EXPECT_EQ(runner.statements, std::vector<std::string>{c.statement}) << c.line;
    } else {
      EXPECT_TRUE(runner.statements.empty()) << c.line;
    }
  }
  // A failed statement makes av return -1 as well as log.
  runner.succeed = false;
  EXPECT_EQ(manager->execute("av bad code"), -1);
  EXPECT_TRUE(logged("Python error: command FAILED: 'bad code'> "));
}

TEST_F(ScriptingCommandsTest, AvmRunsAClassicCommandAndReportsItsFailure) {
  EXPECT_EQ(manager->execute("avm rec a  b"), 0);
  EXPECT_EQ(recordedTexts(), (std::vector<std::string>{"a  b"}));
  // Unlike av, avm returns 0 for a command that is unknown or fails, and the log alone tells.
  EXPECT_EQ(manager->execute("avm nosuch q"), 0);
  EXPECT_TRUE(logged("AVM ERR: command NOT FOUND: 'nosuch q'> "));
  EXPECT_EQ(manager->execute("avm tip x"), 0);
  EXPECT_TRUE(logged("AVM ERR: command FAILED: 'tip x'> "));
  scene->setProcessId("p1");
  // The record list still holds "a  b" from the start of the test, so "mine" must be the one
  // addition.
  EXPECT_EQ(manager->execute("avm id p2 rec other"), 0);
  EXPECT_EQ(manager->execute("avm id p1 rec mine"), 0);
  EXPECT_EQ(recordedTexts(), (std::vector<std::string>{"a  b", "mine"}));
}

// Each "avm" runs the rest of the line as a command of its own, reading it in place; nesting
// is bounded so that a long line of them can neither fill the memory nor the stack.
TEST_F(ScriptingCommandsTest, NestedAvmLinesAreBounded) {
  // Fifty levels are within the limit, and the spaces and quotes of the innermost command must
  // come through unchanged.
  std::string shallow;
  for (int i = 0; i < 50; i++) shallow += "avm ";
  EXPECT_EQ(manager->execute((shallow + "rec  deep \"q t\"").c_str()), 0);
  EXPECT_EQ(recordedTexts(), (std::vector<std::string>{" deep \"q t\""}));

  std::string deep;
  // 64000 levels go far past the limit of 100. The innermost rec must not run, so the count stays
  // at the one record from the shallow line, yet the outermost avm still returns 0.
  for (int i = 0; i < 64000; i++) deep += "avm ";
  EXPECT_EQ(manager->execute((deep + "rec x").c_str()), 0);
  EXPECT_EQ(recordedTexts().size(), 1u);
  EXPECT_TRUE(logged("commands nested deeper than 100 levels; 'avm' is not run."));
  EXPECT_TRUE(logged("AVM ERR: command FAILED: 'avm avm avm "));
}

TEST_F(ScriptingCommandsTest, PythonCommands) {
  // One separating space is taken off and the second stays part of the statement, as leading
  // spaces matter in Python.
  EXPECT_EQ(manager->execute("python  x = 1"), 0);
  EXPECT_EQ(manager->execute("p y"), 0);
  EXPECT_EQ(runner.statements, (std::vector<std::string>{" x = 1", "y"}));
  EXPECT_EQ(manager->execute("pythonscript hello"), 0);
  ASSERT_EQ(runner.files.size(), 1u);
  // The bare name is resolved to a full path ending in .py before the runner sees it.
  EXPECT_EQ(runner.files[0], std::string(AVATERA_TEST_DATA_DIR) + "/commands/hello.py");
  // The runner would still succeed here, so the -1 comes from the failed search for the file.
  EXPECT_EQ(manager->execute("pythonscript no_such_script"), -1);
  runner.succeed = false;
  EXPECT_EQ(manager->execute("python raise"), -1);

  // With no runner attached, both commands fail, even for a script that exists.
  scene->setScriptRunner(nullptr);
  EXPECT_EQ(manager->execute("python x"), -1);
  EXPECT_EQ(manager->execute("pythonscript hello"), -1);
}

TEST_F(ScriptingCommandsTest, EchoReplacesTheTime) {
  scene->getSimulationManager()->setTime(2.5);
  struct Case {
    const char* line;
    const char* logged;
  };
  // The replacement works on text, not on words: "$times$time" becomes "2.5s2.5". A space and a
  // line end are added to the output, even when nothing was given.
  const Case cases[] = {
      {"echo t=$time and $time", "t=2.5 and 2.5 \n"},
      {"echo", " \n"},
      {"echo   spaced  out", "  spaced  out \n"},
      {"echo $times$time", "2.5s2.5 \n"},
  };
  for (const Case& c : cases) {
    log->lines.clear();
    EXPECT_EQ(manager->execute(c.line), 0);
    ASSERT_EQ(log->lines.size(), 1u) << c.line;
    EXPECT_EQ(log->lines[0], c.logged);
  }
  // A time without a short decimal form is printed with six significant digits.
  scene->getSimulationManager()->setTime(1.0 / 3.0);
  log->lines.clear();
  manager->execute("echo $time");
  EXPECT_EQ(log->lines.at(0), "0.333333 \n");
}

TEST_F(ScriptingCommandsTest, Help) {
  EXPECT_EQ(manager->execute("help 2"), 0);
  EXPECT_EQ(log->lines, std::vector<std::string>{"API help...\n"});
  log->lines.clear();
  EXPECT_EQ(manager->execute("help 1"), 0);
  EXPECT_EQ(log->lines, std::vector<std::string>{"Full help...\n"});
  // No topic and an unknown topic both give the same nine-line general text.
  for (const char* line : {"help", "help 7"}) {
    log->lines.clear();
    EXPECT_EQ(manager->execute(line), 0);
    ASSERT_EQ(log->lines.size(), 9u) << line;
    EXPECT_EQ(log->lines.front(), "HELP: <avm-command>\n");
    EXPECT_EQ(log->lines[4], "  \\\t\tdeprecated\n");
    EXPECT_EQ(log->lines.back(), "  avm [id <pid>] <avm-command>\n");
  }
  log->lines.clear();
  // Called with no command manager, help still returns 0 but prints nothing, not even for a known
  // topic.
  gmArgBuffer args("2");
  EXPECT_EQ(helpCommand(args, nullptr), 0);
  EXPECT_TRUE(log->lines.empty());
}

TEST_F(ScriptingCommandsTest, SendWithoutAMessageBusRunsLocalKindsLater) {
  EXPECT_EQ(manager->execute("send rec hello world"), 0);
  // The command is queued and not run inside send, so nothing is recorded until the next frame.
  EXPECT_TRUE(records().empty());
  frame(0.0);
  EXPECT_EQ(recordedTexts(), (std::vector<std::string>{"hello world"}));
  // This kind is not a local command, so without a bus there is nowhere for it to go.
  EXPECT_EQ(manager->execute("send nosuchkind text"), -1);
  EXPECT_TRUE(logged("no message bus; message 'nosuchkind' dropped"));
  EXPECT_EQ(manager->execute("send"), -1);
}

TEST_F(ScriptingCommandsTest, SendThroughTheMessageBus) {
  FakeMessageSender sender;
  scene->setParloManager(nullptr, nullptr, &sender);
  EXPECT_EQ(manager->execute("send vrSpeak brad all <speech/>"), 0);
  EXPECT_EQ(manager->execute("send rec local"), 0);
  frame(0.0);
  // With a bus attached, even a kind that exists locally goes out through it and is not run here
  // as well.
  EXPECT_TRUE(records().empty());
  ASSERT_EQ(sender.sent.size(), 2u);
  EXPECT_EQ(sender.sent[0], (std::pair<std::string, std::string>{"vrSpeak", "brad all <speech/>"}));
  EXPECT_EQ(sender.sent[1], (std::pair<std::string, std::string>{"rec", "local"}));
  // The sender is local to this test and is gone before TearDown runs, so it has to be detached
  // here.
  scene->setParloManager(nullptr, nullptr, nullptr);
}

TEST_F(ScriptingCommandsTest, RelayAndRetiredCommands) {
  struct Case {
    const char* line;
    int result;
  };
  // These lines do nothing visible but keep fixed results, and none of them may log. The silent -1
  // of tip is what avm turns into a failure message in the earlier test.
  const Case cases[] = {
      {"vrExpress brad user 1", 0},
      {"vrExpress nobody user 1 <xml/>", 0},
      {"dvx anything at all", 0},
      {"RemoteSpeechCmd speak brad 1 voice", 0},
      {"tip", -1},
      {"xmlcache on", -1},
      {"xmlcachedir /tmp", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(manager->execute(c.line), c.result) << c.line;
  EXPECT_TRUE(log->lines.empty());
}

}  // namespace
