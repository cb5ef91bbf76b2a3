// A whole scene built by a script as a user writes one (tests/data/python/play_bvh_scene.py), on
// a packaged third-party BVH file, checked against the engine's own C++ interface.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "gm/gm_mat.h"
#include "python/av_pybind.h"
#include "python_test_support.h"
#include "scene/av_character.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_joint.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"

namespace {

const char* const kBvhFolder = "/usr/share/assimp/models/BVH";
const char* const kMotion = "01_01";
constexpr int kFrames = 40;

using PythonSceneScriptTest = PythonTest;

GmVec translation(const GmMat& global) {
  return GmVec(global.getData(3, 0), global.getData(3, 1), global.getData(3, 2));
}

TEST_F(PythonSceneScriptTest, AScriptPlaysABvhMotionOnACharacterItPlaced) {
  if (!std::filesystem::exists(std::string(kBvhFolder) + "/" + kMotion + ".bvh"))
    GTEST_SKIP() << "assimp-testmodels is not installed: no " << kBvhFolder << "/" << kMotion
                 << ".bvh";
  pybind11::object main = pybind11::module_::import("__main__");
  main.attr("bvhFolder") = kBvhFolder;
  main.attr("motionName") = kMotion;
  main.attr("frames") = kFrames;
  AvScene::getScene()->getAssetManager()->addAssetPath("script", AVATERA_TEST_DATA_DIR "/python");
  ASSERT_EQ(integer("int(scene.run('play_bvh_scene'))"), 1) << ::testing::PrintToString(log->lines);

  // The joints the script printed.
  std::map<std::string, GmVec> printed;
  for (const std::string& line : log->lines) {
    char name[64];
    GmVec p;
    if (std::sscanf(line.c_str(), "joint %63s %f %f %f", name, &p.x, &p.y, &p.z) == 4)
      printed[name] = p;
  }
  ASSERT_EQ(printed.size(), 4u);

  // The same joints through the C++ interface, and computed apart: the motion's last frame shown
  // on a fresh copy of the skeleton, moved by the character's position.
  AvScene* scene = AvScene::getScene();
  AvCharacter* doctor = scene->getCharacter("doctor");
  ASSERT_NE(doctor, nullptr);
  AvMotion* motion = scene->getAssetManager()->getMotion(kMotion);
  ASSERT_NE(motion, nullptr);
  const std::string skeletonName = pybind11::str(main.attr("skeletonName"));
  AvSkeleton* alone = scene->createSkeleton(skeletonName);
  ASSERT_NE(alone, nullptr);
  alone->ref();
  const double frameTime = motion->getDuration() / (motion->getNumFrames() - 1);
  motion->connect(alone);
  motion->apply(float((kFrames - 1) * frameTime));
  alone->update_global_matrices();
  const GmVec placed(100, 0, -50);

  for (const auto& [name, position] : printed) {
    SCOPED_TRACE(name);
    AvJoint* joint = doctor->getSkeleton()->getJointByName(name);
    ASSERT_NE(joint, nullptr);
    const GmVec engine = translation(joint->getMatrixGlobal());
    const GmVec expected = translation(alone->getJointByName(name)->getMatrixGlobal()) + placed;
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(position[i], engine[i], 1e-3);
      EXPECT_NEAR(position[i], expected[i], 1e-2);
    }
  }
  motion->disconnect();
  alone->unref();
  // The motion moved the body: the hips are off their rest place.
  EXPECT_GT(dist(printed["Hips"], placed), 1.0f);
}

}  // namespace
