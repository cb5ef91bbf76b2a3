#pragma once

#include <string>
#include <vector>

#include "scene/av_character_listener.h"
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
