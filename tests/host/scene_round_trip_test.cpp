// A saved scene as a user relies on it: built, saved with its assets, run in a fresh scene
// through the embedded interpreter, and the same again. Runs against the shared library, which
// holds every layer the saved script needs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "controllers/av_face_definition.h"
#include "gm/av_attribute.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "python/av_python.h"
#include "scene/av_character.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "scene/gm_camera.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_skeleton.h"
#include "synthesis/av_animation_blend_manager.h"
#include "synthesis/pa_blend.h"

namespace {

const char* const kBvh = "/usr/share/assimp/models/BVH/01_01.bvh";

// The module classes and methods the saved script calls; a build without them cannot replay it.
const char* const kReplayProbe =
    "import Avatera\n"
    "for cls, names in ((Avatera.AvScene, ('createCamera', 'createCharacter', 'createPawn',\n"
    "                                      'addSkeletonDefinition', 'createSkeleton',\n"
    "                                      'createFaceDefinition', 'save')),\n"
    "                   (Avatera.AvPawn, ('setPosition', 'setOrientation')),\n"
    "                   (Avatera.AvCharacter, ('setSkeleton', 'setFaceDefinition',\n"
    "                                          'createStandardControllers')),\n"
    "                   (Avatera.Camera, ('setEye', 'setCenter', 'setUpVector')),\n"
    "                   (Avatera.AvSkeleton, ('loadFromString',)),\n"
    "                   (Avatera.AvFaceDefinition, ('setViseme', 'setAU'))):\n"
    "    for name in names:\n"
    "        assert hasattr(cls, name), name\n";

// What the comparison reads of a scene: every pawn's placement and attribute text, and every
// character's skeleton text and face.
struct PawnState {
  GmVec position;
  GmQuat orientation;
  std::map<std::string, std::string> attributes;
  std::string skeleton;
  std::string face;
};

std::map<std::string, PawnState> snapshot(AvScene& scene) {
  std::map<std::string, PawnState> pawns;
  for (const std::string& name : scene.getPawnNames()) {
    AvPawn* pawn = scene.getPawn(name);
    PawnState& state = pawns[name];
    state.position = pawn->getPosition();
    state.orientation = pawn->getOrientation();
    for (const std::string& attribute : pawn->getAttributeNames())
      state.attributes[attribute] = pawn->getAttribute(attribute)->write();
    if (AvCharacter* character = scene.getCharacter(name)) {
      state.skeleton = character->getSkeleton()->saveToString();
      if (AvFaceDefinition* face = character->getFaceDefinition()) state.face = face->saveToString();
    }
  }
  return pawns;
}

class SceneRoundTripTest : public ::testing::Test {
 protected:
  // The interpreter a host starts, with the build's Python library folder.
  static void SetUpTestSuite() {
    if (!isPythonRunning()) initPython(AVATERA_TEST_PYTHON_LIB);
  }
  void SetUp() override {
    ASSERT_TRUE(isPythonRunning());
    AvScene::destroyScene();
  }
  void TearDown() override { AvScene::destroyScene(); }
};

TEST_F(SceneRoundTripTest, ASavedSceneRebuildsItselfThroughTheInterpreter) {
  if (!std::filesystem::exists(kBvh))
    GTEST_SKIP() << "assimp-testmodels is not installed: " << kBvh << " is missing";
  AvScene* scene = AvScene::getScene();
  scene->getAssetManager()->loadAsset(kBvh);
  ASSERT_NE(scene->getSkeleton(kBvh), nullptr);

  GmCamera* camera = scene->createCamera("cam");
  camera->setEye(10.0f, 150.0f, 400.0f);
  camera->setCenter(0.0f, 90.0f, 0.0f);
  camera->setFov(0.8f);
  AvPawn* chair = scene->createPawn("chair \"big\"");
  chair->setPosition(GmVec(120.0f, 0.0f, -35.5f));
  chair->setHPR(GmVec(45.0f, 0.0f, 0.0f));
  chair->setDoubleAttribute("meshScale", 2.5);
  scene->createPawn("lightKey")->setPosition(GmVec(0.0f, 300.0f, 0.0f));
  AvFaceDefinition* face = scene->createFaceDefinition("plain");
  face->setViseme("open", "01_01");
  face->setAU(1, "left", "01_01");
  for (const char* name : {"doctor", "patient"}) {
    AvCharacter* character = scene->createCharacter(name, "human");
    character->setSkeleton(scene->createSkeleton(kBvh));
    character->setFaceDefinition(face);
    character->createStandardControllers();
  }
  scene->getCharacter("doctor")->setPosition(GmVec(-50.0f, 0.0f, 20.0f));
  scene->getCharacter("patient")->setHPR(GmVec(180.0f, 0.0f, 0.0f));
  scene->getCharacter("patient")->setBoolAttribute("visible", false);

  const std::string text = scene->save(true);
  // After the save, which brings every pawn's transform attributes up to its placement.
  const std::map<std::string, PawnState> before = snapshot(*scene);
  const std::vector<std::string> cameraNames = scene->getCameraNames();
  const GmVec eye = camera->getEye();

  AvScene::destroyScene();
  scene = AvScene::getScene();
  ASSERT_NE(scene->getScriptRunner(), nullptr);
  ASSERT_TRUE(scene->run(kReplayProbe));
  ASSERT_TRUE(scene->run(text)) << text;

  // The saved scene makes cameras, lights, pawns and characters in groups, so only the
  // cameras keep their order.
  std::vector<std::string> replayedNames;
  for (const auto& entry : snapshot(*scene)) replayedNames.push_back(entry.first);
  std::vector<std::string> savedNames;
  for (const auto& entry : before) savedNames.push_back(entry.first);
  EXPECT_EQ(replayedNames, savedNames);
  EXPECT_EQ(scene->getCameraNames(), cameraNames);
  ASSERT_NE(scene->getCamera("cam"), nullptr);
  EXPECT_NEAR(scene->getCamera("cam")->getEye().y, eye.y, 1e-3);
  const std::map<std::string, PawnState> after = snapshot(*scene);
  for (const auto& [name, state] : before) {
    SCOPED_TRACE(name);
    auto found = after.find(name);
    ASSERT_NE(found, after.end());
    const PawnState& replayed = found->second;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(replayed.position[i], state.position[i], 1e-3);
    const GmQuat& a = replayed.orientation;
    const GmQuat& b = state.orientation;
    EXPECT_NEAR(std::abs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z), 1.0f, 1e-5);
    EXPECT_EQ(replayed.attributes, state.attributes);
    EXPECT_EQ(replayed.skeleton, state.skeleton);
    EXPECT_EQ(replayed.face, state.face);
  }
}

// Saved and replayed three times over, a scene stays the scene it was: one idle state, a
// camera placed apart from its eye with both where they were, and a negative zero that is
// still a negative float.
TEST_F(SceneRoundTripTest, RepeatedRoundTripsKeepStatesCamerasAndSignedZeros) {
  AvScene* scene = AvScene::getScene();
  GmCamera* camera = scene->createCamera("side");
  camera->setEye(0.0f, 1.5f, 3.0f);
  camera->setPosition(GmVec(-2.5f, 0.0f, 0.5f));
  const GmVec eye = camera->getEye();
  const GmVec position = camera->getPosition();
  AvPawn* marker = scene->createPawn("marker");
  marker->createDoubleAttribute("lean", -0.0, true, "Basic", 10, false, false, false, "");
  ASSERT_TRUE(scene->run(kReplayProbe));

  for (int cycle = 1; cycle <= 3; cycle++) {
    SCOPED_TRACE(cycle);
    const std::string text = AvScene::getScene()->save(true);
    AvScene::destroyScene();
    scene = AvScene::getScene();
    ASSERT_TRUE(scene->run(text)) << text;
    int idleStates = 0;
    for (PABlend* blend : scene->getBlendManager()->getBlends())
      if (blend->getName() == "PseudoIdle") idleStates++;
    EXPECT_EQ(idleStates, 1);
    GmCamera* replayed = scene->getCamera("side");
    ASSERT_NE(replayed, nullptr);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(replayed->getEye()[i], eye[i], 1e-4) << i;
      EXPECT_NEAR(replayed->getPosition()[i], position[i], 1e-4) << i;
    }
    AvPawn* pawn = scene->getPawn("marker");
    ASSERT_NE(pawn, nullptr);
    const double lean = pawn->getDoubleAttribute("lean");
    EXPECT_EQ(lean, 0.0);
    EXPECT_TRUE(std::signbit(lean));
  }
}

}  // namespace
