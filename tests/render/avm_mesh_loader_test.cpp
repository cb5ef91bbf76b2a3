// Mesh files and skin weights loaded onto characters and pawns: file kinds by extension, scale
// options, COLLADA and Ogre skin weights, and the failures.
#include "render/avm_mesh_loader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "assets/parser_open_collada.h"
#include "assets/sk_skin_weight.h"
#include "gm/av_test_log_capture.h"
#include "gm/gm_quat.h"
#include "gm/gm_sn.h"
#include "render/avm_pawn_visual.h"
#include "render/deformable_mesh.h"
#include "render/sk_scene.h"
#include "scene/av_character.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "support/scratch_dir.h"

namespace {

bool logged(const AvTestLogCapture& log, const std::string& text) {
  for (const std::string& line : log.lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

std::string fixture(const std::string& name) { return std::string(AVATERA_TEST_DATA_DIR) + "/assets/" + name; }

// A registered skeleton of a chain of joints j0 .. j(n-1), each 1 up from its parent.
AvSkeleton* registerChain(AvScene* scene, const std::string& name, int joints) {
  AvSkeleton* s = scene->addSkeletonDefinition(name);
  for (int i = 0; i < joints; i++) {
    SkJoint* j = s->add_joint(SkJoint::TypeQuat, i - 1);
    j->name("j" + std::to_string(i));
    if (i > 0) j->offset(GmVec(0, 1, 0));
    j->quat()->active(true);
  }
  s->resetSearchJoint();
  s->make_active_channels();
  return s;
}

struct LoaderFixture : ::testing::Test {
  AvScene* scene = AvScene::getScene();
  ScratchDir dir{"mesh_loader"};
  AvTestLogCapture log;
  ~LoaderFixture() override { AvScene::destroyScene(); }

  AvCharacter* character(const std::string& name, const std::string& skeleton = "chain", int joints = 2) {
    if (!scene->getSkeleton(skeleton)) registerChain(scene, skeleton, joints);
    AvCharacter* c = scene->createCharacter(name, "default");
    c->setSkeleton(scene->createSkeleton(skeleton));
    return c;
  }
  static DeformableMesh* meshOf(AvPawn* p) { return dynamic_cast<AvmPawnVisual*>(p->getVisual())->deformableMesh(); }
  std::string copy(const std::string& from, const std::string& to) {
    std::filesystem::copy_file(from, dir.file(to), std::filesystem::copy_options::overwrite_existing);
    return dir.file(to);
  }
};

TEST_F(LoaderFixture, FileKindsAndScaleOptionsTable) {
  struct Row {
    std::string file, options;
    int result;
    size_t models;
    float topY;  // of the first model's highest vertex
  };
  const std::string ogre = copy(fixture("strip.mesh.xml"), "strip.mesh.xml");
  const std::string dae = copy(fixture("skinned_strip.dae"), "body.dae");
  const std::vector<Row> rows = {
      {ogre, "", 0, 1, 3.0f},
      {ogre, "-scale 2.5", 0, 1, 7.5f},
      {ogre, "-m", 0, 1, 0.03f},
      {ogre, "-scale2", 0, 1, 3.0f},
      {ogre, "-M", 0, 1, 3.0f},
      {copy(dae, "body.xml"), "", 0, 1, 3.0f},       // COLLADA for a character
      {copy(dae, "body.Mesh.xml"), "", 0, 1, 3.0f},  // only .mesh.xml is Ogre
      {dae, "", 0, 1, 3.0f},
      {dir.file("body.fbx"), "", 0, 0, 0.0f},
      {dir.file("missing.obj"), "", -1, 0, 0.0f},
      {dir.file("missing.mesh.xml"), "", -1, 0, 0.0f},
  };
  int n = 0;
  for (const Row& row : rows) {
    const std::string name = "c" + std::to_string(n++);
    AvCharacter* c = character(name);
    EXPECT_EQ(AvmMeshLoader::loadCharacterMeshFile(name, row.file, row.options), row.result) << row.file << row.options;
    DeformableMesh* mesh = meshOf(c);
    const size_t models = mesh ? mesh->staticMeshes.size() : 0;
    ASSERT_EQ(models, row.models) << row.file << row.options;
    if (!models) continue;
    EXPECT_EQ(mesh->dynamicMeshes.size(), models);
    EXPECT_TRUE(mesh->staticMeshes[0]->visible());
    EXPECT_FALSE(mesh->dynamicMeshes[0]->visible());
    float top = -1e9f;
    for (const GmVec& v : mesh->staticMeshes[0]->shape().vertices) top = std::max(top, v.y);
    EXPECT_NEAR(top, row.topY, 1e-5f) << row.file << row.options;
  }
  EXPECT_EQ(AvmMeshLoader::loadCharacterMeshFile("nobody", ogre, ""), -1);
  EXPECT_TRUE(logged(log, "rvc_character_load_mesh ERR: AvmCharacter 'nobody' NOT FOUND"));
}

TEST_F(LoaderFixture, PawnMeshesHangUnderTheRootJointAndXmlIsOgre) {
  AvPawn* pawn = scene->createPawn("box");
  pawn->setSkeleton(scene->createSkeleton(registerChain(scene, "one", 1)->getName()));
  auto* visual = dynamic_cast<AvmPawnVisual*>(pawn->getVisual());
  ASSERT_NE(visual, nullptr);
  auto* rootJoint = dynamic_cast<GmSnGroup*>(visual->skeletonScene()->get(0));
  ASSERT_NE(rootJoint, nullptr);
  const int before = rootJoint->size();
  EXPECT_EQ(AvmMeshLoader::loadPawnMeshFile("box", copy(fixture("strip.mesh.xml"), "strip.xml")), 0);
  EXPECT_EQ(rootJoint->size(), before + 1);
  EXPECT_EQ(AvmMeshLoader::loadPawnMeshFile("box", copy(fixture("skinned_strip.dae"), "body.xml")), -1)
      << "a pawn reads any .xml as Ogre";
  EXPECT_TRUE(logged(log, "Could not load mesh from file"));
  EXPECT_EQ(AvmMeshLoader::loadPawnMeshFile("box", copy(fixture("skinned_strip.dae"), "body.dae")), 0);
  EXPECT_EQ(rootJoint->size(), before + 2);
  EXPECT_EQ(AvmMeshLoader::loadPawnMeshFile("nobody", "x.dae"), -1);
  EXPECT_TRUE(logged(log, "No pawn named 'nobody' found, mesh from 'x.dae' not loaded."));
  // Through the pawn's attribute.
  pawn->setStringAttribute("mesh", dir.file("strip.xml"));
  EXPECT_EQ(rootJoint->size(), before + 3);
}

TEST_F(LoaderFixture, ColladaWeightsAndMeshSkinTheCharactersInstance) {
  AvCharacter* c = scene->createCharacter("strip", "default");
  auto* skeleton = new AvSkeleton;
  skeleton->ref();
  AvMotion unused;
  ASSERT_TRUE(ParserOpenCOLLADA::parse(unused, *skeleton, fixture("skinned_strip.dae"), 1.0f, true, false));
  c->setSkeleton(skeleton);
  skeleton->unref();
  EXPECT_EQ(AvmMeshLoader::loadCharacterSkinWeights("strip", fixture("skinned_strip.dae"), "", 1.0f), 0);
  EXPECT_EQ(AvmMeshLoader::loadCharacterMeshFile("strip", fixture("skinned_strip.dae"), ""), 0);
  DeformableMesh* mesh = meshOf(c);
  ASSERT_EQ(mesh->skinWeights.size(), 1u);
  ASSERT_EQ(mesh->skinWeights[0]->joints.size(), 2u);
  EXPECT_NE(mesh->skinWeights[0]->joints[1], nullptr);
  auto* visual = dynamic_cast<AvmPawnVisual*>(c->getVisual());
  DeformableMeshInstance& instance = visual->meshInstance();
  ASSERT_EQ(instance.meshNodes.size(), 1u);
  SkJoint* tip = c->getSkeleton()->search_joint("tip");
  tip->quat()->value(GmQuat(GmVec(0, 0, 1), float(M_PI / 2)));
  c->getSkeleton()->invalidate_global_matrices();
  visual->update();
  const GmVec moved = instance.meshNodes[0]->shape().vertices[3];
  EXPECT_LT((moved - GmVec(-1, 3, 0)).norm(), 1e-4f) << "(1, 3, 0) swung round the tip";

  EXPECT_EQ(AvmMeshLoader::loadCharacterSkinWeights("strip", fixture("strip.material"), "", 1.0f), -1)
      << "not XML";
  const std::string noControllers = copy(fixture("two_joints.dae"), "plain.dae");
  EXPECT_EQ(AvmMeshLoader::loadCharacterSkinWeights("strip", noControllers, "", 1.0f), -1);
  EXPECT_TRUE(logged(log, "rvc_character_load_skinweights ERR: no binding info contained"));
}

TEST_F(LoaderFixture, OgreWeightsTakeTheRegisteredSkeletonsJoints) {
  // Two weighted submeshes over a 20-joint skeleton.
  std::string text = "<mesh><submeshes>";
  for (int s = 0; s < 2; s++) {
    text += "<submesh material=\"M\"><faces><face v1=\"0\" v2=\"1\" v3=\"2\"/></faces><geometry><vertexbuffer>";
    for (int v = 0; v < 3; v++)
      text += "<vertex><position x=\"" + std::to_string(v % 2) + "\" y=\"" + std::to_string(v / 2 + s) + "\" z=\"0\"/></vertex>";
    text += "</vertexbuffer></geometry><boneassignments>";
    for (int v = 0; v < 3; v++)
      text += "<vertexboneassignment vertexindex=\"" + std::to_string(v) + "\" boneindex=\"" + std::to_string(v + s * 10) +
              "\" weight=\"1\"/>";
    text += "</boneassignments></submesh>";
  }
  text += "</submeshes></mesh>";
  std::ofstream(dir.file("body.mesh.xml")) << text;
  character("bob", "twenty", 20);
  EXPECT_EQ(AvmMeshLoader::loadCharacterSkinWeights("bob", dir.file("body.mesh.xml"), "", 1.0f), 0);
  DeformableMesh* mesh = meshOf(scene->getCharacter("bob"));
  ASSERT_EQ(mesh->skinWeights.size(), 2u);
  for (SkinWeight* s : mesh->skinWeights) {
    EXPECT_EQ(s->jointNames.size(), 20u);
    EXPECT_EQ(s->joints.size(), 20u);
    EXPECT_EQ(s->bindPoseMats.size(), 20u);
  }
  EXPECT_FLOAT_EQ(mesh->skinWeights[0]->bindPoseMats[3].e[13], -3.0f) << "inverse of j3's zero pose";

  std::ofstream(dir.file("other.xml")) << "<nomesh/>";
  EXPECT_EQ(AvmMeshLoader::loadCharacterSkinWeights("bob", dir.file("other.xml"), "", 1.0f), -1);
  EXPECT_TRUE(logged(log, "rvc_character_load_skinweights ERR: no ogre mesh info contained"));
  EXPECT_EQ(AvmMeshLoader::loadCharacterSkinWeights("nobody", dir.file("body.mesh.xml"), "", 1.0f), -1);
  EXPECT_EQ(AvmMeshLoader::loadCharacterSkinWeights("bob", dir.file("body.fbx"), "", 1.0f), -1) << "no such file";
}

}  // namespace
