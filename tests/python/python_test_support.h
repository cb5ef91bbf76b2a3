#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gm/av_test_log_capture.h"
#include "python/av_python.h"
#include "scene/av_scene.h"

// The embedded interpreter, started once per test program with the build's Python library
// folder; every test begins with a scene of its own and the log lines it writes.
class PythonTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!isPythonRunning()) initPython(AVATERA_TEST_PYTHON_LIB);
  }

  void SetUp() override {
    ASSERT_TRUE(isPythonRunning());
    AvScene::destroyScene();
    // The start-up globals name the scene made when the interpreter started: bind them anew.
    ASSERT_TRUE(run("scene = getScene()\nsim = scene.getSimulationManager()\n"
                    "assets = scene.getAssetManager()"));
    log = std::make_unique<AvTestLogCapture>();
  }

  void TearDown() override {
    log.reset();
    run("scene = sim = assets = None");
    AvScene::destroyScene();
  }

  static bool run(const std::string& code) { return avPythonCommandVoid(code); }
  static int integer(const std::string& expression) {
    return avPythonCommandInt("ret = " + expression);
  }
  static std::string text(const std::string& expression) {
    return avPythonCommandString("ret = " + expression);
  }
  // Whether the statements raise the exception named (and nothing else).
  static bool raises(const std::string& statements, const std::string& exception) {
    std::string indented;
    for (size_t start = 0; start < statements.size();) {
      const size_t end = std::min(statements.find('\n', start), statements.size());
      indented += "    " + statements.substr(start, end - start) + "\n";
      start = end + 1;
    }
    return integer("0\ntry:\n" + indented + "except " + exception +
                   ":\n    ret = 1\nexcept BaseException:\n    ret = 2") == 1;
  }

  bool logged(const std::string& text) const {
    return std::any_of(log->lines.begin(), log->lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }

  std::unique_ptr<AvTestLogCapture> log;
};
