// The embedded interpreter: start-up, its output in the log, the host's Python calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "python_test_support.h"
#include "scene/av_simulation_manager.h"

namespace {

using PythonStartUpTest = PythonTest;

TEST_F(PythonStartUpTest, StartUpScriptBindsTheGlobals) {
  // The globals of the start-up itself, made before this test's scene.
  EXPECT_EQ(integer("int(isinstance(logwriter, WritableObject))"), 1);
  EXPECT_EQ(integer("int(scene is getScene())"), 1);
  EXPECT_EQ(integer("int(bml is scene.getBmlProcessor() and isinstance(bml, BmlProcessor))"), 1);
  EXPECT_EQ(integer("int(sim is scene.getSimulationManager())"), 1);
  EXPECT_EQ(integer("int(isinstance(getScene().getAssetManager(), AvAssetManager))"), 1);
  EXPECT_EQ(integer("int(callable(getcwd) and callable(help) and callable(printlog))"), 1);
}

// A reset, or a host's new instance, makes a new scene: the start-up names follow it, so that
// scripts (a saved scene above all) keep working, and what a script kept of the old one is stale.
TEST_F(PythonStartUpTest, TheStartUpGlobalsFollowANewScene) {
  ASSERT_TRUE(run("kept = scene\nscene = sim = assets = None"));
  AvScene::destroyScene();
  AvScene::getScene();
  EXPECT_EQ(integer("int(scene is getScene() and sim is scene.getSimulationManager() and "
                    "assets is scene.getAssetManager() and bml is scene.getBmlProcessor())"),
            1);
  EXPECT_TRUE(raises("kept.getNumPawns()", "RuntimeError"));
  // Once bound, a script's own use of the names is left alone.
  ASSERT_TRUE(run("scene = 'mine'"));
  EXPECT_EQ(text("scene"), "mine");
}

TEST_F(PythonStartUpTest, PrintedTextReachesTheLogAsWholeLines) {
  struct Row {
    const char* code;
    std::vector<std::string> lines;
  };
  const std::vector<Row> rows = {
      {"print('abc')", {"abc\n"}},
      {"printlog('100%')", {"100%\n"}},
      {"printlog('%s %d')", {"%s %d\n"}},
      {"printlog('\\n')", {}},
      {"printlog('\\n\\n')", {"\n\n\n"}},
      {"print('a', 'b', sep='\\n')", {"a\n", "b\n"}},
      // Held back until its line end, or until the code that printed it is over.
      {"print('no line end', end='')", {"no line end\n"}},
  };
  for (const Row& row : rows) {
    log->lines.clear();
    ASSERT_TRUE(run(row.code)) << row.code;
    EXPECT_EQ(log->lines, row.lines) << row.code;
  }
}

TEST_F(PythonStartUpTest, ErrorReportsReachTheLogAsWholeLines) {
  EXPECT_FALSE(run("1/0"));
  EXPECT_TRUE(std::find(log->lines.begin(), log->lines.end(),
                        "ZeroDivisionError: division by zero\n") != log->lines.end());
  EXPECT_TRUE(logged("Traceback (most recent call last):"));
}

TEST_F(PythonStartUpTest, HostCommandsReadRet) {
  struct Row {
    const char* code;
    int asInt;
    float asFloat;
    const char* asString;
  };
  const std::vector<Row> rows = {
      {"ret = 2 + 3", 5, 5.0f, ""},
      {"ret = 2.5", 0, 2.5f, ""},
      {"ret = 'text'", 0, 0.0f, "text"},
      {"ret = True", 1, 1.0f, ""},
      {"ret = 2 ** 40", 0, 1099511627776.0f, ""},
      {"ret = None", 0, 0.0f, ""},
      {"x = 1", 0, 0.0f, ""},
      {"ret = 1/0", 0, 0.0f, ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(avPythonCommandInt(row.code), row.asInt) << row.code;
    EXPECT_FLOAT_EQ(avPythonCommandFloat(row.code), row.asFloat) << row.code;
    EXPECT_EQ(avPythonCommandString(row.code), row.asString) << row.code;
  }
  // A huge float is infinity for a float result, not an undefined conversion.
  EXPECT_EQ(avPythonCommandFloat("ret = 1e300"), std::numeric_limits<float>::infinity());
}

TEST_F(PythonStartUpTest, AMissingRetIsReportedAndAnEarlierOneIsNotReused) {
  EXPECT_EQ(avPythonCommandInt("ret = 7"), 7);
  log->lines.clear();
  EXPECT_EQ(avPythonCommandInt("x = 1"), 0);
  EXPECT_TRUE(logged("KeyError: 'ret'"));
}

TEST_F(PythonStartUpTest, ScriptsCannotEndTheProcessOrSmuggleCode) {
  EXPECT_FALSE(run("import sys\nsys.exit(3)"));
  EXPECT_TRUE(logged("SystemExit"));
  EXPECT_FALSE(run("raise SystemExit"));
  // Text after a NUL would be dropped silently by the interpreter's C API.
  EXPECT_FALSE(run(std::string("x = 1\0y = 2", 11)));
  EXPECT_TRUE(logged("NUL"));
  EXPECT_EQ(integer("1"), 1);
}

TEST_F(PythonStartUpTest, AStartedInterpreterIsNotStartedAgain) {
  initPython(AVATERA_TEST_PYTHON_LIB);
  EXPECT_TRUE(logged("already running"));
  EXPECT_EQ(integer("int(isinstance(logwriter, WritableObject))"), 1);
}

// In a process of its own: the interpreter starts with a folder whose parent is no Python home.
TEST(PythonHomeTest, AFolderWithoutTheStandardLibraryIsRefusedAsHomeAndPythonStillStarts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        AvTestLogCapture capture;
        initPython("/nonexistent/avatera/lib");
        bool warned = false;
        for (const std::string& line : capture.lines)
          warned = warned || line.find("holds no Python") != std::string::npos;
        const int answer = avPythonCommandInt("import os\nret = 6 * 7 if os.sep else 0");
        std::cerr << (warned ? "warned" : "silent") << " " << answer << std::endl;
        std::exit(warned && answer == 42 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "warned 42");
}

}  // namespace
