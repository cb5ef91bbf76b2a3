#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gm/av_test_log_capture.h"
#include "scene/av_scene.h"

// A fresh process scene per test with the log lines written meanwhile (captured after the
// scene is made, since making it replaces the log's listeners).
class SpeechSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AvScene::destroyScene();
    scene = AvScene::getScene();
    log = std::make_unique<AvTestLogCapture>();
  }
  void TearDown() override {
    log.reset();
    AvScene::destroyScene();
  }

  bool logged(const std::string& text) const {
    for (const std::string& line : log->lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  AvScene* scene = nullptr;
  std::unique_ptr<AvTestLogCapture> log;
};
