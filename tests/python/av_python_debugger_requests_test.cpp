// A remote viewer's Python requests, run by the "avmdebugger" command in the embedded
// interpreter and answered over the in-process broker (on a loopback address).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands/av_command_manager.h"
#include "net/av_debugger_server.h"
#include "net/av_parlo_manager.h"
#include "net/parlo_escape.h"
#include "net/parlo_fake_transport.h"
#include "net/parlo_qxu.h"
#include "python_test_support.h"
#include "support/scratch_dir.h"

namespace {

// Runs viewer requests through the real command manager while a fake broker stands in for the
// network, so replies can be read back from memory. The broker's factory is installed before
// messaging is enabled, so that the connection opened then belongs to the fake. Python requests
// are switched on here, and the server's own id is kept because a request line must carry it to be
// answered.
class DebuggerRequestsTest : public PythonTest {
 protected:
  void SetUp() override {
    PythonTest::SetUp();
    broker = std::make_unique<parlo::FakeBroker>("127.0.0.1", "7020");
    _previous = parlo::setTransportFactory(broker->factory());
    AvScene* scene = AvScene::getScene();
    AvParloManager* parlo = scene->getParloManager();
    parlo->setServer("127.0.0.1");
    parlo->setPort("7020");
    parlo->setEnable(true);
    // A fatal failure in SetUp makes gtest skip the test body, so no request is tried without a
    // connection; TearDown still runs.
    ASSERT_TRUE(parlo->isEnable());
    scene->setBoolAttribute("debuggerPythonRequests", true);
    id = scene->getDebuggerServer()->GetID();
  }
  void TearDown() override {
    // Order matters here: messaging is shut down while the broker still exists, its factory is
    // replaced by the previous one, and then the broker goes. The base class comes last, since the
    // first step still needs the scene.
    AvScene::getScene()->getParloManager()->setEnable(false);
    qxu_close();
    parlo::setTransportFactory(_previous);
    broker.reset();
    PythonTest::TearDown();
  }
  // The replies sent for one request line.
  std::vector<std::string> ask(const std::string& line, int* result = nullptr) {
    // The broker keeps every message of the test, so the count taken before the command marks
    // where this line's replies begin. With 2 messages before and 3 after, just the one at index 2
    // is returned.
    const size_t before = broker->published().size();
    const int r = AvScene::getScene()->getCommandManager()->execute(line.c_str());
    if (result) *result = r;
    broker->drain();
    std::vector<std::string> replies;
    const auto published = broker->published();
    for (size_t i = before; i < published.size(); i++) {
      replies.push_back(parloUnescapeNarrow(published[i].body));
    }
    return replies;
  }

  std::unique_ptr<parlo::FakeBroker> broker;
  std::string id;

 private:
  parlo::TransportFactory _previous;
};

TEST_F(DebuggerRequestsTest, TypedAnswersAndFailures) {
  struct Row {
    std::string type, code;
    std::string reply;  // empty: none
    int result;
  };
  // Each array element is written with a space before it, so ['a', 'b'] gives two spaces after
  // "response" and an empty list leaves one trailing space. One element of the wrong type fails
  // the whole array, with no partial answer. Floats carry six significant digits, so 1234567.0
  // comes back as 1.23457e+06. A void request sends no reply and returns 0 even when its code
  // raises.
  const std::vector<Row> rows = {
      {"float", "ret = 0.5", " response 0.5", 0},
      {"float", "ret = 1234567.0", " response 1.23457e+06", 0},
      {"bool", "ret = True", " response 1", 0},
      {"int", "ret = -42", " response -42", 0},
      {"string", "ret = 'two words'", " response two words", 0},
      {"string-array", "ret = []", " response ", 0},
      {"string-array", "ret = ['a', 'b']", " response  a b", 0},
      {"float-array", "ret = (0.25, 3)", " response  0.25 3", 0},
      {"int-array", "ret = [1, 'x']", " response-fail Problem executing code.int-array", -1},
      {"int", "raise ValueError('no')", " response-fail Problem executing code.int", -1},
      {"string", "ret = 5", " response-fail Problem executing code.string", -1},
      {"double", "ret = 1; notRun = 1", " response-fail Unknown return type: double", -1},
      {"int", "", " response-fail No Python code sent.", -1},
      {"void", "raise ValueError('quiet')", "", 0},
      {"void", "voidRan = 1", "", 0},
  };
  for (const Row& row : rows) {
    // No row expects 99, so a result that was never written fails the comparison.
    int result = 99;
    const std::vector<std::string> replies =
        ask("avmdebugger " + id + " 7 request " + row.type + " \"" + row.code + "\"", &result);
    SCOPED_TRACE(row.type + " " + row.code);
    EXPECT_EQ(result, row.result);
    if (row.reply.empty()) {
      EXPECT_TRUE(replies.empty());
    } else {
      // The reply repeats the engine id and the request number, here 7, ahead of the answer, which
      // lets a viewer match it to its question.
      EXPECT_EQ(replies, std::vector<std::string>{"avmdebugger " + id + " 7" + row.reply});
    }
  }
  // The void code did run although it sent nothing back; its variable is visible here because
  // requests share the interpreter's globals with the test.
  EXPECT_EQ(integer("voidRan"), 1);
  // The unknown type "double" is rejected before the code runs, so even its second statement left
  // no trace.
  EXPECT_EQ(integer("int('notRun' in globals())"), 0);
  // Other engines' requests, and answers travelling the other way, are not served here.
  EXPECT_TRUE(ask("avmdebugger otherhost:15104:avm 7 request int \"ret = 1\"").empty());
  EXPECT_TRUE(ask("avmdebugger " + id + " 7 response 1").empty());
}

// With the setting on, a void request is silent and returns 0; with it off, the same kind of
// request is answered with a failure and returns -1, so the viewer learns why nothing happened.
TEST_F(DebuggerRequestsTest, NothingRunsWhileTheSettingIsOff) {
  ScratchDir folder("debugger_requests");
  const std::string file = folder.file("written.txt");
  AvScene::getScene()->setBoolAttribute("debuggerPythonRequests", false);
  int result = 0;
  const std::vector<std::string> replies =
      ask("avmdebugger " + id + " 3 request void \"ret = open('" + file + "', 'w').write('x')\"",
          &result);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(replies, std::vector<std::string>{"avmdebugger " + id +
                                              " 3 response-fail Python requests are disabled."});
  // Opening the file for writing would have created it, so its absence shows that the code was not
  // run at all, rather than run and then reported as refused.
  EXPECT_FALSE(std::filesystem::exists(file));
  // Refused once in the log, whatever the number of requests.
  ask("avmdebugger " + id + " 4 request int \"ret = 1\"");
  EXPECT_TRUE(logged("a Python request was refused"));
}

}  // namespace
