// COLLADA files read into skinned meshes, end to end: skeleton, geometry, materials and skin
// bindings, then posed.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "gm/gm_quat.h"
#include "render/avm_texture_manager.h"
#include "render/collada_body_support.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"

namespace {

const std::string kAssimpCollada = "/usr/share/assimp/models/Collada/";

::testing::AssertionResult near(const GmVec& a, const GmVec& b, float tol = 1e-4f) {
  // The tolerance bounds the length of the difference, not each component. A NaN fails the
  // comparison and so counts as a mismatch.
  if ((a - b).norm() <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                       << b.y << ", " << b.z << ")";
}

// Sets the joint's rotation outright instead of adding to it, so a second call replaces the first.
// The cached global matrices must be invalidated afterwards, or the new angle would not reach the
// joint and those below it.
void turn(SkSkeleton* skeleton, SkJoint* joint, const GmVec& axis, float degrees) {
  joint->quat()->value(GmQuat(axis, degrees * float(M_PI) / 180.0f));
  skeleton->invalidate_global_matrices();
}

TEST(ColladaSkinnedMesh, StripFixtureFollowsItsTwoJoints) {
  ColladaBody body;
  ASSERT_TRUE(body.load(std::string(AVATERA_TEST_DATA_DIR) + "/assets/skinned_strip.dae"));
  ASSERT_EQ(body.mesh->staticMeshes.size(), 1u);
  GmModel& rest = body.rest();
  EXPECT_EQ(rest.name, "Strip");
  EXPECT_EQ(rest.vertices.size(), 6u);
  EXPECT_EQ(rest.faces.size(), 4u) << "two quads, fanned";
  ASSERT_EQ(rest.materials.size(), 1u);
  EXPECT_EQ(rest.material_names[0], "StripMaterial") << "bound through the instance_material symbol";
  EXPECT_EQ(rest.materials[0].emission, GmColor(25, 51, 76, 255));
  EXPECT_EQ(rest.diffuse_textures.at("StripMaterial"), "strip.png");
  ASSERT_EQ(body.mesh->skinWeights.size(), 1u);
  const SkinWeight& skin = *body.mesh->skinWeights[0];
  EXPECT_EQ(skin.jointNames, (std::vector<std::string>{"root", "tip"})) << "sids resolve to joint names";
  ASSERT_EQ(skin.joints.size(), 2u);
  EXPECT_NE(skin.joints[1], nullptr);

  // With no joint turned, each inverse bind matrix cancels its joint's global matrix, so skinning
  // has to give back the rest vertices.
  body.mesh->update();
  for (size_t v = 0; v < 6; v++) EXPECT_TRUE(near(body.skinned().vertices[v], rest.vertices[v])) << "at rest " << v;

  // The tip turns a quarter about Z round (0, 2, 0): its own vertices swing, the root's stay,
  // the shared ones go half way.
  turn(body.skeleton, body.skeleton->search_joint("tip"), GmVec(0, 0, 1), 90.0f);
  body.mesh->update();
  // The quarter turn takes a point (x, y) to (2 - y, 2 + x), for example (1, 3, 0) to (-1, 3, 0).
  // A vertex shared equally by both joints ends midway between its rest place and its turned
  // place.
  const std::vector<GmVec> expected = {GmVec(-1, 0, 0), GmVec(1, 0, 0), GmVec(-1, 1, 0),
                                       GmVec(-1, 3, 0), GmVec(0, 1, 0), GmVec(1, 2, 0)};
  for (size_t v = 0; v < 6; v++) EXPECT_TRUE(near(body.skinned().vertices[v], expected[v])) << v;
}

// The joints of a binding's vertices bound to that joint alone, and the vertices bound to no
// joint of the turned subtree.
struct Split {
  // A vertex can be in neither list, for instance one that mixes the turned joint with another or
  // follows a descendant of it.
  std::vector<size_t> onlyTurned, untouched;
};

// The influences lie in one flat list, so k runs on across vertices and moves by each vertex's
// count. The counts and joint indices must be valid, as they are not checked here.
Split split(const SkinWeight& skin, SkJoint* turned) {
  // Climbs from the joint through its parents, the joint itself included, since turning a joint
  // also moves its descendants. A null joint gives false.
  auto below = [turned](SkJoint* j) {
    for (; j; j = j->parent())
      if (j == turned) return true;
    return false;
  };
  Split s;
  size_t k = 0;
  for (size_t v = 0; v < skin.influenceCounts.size(); v++) {
    bool allTurned = true, noneTurned = true;
    const size_t end = k + size_t(skin.influenceCounts[v]);
    for (; k < end; k++) {
      SkJoint* j = skin.joints[size_t(skin.jointIndices[k])];
      allTurned = allTurned && j == turned;
      noneTurned = noneTurned && !below(j);
    }
    // Without influences the inner loop never runs and allTurned stays true, so the count is
    // checked too. Such a vertex belongs to untouched only.
    if (allTurned && skin.influenceCounts[v] > 0) s.onlyTurned.push_back(v);
    if (noneTurned) s.untouched.push_back(v);
  }
  return s;
}

TEST(ColladaSkinnedMesh, PackagedFilesLoadAndDeform) {
  if (!std::filesystem::exists(kAssimpCollada)) GTEST_SKIP() << "assimp-testmodels is not installed";
  struct Row {
    const char* file;
    size_t joints;
    // Zero means the number is not compared.
    size_t influenceCounts;
    // Its mesh is made of "polygons" elements, which are not read: the model stays empty.
    bool faces;
  };
  for (const Row& row : {Row{"library_animation_clips.dae", 5, 72, false}, Row{"box_nested_animation.dae", 1, 0, true}}) {
    SCOPED_TRACE(row.file);
    ColladaBody body;
    ASSERT_TRUE(body.load(kAssimpCollada + row.file));
    EXPECT_EQ(body.skeleton->joints().size(), row.joints);
    ASSERT_GE(body.mesh->staticMeshes.size(), 1u);
    ASSERT_EQ(body.mesh->skinWeights.size(), 1u);
    const SkinWeight& skin = *body.mesh->skinWeights[0];
    EXPECT_EQ(skin.joints.size(), row.joints);
    for (SkJoint* j : skin.joints) EXPECT_NE(j, nullptr) << "every joint found";
    const int i = body.mesh->findMeshIndex(skin.sourceMesh);
    ASSERT_GE(i, 0) << skin.sourceMesh;
    const GmModel& rest = body.rest(size_t(i));
    if (row.influenceCounts) {
      EXPECT_EQ(skin.influenceCounts.size(), row.influenceCounts);
    }
    EXPECT_EQ(rest.faces.empty(), !row.faces);
    if (!row.faces) continue;
    EXPECT_EQ(rest.vertices.size(), skin.influenceCounts.size());

    body.mesh->update();
    // This has to be a copy: the next update writes into the same vertex list, which after refers
    // to directly.
    const std::vector<GmVec> before = body.skinned(size_t(i)).vertices;
    SkJoint* turned = skin.joints.back();
    const Split s = split(skin, turned);
    ASSERT_FALSE(s.onlyTurned.empty());
    turn(body.skeleton, turned, GmVec(1, 0, 0), 90.0f);
    body.skeleton->update_global_matrices();
    body.mesh->update();
    const std::vector<GmVec>& after = body.skinned(size_t(i)).vertices;
    const size_t j = skin.joints.size() - 1;
    // Scales the tolerance to the model, since float error grows with the coordinates: a first
    // vertex 50 units from the origin allows 50 * 1e-4 = 0.005.
    const float size = std::max(1.0f, before.empty() ? 1.0f : before[0].norm());
    for (size_t v : s.onlyTurned) {
      // Vectors multiply from the left, so the steps read left to right: bind shape, into the
      // joint's space at bind time, then out through its present global matrix. One joint holds
      // the whole weight, so there is no blending.
      const GmVec expected = ((rest.vertices[v] * skin.bindShapeMat) * skin.bindPoseMats[j]) * turned->gmat();
      EXPECT_TRUE(near(after[v], expected, 1e-4f * size)) << v;
    }
    size_t moved = 0;
    // Each comparison adds 0 or 1. A vertex on the turning axis stays where it is, so only one of
    // them is required to move.
    for (size_t v : s.onlyTurned) moved += (after[v] - before[v]).norm() > 1e-3f * size;
    EXPECT_GT(moved, 0u) << "a quarter turn moves its vertices";
    for (size_t v : s.untouched) EXPECT_TRUE(near(after[v], before[v], 1e-4f * size)) << v;
  }
}

TEST(ColladaSkinnedMesh, DuckRegistersItsTexture) {
  if (!std::filesystem::exists(kAssimpCollada)) GTEST_SKIP() << "assimp-testmodels is not installed";
  ColladaBody body;
  ASSERT_TRUE(body.load(kAssimpCollada + "duck.dae"));
  ASSERT_EQ(body.mesh->staticMeshes.size(), 1u);
  const GmModel& duck = body.rest();
  EXPECT_GT(duck.faces.size(), 1000u);
  EXPECT_EQ(duck.texcoords.empty(), false);
  ASSERT_FALSE(duck.diffuse_textures.empty());
  EXPECT_EQ(duck.diffuse_textures.begin()->second, "duckCM.tga");
  EXPECT_NE(AvmTextureManager::singleton().findTexture(0, "duckCM.tga"), nullptr);
  // This file brings geometry and a texture but no skin, and loading must succeed all the same.
  EXPECT_TRUE(body.mesh->skinWeights.empty());
}

}  // namespace
