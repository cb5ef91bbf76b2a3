// Every pawn with a skeleton gets its drawing from the render layer: the skeleton drawing under
// the scene's root group, shown, hidden and scaled through the pawn's attributes.
#include "render/avm_pawn_visual.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "assets/sk_skin_weight.h"
#include "gm/gm_quat.h"
#include "gm/gm_sn.h"
#include "render/sk_scene.h"
#include "scene/av_character.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"

namespace {

AvSkeleton* twoJoints() {
  auto* skeleton = new AvSkeleton;
  SkJoint* hips = skeleton->add_joint(SkJoint::TypeQuat, -1);
  hips->name("hips");
  hips->quat()->active(true);
  SkJoint* head = skeleton->add_joint(SkJoint::TypeQuat, 0);
  head->name("head");
  head->offset(GmVec(0, 50, 0));
  head->quat()->active(true);
  skeleton->resetSearchJoint();
  skeleton->make_active_channels();
  return skeleton;
}

struct SceneFixture : ::testing::Test {
  AvScene* scene = AvScene::getScene();
  ~SceneFixture() override { AvScene::destroyScene(); }
};

AvmPawnVisual* visualOf(AvPawn* pawn) { return dynamic_cast<AvmPawnVisual*>(pawn->getVisual()); }

TEST_F(SceneFixture, CharactersAndPawnsWithSkeletonsGetADrawingUnderTheRootGroup) {
  AvPawn* bare = scene->createPawn("bare");
  AvCharacter* character = scene->createCharacter("doctor", "default");
  character->setSkeleton(twoJoints());
  AvPawn* pawn = scene->createPawn("box");
  pawn->setSkeleton(twoJoints());
  for (AvPawn* p : {static_cast<AvPawn*>(character), pawn}) {
    AvmPawnVisual* visual = visualOf(p);
    ASSERT_NE(visual, nullptr) << p->getName();
    SkScene* drawing = visual->skeletonScene();
    EXPECT_EQ(drawing->skeleton(), p->getSkeleton()) << p->getName();
    EXPECT_EQ(drawing->jointGroups.size(), p->getSkeleton()->joints().size()) << "world offset included";
    EXPECT_GE(scene->getRootGroup()->search(drawing), 0) << p->getName();
  }
  if (bare->getSkeleton() == nullptr) {
    EXPECT_EQ(bare->getVisual(), nullptr);
  }

  // "visible" hides and shows the drawing.
  SkScene* drawing = visualOf(character)->skeletonScene();
  character->setBoolAttribute("visible", false);
  EXPECT_FALSE(drawing->visible());
  character->setBoolAttribute("visible", true);
  EXPECT_TRUE(drawing->visible());

  // Its update follows the pose.
  SkJoint* head = character->getSkeleton()->search_joint("head");
  head->quat()->value(GmQuat(GmVec(0, 0, 1), 1.0f));
  character->getSkeleton()->invalidate_global_matrices();
  visualOf(character)->update();
  const int group = head->index();
  ASSERT_NE(drawing->jointGroup(group), nullptr);

  // Removing the pawn takes its drawing off the root group.
  const int before = scene->getRootGroup()->size();
  scene->removePawn("box");
  EXPECT_EQ(scene->getRootGroup()->size(), before - 1);
}

// A mesh of one model whose vertices all follow the head.
std::unique_ptr<DeformableMesh> headMesh(SkSkeleton* skeleton) {
  auto mesh = std::make_unique<DeformableMesh>();
  auto* rest = new GmSnShape<GmModel>;
  rest->shape().name = "Head";
  rest->shape().vertices = {GmVec(0, 50, 0), GmVec(0, 60, 0)};
  auto* skinned = new GmSnShape<GmModel>;
  skinned->shape() = rest->shape();
  mesh->addMeshPair(rest, skinned);
  auto* b = new SkinWeight;
  b->sourceMesh = "Head";
  skeleton->update_global_matrices();
  SkJoint* head = skeleton->search_joint("head");
  b->jointNames = {"head"};
  b->joints = {head};
  b->bindPoseMats = {head->gmat().inverse()};
  b->influenceCounts = {1, 1};
  b->jointIndices = {0, 0};
  b->weightIndices = {0, 0};
  b->weights = {1.0f};
  mesh->skinWeights.push_back(b);
  mesh->meshVisible = true;
  return mesh;
}

// A pawn that is never drawn keeps no joint nodes: the drawing is built when first asked for,
// at the scale its skeleton had when handed over, and a newer skeleton's drawing replaces it.
TEST_F(SceneFixture, TheDrawingIsBuiltWhenFirstShownAtTheScaleTheSkeletonCameWith) {
  AvPawn* pawn = scene->createPawn("box");
  AvSkeleton* first = twoJoints();
  pawn->setSkeleton(first);
  AvmPawnVisual* visual = visualOf(pawn);
  ASSERT_NE(visual, nullptr);
  SkScene* hung = nullptr;
  GmSnGroup* root = scene->getRootGroup();
  for (int i = 0; i < root->size(); i++)
    if (auto* found = dynamic_cast<SkScene*>(root->get(i))) hung = found;
  ASSERT_NE(hung, nullptr);
  EXPECT_EQ(hung->size(), 0);
  const float expectedScale = SkScene::scaleFor(first, 1.0f);
  // The skeleton grows before anything draws it.
  first->search_joint("head")->offset(GmVec(0, 500, 0));
  first->invalidate_global_matrices();
  SkScene* drawing = visual->skeletonScene();
  EXPECT_FLOAT_EQ(drawing->scale(), expectedScale);
  EXPECT_EQ(drawing, hung);
  EXPECT_EQ(drawing->skeleton(), first);
  EXPECT_GT(drawing->size(), 0);

  AvSkeleton* second = twoJoints();
  pawn->setSkeleton(second);
  visual->update();
  EXPECT_EQ(drawing->skeleton(), second);
  EXPECT_EQ(drawing->jointGroups.size(), second->joints().size());
}

TEST_F(SceneFixture, TheMeshIsSkinnedByUpdateAndScaledFromItsSavedVertices) {
  AvCharacter* character = scene->createCharacter("doctor", "default");
  character->setSkeleton(twoJoints());
  AvmPawnVisual* visual = visualOf(character);
  ASSERT_NE(visual, nullptr);
  visual->setDeformableMesh(headMesh(character->getSkeleton()));
  DeformableMeshInstance& instance = visual->meshInstance();
  ASSERT_EQ(instance.meshNodes.size(), 1u);
  EXPECT_TRUE(instance.visible);
  EXPECT_GE(scene->getRootGroup()->search(instance.meshNodes[0]), 0);

  // A quarter turn of the head about Z swings the top vertex round the head joint.
  SkJoint* head = character->getSkeleton()->search_joint("head");
  head->quat()->value(GmQuat(GmVec(0, 0, 1), float(M_PI) / 2.0f));
  character->getSkeleton()->invalidate_global_matrices();
  visual->update();
  const GmVec top = instance.meshNodes[0]->shape().vertices[1];
  const GmVec expected = GmVec(0, 10, 0) * head->gmat();
  EXPECT_LT((top - expected).norm(), 1e-3f);
  EXPECT_GT((top - GmVec(0, 60, 0)).norm(), 1.0f);

  // Twice 2 is 2, not 4.
  for (int i = 0; i < 2; i++) character->setDoubleAttribute("meshScale", 2.0);
  const GmVec& scaled = visual->deformableMesh()->staticMeshes[0]->shape().vertices[1];
  EXPECT_LT((scaled - GmVec(0, 120, 0)).norm(), 1e-3f);
  character->setBoolAttribute("visible", false);
  EXPECT_FALSE(instance.visible);
}

TEST(PawnVisual, AVisualOutlivingItsSceneIsSafe) {
  AvScene::getScene();
  auto visual = std::make_unique<AvmPawnVisual>();
  AvSkeleton* skeleton = twoJoints();
  skeleton->ref();
  visual->setSkeleton(skeleton);
  visual->setDeformableMesh(headMesh(skeleton));
  AvScene::destroyScene();
  visual->update();
  visual.reset();
  skeleton->unref();
}

}  // namespace
