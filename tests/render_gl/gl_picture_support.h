#pragma once

// Pictures of the headless viewer as coverage masks: which pixels something was drawn on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "render/avm_deformable_mesh_gpu.h"
#include "render/avm_shader_manager.h"
#include "render/avm_skinning_shaders.h"
#include "render/gm_headless_viewer.h"
#include "scene/av_scene.h"

// Run by the CTest entry that makes Mesa report OpenGL 1.5.
inline bool legacyGlContext() {
  const char* override = std::getenv("MESA_GL_VERSION_OVERRIDE");
  return override && std::string(override) < "2.0";
}

// The pixels of the picture that are not the magenta the tests clear to.
inline std::vector<bool> coverageMask(GmHeadlessViewer& viewer) {
  std::vector<unsigned char> rgba;
  EXPECT_TRUE(viewer.readPixels(rgba));
  std::vector<bool> mask(rgba.size() / 4);
  for (size_t p = 0; p < mask.size(); p++) {
    mask[p] = !(rgba[4 * p] == 255 && rgba[4 * p + 1] == 0 && rgba[4 * p + 2] == 255);
  }
  return mask;
}

inline int covered(const std::vector<bool>& mask) { return int(std::count(mask.begin(), mask.end(), true)); }

inline int differing(const std::vector<bool>& a, const std::vector<bool>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); i++) n += a[i] != b[i];
  return n + int(std::max(a.size(), b.size()) - std::min(a.size(), b.size()));
}

// A scene, a fresh shader manager (nothing registered, support level not known) and a square
// headless viewer cleared to magenta; skipped without a display.
class GlPictureTest : public testing::Test {
 protected:
  explicit GlPictureTest(int size) : size(size) {}
  void SetUp() override {
    scene = AvScene::getScene();
    AvmShaderManager::destroy_singleton();
    AvmSkinningShaders::shaderProgramsAdded = false;
    AvmShaderManager::shaderSupport = 2;
    viewer = std::make_unique<GmHeadlessViewer>(size, size);
    if (!viewer->open()) GTEST_SKIP() << "no display";
    viewer->clear_color(GmColor(255, 0, 255, 255));
  }
  void TearDown() override {
    AvmDeformableMeshGPU::useGPUDeformableMesh = false;
    AvmShaderManager::destroy_singleton();
    AvmSkinningShaders::shaderProgramsAdded = false;
    viewer.reset();
    AvScene::destroyScene();
  }
  std::vector<bool> coverage() { return coverageMask(*viewer); }

  const int size;
  AvScene* scene = nullptr;
  std::unique_ptr<GmHeadlessViewer> viewer;
};
