#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../gm/av_test_log_capture.h"
#include "commands/av_command_manager.h"
#include "commands/gm_arg_buffer.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"

// A fresh process scene per test, its command manager with a "rec" command that records its
// argument text with the scene time, the test data's .seq files on the script paths, and the
// log lines written meanwhile.
class AvCommandTest : public ::testing::Test {
 protected:
  struct Record {
    double time;
    std::string text;
    bool operator==(const Record& other) const { return time == other.time && text == other.text; }
  };

  static std::vector<Record>& records() {
    static std::vector<Record> list;
    return list;
  }

  static int recordCommand(gmArgBuffer& args, AvCommandManager* manager) {
    records().push_back({manager ? manager->sceneTime() : -1.0, args.read_remainder_raw()});
    return 0;
  }

  void SetUp() override {
    AvScene::destroyScene();
    records().clear();
    scene = AvScene::getScene();
    manager = scene->getCommandManager();
    ASSERT_NE(manager, nullptr);
    manager->insert("rec", recordCommand);
    log = std::make_unique<AvTestLogCapture>();
    ASSERT_EQ(manager->execute((std::string("path seq ") + AVATERA_TEST_DATA_DIR + "/commands").c_str()), 0);
  }

  void TearDown() override {
    log.reset();
    AvScene::destroyScene();
  }

  // One frame of the scene's frame loop, whose sequence pass plays the due events.
  void frame(double time) {
    scene->getSimulationManager()->setTime(time);
    scene->update();
  }
  // Frames from the first time to the last in equal steps.
  void frames(double from, double to, double step) {
    for (double t = from; t <= to + 1e-9; t += step) frame(t);
  }

  std::vector<std::string> recordedTexts() const {
    std::vector<std::string> texts;
    for (const Record& r : records()) texts.push_back(r.text);
    return texts;
  }

  bool logged(const std::string& text) const {
    for (const std::string& line : log->lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  int activeCount() { return manager->getActiveSequences()->getNumSequences(); }

  int run(const std::string& line) { return manager->execute(line.c_str()); }
  // The log lines written by one command, whose result is checked.
  std::vector<std::string> linesOf(const std::string& line, int expectedResult = 0) {
    log->lines.clear();
    EXPECT_EQ(run(line), expectedResult) << line;
    return log->lines;
  }

  struct CommandCase {
    std::string line;
    int result;
    std::string logs;  // part of a line logged meanwhile
  };
  // Runs each line on its own, checking its result and one thing it logs.
  void expectCommands(const std::vector<CommandCase>& cases) {
    for (const CommandCase& c : cases) {
      SCOPED_TRACE(c.line);
      log->lines.clear();
      EXPECT_EQ(manager->execute(c.line.c_str()), c.result);
      EXPECT_TRUE(logged(c.logs));
    }
  }

  AvScene* scene = nullptr;
  AvCommandManager* manager = nullptr;
  std::unique_ptr<AvTestLogCapture> log;
};
