#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/avm_host.h"
#include "gm/kcom_log.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "skeleton/av_skeleton.h"
#include "support/scratch_dir.h"

// Log lines as a host's log listener sees them.
class LogCollector : public kcom::Log::Listener {
 public:
  void OnMessage(const std::string& line) override { lines.push_back(line); }
  bool saw(const std::string& text) const {
    for (const std::string& line : lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> lines;
};

// A root with a free position and three joints under it, as .sk text.
inline const char* const kThreeJointSk =
    "skeleton\n"
    "root base\n"
    "{ offset 0 90 0\n"
    "  channel XPos 0 free\n  channel YPos 0 free\n  channel ZPos 0 free\n  channel Quat\n"
    "  joint spine { offset 0 10 0 channel Quat\n"
    "    joint head { offset 0 20 0 channel Quat }\n"
    "  }\n"
    "  joint leg { offset 5 -10 0 channel Quat }\n"
    "}\n";

// Every test starts without a scene and in a folder of its own (the engine writes
// "./avatera.log" there), and ends with every handle it made shut down and no scene.
class HostApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AvScene::destroyScene();
    ASSERT_EQ(::getcwd(_previousDirectory, sizeof _previousDirectory), _previousDirectory);
    ASSERT_EQ(::chdir(_scratch.str().c_str()), 0);
  }
  void TearDown() override {
    for (int handle : _handles) AVM_Shutdown(handle);
    kcom::Log::g_logger.RemoveListener(&log);
    AvScene::destroyScene();
    EXPECT_EQ(::chdir(_previousDirectory), 0);
  }

  int createHandle() {
    const int handle = AVM_CreateAVM();
    _handles.push_back(handle);
    return handle;
  }
  // A handle initialised without a log file, with the collector listening from then on.
  int initialisedHandle() {
    const int handle = createHandle();
    AVM_Init(handle, "", false);
    kcom::Log::g_logger.RemoveListener(&log);
    kcom::Log::g_logger.AddListener(&log);
    return handle;
  }
  void forget(int handle) {
    _handles.erase(std::remove(_handles.begin(), _handles.end(), handle), _handles.end());
  }

  // A character built as "char <name> init" builds it, on a copy of a registered skeleton.
  AvCharacter* buildCharacter(const std::string& name, const std::string& skeletonName) {
    AvScene* scene = AvScene::getScene();
    AvSkeleton* skeleton = scene->createSkeleton(skeletonName);
    if (!skeleton) return nullptr;
    AvCharacter* character = scene->createCharacter(name, "doctor");
    if (!character) return nullptr;
    skeleton->ref();
    const int result = character->initCharacter(skeleton, nullptr, nullptr, "doctor");
    skeleton->unref();
    return result == 0 ? character : nullptr;
  }

  std::string scratch() const { return _scratch.str(); }

  LogCollector log;

 private:
  ScratchDir _scratch{"host_api"};
  char _previousDirectory[4096] = {};
  std::vector<int> _handles;
};
