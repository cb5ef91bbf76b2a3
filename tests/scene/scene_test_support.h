#pragma once

#include <string>
#include <vector>

#include "scene/av_character_listener.h"
#include "scene/av_command_processor.h"
#include "scene/av_scene.h"

// Gathers the log lines that reach the scene's character listener through the forwarder.
class RecordingListener : public AvCharacterListener {
 public:
  void OnLogMessage(const std::string& message) override { lines.push_back(message); }

  bool saw(const std::string& text) const {
    for (const std::string& line : lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  std::vector<std::string> lines;
};

// A command interpreter that records the lines it is asked to run now, and runs nothing.
class CommandRecorder : public AvCommandProcessor {
 public:
  int execute(const char* command) override {
    commands.push_back(command);
    return 0;
  }
  int executeLater(const char*, float) override { return 0; }
  void runDueSequences(double) override {}
  void clearActiveSequences() override {}
  void clearPendingSequences() override {}
  std::vector<std::string> commands;
};

// Every test starts and ends without a process-wide scene.
class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override { AvScene::destroyScene(); }
  void TearDown() override { AvScene::destroyScene(); }

  // The process-wide scene with the recording listener installed.
  AvScene* listenedScene() {
    AvScene* scene = AvScene::getScene();
    scene->setCharacterListener(&log);
    return scene;
  }

  RecordingListener log;
};
