#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "gm/av_test_log_capture.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_import_hook.h"
#include "skeleton/av_scene_services.h"
#include "support/scratch_dir.h"

// A fresh scene stand-in with its own asset manager, a scratch directory as media path and a
// capture of the log.
class AvAssetManagerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    AvSceneServices::destroy();
    manager = new AvAssetManager;
    AvSceneServices::get()->setAssetManager(manager);
    AvSceneServices::get()->setMediaPath(scratch.string());
  }

  void TearDown() override {
    AvSceneServices::get()->setAssetManager(nullptr);
    delete manager;
    // Tests may install readers or scene stand-ins of their own.
    avInstallColladaReader(nullptr);
    avInstallOgreSkeletonReader(nullptr);
    AvSceneServices::installFactory(nullptr);
    AvSceneServices::destroy();
  }

  static std::string dataFile(const std::string& name) {
    return std::string(AVATERA_TEST_DATA_DIR) + "/skeleton/assets/" + name;
  }

  static std::string readData(const std::string& name) {
    std::ifstream in(dataFile(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Copies a data file into the scratch directory under the relative path given.
  std::string place(const std::string& dataName, const std::string& relative) {
    std::filesystem::path target = scratch / relative;
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(dataFile(dataName), target,
                               std::filesystem::copy_options::overwrite_existing);
    return target.string();
  }

  std::string write(const std::string& relative, const std::string& text) {
    std::filesystem::path target = scratch / relative;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << text;
    return target.string();
  }

  bool logged(const std::string& text) const {
    return std::any_of(log.lines.begin(), log.lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }

  ScratchDir scratchDir{"avatera_assets"};
  const std::filesystem::path& scratch = scratchDir.path();
  AvAssetManager* manager = nullptr;
  AvTestLogCapture log;
};
