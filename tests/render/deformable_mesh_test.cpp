// CPU skinning of deformable meshes and their per-pawn instances.
#include "render/deformable_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "assets/sk_skin_weight.h"
#include "gm/av_test_log_capture.h"
#include "gm/gm_quat.h"
#include "gm/gm_sn.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"
#include "render/skin_binding_support.h"

namespace {

// hip at the origin, knee one unit up, foot one more up; bind poses taken at rest.
struct Rig {
  // Each joint's parent is the one before it, and index -1 makes the hip the root. The reference
  // taken here keeps the skeleton alive until the destructor gives it back, whatever the meshes
  // using it do.
  Rig() {
    skeleton = new SkSkeleton;
    skeleton->ref();
    const char* names[] = {"hip", "knee", "foot"};
    for (int i = 0; i < 3; i++) {
      SkJoint* j = skeleton->add_joint(SkJoint::TypeQuat, i - 1);
      j->name(names[i]);
      if (i > 0) j->offset(GmVec(0, 1, 0));
      j->quat()->active(true);
    }
    skeleton->updateJointMap();
    skeleton->update_global_matrices();
  }
  ~Rig() { skeleton->unref(); }
  SkJoint* joint(int i) const { return skeleton->joints()[size_t(i)]; }
  // Takes radians and replaces the joint's rotation, so an angle of 0 puts the joint back at rest.
  void turn(int i, const GmVec& axis, float angle) {
    joint(i)->quat()->value(GmQuat(axis, angle));
    skeleton->invalidate_global_matrices();
  }
  SkSkeleton* skeleton;
};

GmSnShape<GmModel>* modelNode(const char* name, const std::vector<GmVec>& vertices) {
  auto* node = new GmSnShape<GmModel>;
  node->shape().name = name;
  node->shape().vertices = vertices;
  return node;
}

// Each vertex's influences as (joint, weight) pairs, over the rig's three joints.
SkinWeight* binding(Rig& rig, const char* mesh, const std::vector<std::vector<std::pair<int, float>>>& influences) {
  // The bind poses are the inverses of the joints' present global matrices, so the rig has to
  // stand at rest when this is called. On a turned rig the turned pose would become the bind pose,
  // and the vertices would not move for it.
  auto* b = new SkinWeight;
  b->sourceMesh = mesh;
  for (int i = 0; i < 3; i++) {
    b->jointNames.push_back(rig.joint(i)->name());
    b->joints.push_back(rig.joint(i));
    b->bindPoseMats.push_back(rig.joint(i)->gmat().inverse());
  }
  addInfluences(*b, influences);
  return b;
}

// The textbook form: a weighted sum of three point transforms per influence.
GmVec direct(const SkinWeight& b, const GmVec& p, size_t& k, int count) {
  // The caller's k is advanced past this vertex's influences, so calls must go through the
  // vertices in order. The sum is not divided by the total weight, and each joint used must be
  // non-null.
  GmVec s(0, 0, 0);
  for (int i = 0; i < count; i++, k++) {
    const int j = b.jointIndices[k];
    s += (((p * b.bindShapeMat) * b.bindPoseMats[size_t(j)]) * b.joints[size_t(j)]->gmat()) *
         b.weights[size_t(b.weightIndices[k])];
  }
  return s;
}

// Bounds each component on its own, unlike a distance check. A NaN component fails it.
testing::AssertionResult near(const GmVec& a, const GmVec& b) {
  if (std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", "
                                     << b.y << ", " << b.z << ")";
}
// A macro, so that a failure is reported at the line of the test that used it and more text can be
// streamed on.
#define EXPECT_VEC_NEAR(a, b) EXPECT_TRUE(near(a, b))

// The rig is declared before the mesh, so the mesh is destroyed first, while the rig still holds
// its reference to the skeleton.
struct MeshFixture : testing::Test {
  void SetUp() override {
    mesh.setSkeleton(rig.skeleton);
    mesh.meshVisible = true;
  }
  GmModel& skinned(int i = 0) { return mesh.dynamicMeshes[size_t(i)]->shape(); }
  void addPair(const char* name, const std::vector<GmVec>& vertices) {
    // Two separate nodes with equal vertices: one keeps the rest pose, the other is overwritten by
    // each skinning pass.
    mesh.addMeshPair(modelNode(name, vertices), modelNode(name, vertices));
  }
  Rig rig;
  DeformableMesh mesh;
};

}  // namespace

TEST_F(MeshFixture, BlendedMatricesEqualTheWeightedSumOfTransforms) {
  const std::vector<GmVec> rest = {{0.1f, 0.2f, 0}, {0.3f, 1.1f, -0.2f}, {-0.2f, 1.7f, 0.4f}, {0, 0.5f, 0.5f}};
  addPair("Leg", rest);
  mesh.skinWeights.push_back(binding(rig, "Leg", {{{0, 1.0f}}, {{0, 0.3f}, {1, 0.7f}}, {{1, 0.2f}, {2, 0.8f}},
                                                  {{0, 0.25f}, {1, 0.25f}, {2, 0.5f}}}));
  rig.turn(0, GmVec(0, 0, 1), 0.4f);
  rig.turn(1, GmVec(1, 0, 0), -0.9f);
  rig.turn(2, GmVec(0, 1, 1), 1.3f);
  // The second pass sets a corner entry other than 1, so a shortcut that assumes affine matrices
  // would no longer agree with transforming the points one matrix at a time.
  for (bool projective : {false, true}) {
    SCOPED_TRACE(projective ? "a bind-shape matrix that is not affine" : "affine matrices");
    SkinWeight& b = *mesh.skinWeights[0];
    b.bindShapeMat.identity();
    b.bindShapeMat.set_translation(GmVec(0.1f, 0, 0));
    if (projective) b.bindShapeMat.e[15] = 2.0f;
    mesh.update();
    // Starts again for each pass. With counts of 1, 2, 2 and 3 the vertices begin at influences 0,
    // 1, 3 and 5.
    size_t k = 0;
    for (size_t v = 0; v < rest.size(); v++) EXPECT_VEC_NEAR(skinned().vertices[v], direct(b, rest[v], k, b.influenceCounts[v]));
  }
  EXPECT_TRUE(mesh.dynamicMeshes[0]->changed());
  EXPECT_EQ(mesh.staticMeshes[0]->shape().vertices, rest) << "the rest pose is only read";
}

// The vertex loops the affine path can take: the portable one, and AVX2/FMA where the
// processor has it. The choice is restored afterwards.
struct SkinningLoops {
  // The choice of loop is shared by the whole process. Restoring it in the destructor also covers
  // a test that leaves early through a failed ASSERT.
  SkinningLoops() : initial(skinningAvx2()) {}
  ~SkinningLoops() { setSkinningAvx2(initial); }
  // The setter returns whether the wide loop is now in use, so asking for it is also the probe.
  // That switches it on, hence the reset before returning.
  std::vector<bool> available() const {
    std::vector<bool> loops = {false};
    if (setSkinningAvx2(true)) loops.push_back(true);
    setSkinningAvx2(initial);
    return loops;
  }
  bool initial;
};

// Influence counts 0 to 6 (the wide loop takes up to four without a loop, more with one), a
// joint missing for some vertices, weights that do not sum to 1.
TEST_F(MeshFixture, BothVertexLoopsGiveTheSamePositions) {
  SkinningLoops loops;
  if (loops.available().size() < 2) GTEST_SKIP() << "this processor has no AVX2 and FMA";
  std::vector<GmVec> rest;
  std::vector<std::vector<std::pair<int, float>>> influences;
  for (int v = 0; v < 41; v++) {
    rest.push_back(GmVec(0.1f * float(v % 5) - 0.2f, 0.05f * float(v), 0.3f - 0.02f * float(v)));
    std::vector<std::pair<int, float>> vertex;
    // Vertex 5, for example, gets five influences on joints 2, 0, 1, 2, 0 with weights 0.10 to
    // 0.62, which sum to 1.8. A joint can thus occur twice in one vertex.
    for (int i = 0; i < v % 7; i++) vertex.push_back({(v + i) % 3, 0.1f + 0.13f * float((v * 3 + i) % 5)});
    influences.push_back(vertex);
  }
  addPair("Leg", rest);
  SkinWeight* b = binding(rig, "Leg", influences);
  mesh.skinWeights.push_back(b);
  rig.turn(0, GmVec(0, 0, 1), 0.4f);
  rig.turn(1, GmVec(1, 0, 0), -0.9f);
  rig.turn(2, GmVec(0, 1, 1), 1.3f);
  for (bool missing : {false, true}) {
    SCOPED_TRACE(missing ? "the foot missing" : "every joint found");
    b->joints[2] = missing ? nullptr : rig.joint(2);
    std::vector<std::vector<GmVec>> results;
    for (bool wide : {false, true}) {
      ASSERT_EQ(setSkinningAvx2(wide), wide);
      // Wipes the previous loop's output, so a vertex that the second loop fails to write cannot
      // pass with the first loop's result. Vertices without influences must therefore be written
      // as well.
      for (GmVec& p : skinned().vertices) p = GmVec(9, 9, 9);
      mesh.update();
      results.push_back(skinned().vertices);
    }
    size_t k = 0;
    for (size_t v = 0; v < rest.size(); v++) {
      SCOPED_TRACE("vertex " + std::to_string(v));
      EXPECT_VEC_NEAR(results[1][v], results[0][v]);
      const int count = b->influenceCounts[v];
      // The direct form reads every joint's matrix, so it cannot be used while the foot is null.
      // Then only the agreement of the two loops is checked.
      if (!missing && count > 0) {
        float total = 0;
        // Summed before the call below, because direct moves k on to the next vertex.
        for (int i = 0; i < count; i++) total += b->weights[size_t(b->weightIndices[k + size_t(i)])];
        EXPECT_VEC_NEAR(results[1][v], direct(b[0], rest[v], k, count)) << "weights " << total;
      } else {
        // Nothing else advances k on this path, and the next vertex would otherwise read this
        // one's influences.
        k += size_t(count);
      }
      if (count == 0) { EXPECT_VEC_NEAR(results[1][v], rest[v]) << "no influence: stays"; }
    }
  }
}

// Nothing derived from the weights outlives a frame: weights and joints edited in place after
// a frame show in the next one, whichever loop runs.
TEST_F(MeshFixture, WeightsAndJointsEditedInPlaceShowInTheNextFrame) {
  SkinningLoops loops;
  for (bool wide : loops.available()) {
    SCOPED_TRACE(wide ? "AVX2 loop" : "portable loop");
    setSkinningAvx2(wide);
    // A new mesh for each loop, so the edits made to the binding in one pass do not reach the
    // next.
    DeformableMesh m;
    m.meshVisible = true;
    m.setSkeleton(rig.skeleton);
    const std::vector<GmVec> rest = {{0.5f, 1.5f, 0}, {0.2f, 0.7f, 0.1f}};
    m.addMeshPair(modelNode("Leg", rest), modelNode("Leg", rest));
    m.skinWeights.push_back(binding(rig, "Leg", {{{1, 1.0f}}, {{0, 0.5f}, {1, 0.5f}}}));
    SkinWeight& b = *m.skinWeights[0];
    rig.turn(1, GmVec(0, 0, 1), float(M_PI / 2));
    m.update();
    // Relative to the knee at (0, 1, 0) the vertex lies at (0.5, 0.5). The quarter turn makes that
    // (-0.5, 0.5), which is (-0.5, 1.5) in the world.
    EXPECT_VEC_NEAR(m.dynamicMeshes[0]->shape().vertices[0], GmVec(-0.5f, 1.5f, 0));
    b.jointIndices[0] = 0;  // vertex 0 now follows the unturned hip
    b.weights[1] = 1.0f;    // vertex 1 all hip...
    b.weights[2] = 0.0f;    // ...and nothing of the knee
    // The knee is still turned here, so both vertices return to rest only if the edited index and
    // weights are read afresh.
    m.update();
    EXPECT_VEC_NEAR(m.dynamicMeshes[0]->shape().vertices[0], rest[0]);
    EXPECT_VEC_NEAR(m.dynamicMeshes[0]->shape().vertices[1], rest[1]);
    rig.turn(1, GmVec(0, 0, 1), 0);
    rig.skeleton->update_global_matrices();  // the next binding's bind poses are taken at rest
  }
}

TEST_F(MeshFixture, AWeightOneVertexFollowsItsJointExactly) {
  addPair("Leg", {{0.5f, 1.5f, 0}});
  mesh.skinWeights.push_back(binding(rig, "Leg", {{{1, 1.0f}}}));
  rig.turn(1, GmVec(0, 0, 1), float(M_PI / 2));
  mesh.update();
  // The expected value below reads the knee's matrix directly, so the global matrices are brought
  // up to date first.
  rig.skeleton->update_global_matrices();
  EXPECT_VEC_NEAR(skinned().vertices[0], GmVec(0.5f, 1.5f, 0) * mesh.skinWeights[0]->bindPoseMats[1] * rig.joint(1)->gmat());
  EXPECT_VEC_NEAR(skinned().vertices[0], GmVec(-0.5f, 1.5f, 0)) << "a quarter turn about the knee";
}

TEST_F(MeshFixture, VerticesWithoutABindingOrWithoutJointsKeepTheirPlace) {
  // Vertex 0 bound to the knee; 1 to a missing joint and the knee; 2 to the missing joint only;
  // 3 without influences; 4 past the influence counts.
  const std::vector<GmVec> rest = {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}};
  addPair("Leg", rest);
  SkinWeight* b = binding(rig, "Leg", {{{1, 1.0f}}, {{2, 0.5f}, {1, 0.5f}}, {{2, 1.0f}}, {}});
  b->joints[2] = nullptr;
  mesh.skinWeights.push_back(b);
  // A value that skinning would not produce, so finding it again shows that the vertex was not
  // written at all, not even with its rest position.
  skinned().vertices[4] = GmVec(9, 9, 9);
  rig.turn(1, GmVec(0, 0, 1), float(M_PI / 2));
  mesh.update();
  EXPECT_VEC_NEAR(skinned().vertices[0], GmVec(0, 2, 0));
  // The knee's half weight is divided by the 0.5 that was found. Without that division the vertex
  // would shrink towards the origin, to (0, 1, 0).
  EXPECT_VEC_NEAR(skinned().vertices[1], GmVec(0, 2, 0)) << "weighted over the joints found";
  EXPECT_VEC_NEAR(skinned().vertices[2], rest[2]) << "no joint found";
  EXPECT_VEC_NEAR(skinned().vertices[3], rest[3]) << "no influence";
  EXPECT_VEC_NEAR(skinned().vertices[4], GmVec(9, 9, 9)) << "past the influence counts: left alone";
}

TEST_F(MeshFixture, BindingsWithIndicesOutsideTheirListsAreNotUsedUntilMended) {
  struct Case {
    const char* what;
    void (*spoil)(SkinWeight&);
  };
  // Each case spoils one entry of an otherwise valid binding. The rig has three joints, so 3 is
  // the first joint index out of range.
  const Case cases[] = {
      {"counts beyond the index lists", [](SkinWeight& b) { b.influenceCounts[0] = 2000000000; }},
      {"a negative count", [](SkinWeight& b) { b.influenceCounts[0] = -1; }},
      {"a joint index past the joints", [](SkinWeight& b) { b.jointIndices[0] = 3; }},
      {"a weight index past the weights", [](SkinWeight& b) { b.weightIndices[0] = -5; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeformableMesh m;
    m.meshName = "legs.dae";
    m.meshVisible = true;
    m.setSkeleton(rig.skeleton);
    m.addMeshPair(modelNode("Leg", {{1, 1, 0}}), modelNode("Leg", {{1, 1, 0}}));
    m.skinWeights.push_back(binding(rig, "Leg", {{{1, 1.0f}}}));
    c.spoil(*m.skinWeights[0]);
    rig.turn(1, GmVec(0, 0, 1), float(M_PI / 2));
    AvTestLogCapture log;
    m.update();
    // The second frame meets the same bad binding and must not log it again.
    m.update();
    ASSERT_EQ(log.lines.size(), 1u) << "said once";
    EXPECT_NE(log.lines[0].find("Leg"), std::string::npos);
    EXPECT_NE(log.lines[0].find("legs.dae"), std::string::npos);
    // The knee is turned, so a vertex still at its rest place shows that the whole binding was
    // passed over.
    EXPECT_VEC_NEAR(m.dynamicMeshes[0]->shape().vertices[0], GmVec(1, 1, 0));
    rig.turn(1, GmVec(0, 0, 1), 0);
  }
  // A binding completed later (joint names filled in after the first frame) is checked again.
  addPair("Leg", {{1, 1, 0}});
  SkinWeight* b = binding(rig, "Leg", {{{1, 1.0f}}});
  // With the joint lists empty, joint index 1 is out of range, so the first frame refuses the
  // binding and logs it.
  b->jointNames.clear();
  b->joints.clear();
  b->bindPoseMats.clear();
  mesh.skinWeights.push_back(b);
  AvTestLogCapture log;
  mesh.update();
  EXPECT_EQ(log.lines.size(), 1u);
  SkinWeight* full = binding(rig, "Leg", {{{1, 1.0f}}});
  // The lists are copied into the same binding object that was refused, so an earlier refusal must
  // not be final. The joints belong to the skeleton, and the copied pointers stay valid after full
  // is deleted.
  b->jointNames = full->jointNames;
  b->joints = full->joints;
  b->bindPoseMats = full->bindPoseMats;
  delete full;
  rig.turn(1, GmVec(0, 0, 1), float(M_PI / 2));
  mesh.update();
  EXPECT_VEC_NEAR(skinned().vertices[0], GmVec(0, 2, 0));
}

TEST_F(MeshFixture, MorphTargetsRedirectABinding) {
  addPair("Smile", {{1, 1, 0}});
  addPair("Frown", {{1, 1, 0}});
  addPair("Body", {{1, 1, 0}});
  addPair("Hidden", {{1, 1, 0}});
  // A binding whose source mesh is a key of this map skins every mesh listed under it, so one
  // binding moves both Smile and Frown.
  mesh.morphTargets["Body-morph"] = {"Smile", "Frown"};
  mesh.morphTargets["Hidden-morph"] = {};
  mesh.skinWeights.push_back(binding(rig, "Body-morph", {{{1, 1.0f}}}));
  mesh.skinWeights.push_back(binding(rig, "Hidden-morph", {{{1, 1.0f}}}));
  // This name is neither a mesh nor a morph key, and the update has to pass over it.
  mesh.skinWeights.push_back(binding(rig, "Nowhere", {{{1, 1.0f}}}));
  rig.turn(1, GmVec(0, 0, 1), float(M_PI / 2));
  mesh.update();
  EXPECT_VEC_NEAR(skinned(0).vertices[0], GmVec(0, 2, 0));
  EXPECT_VEC_NEAR(skinned(1).vertices[0], GmVec(0, 2, 0));
  EXPECT_VEC_NEAR(skinned(2).vertices[0], GmVec(1, 1, 0)) << "not a target of the morph binding";
  EXPECT_VEC_NEAR(skinned(3).vertices[0], GmVec(1, 1, 0)) << "an empty target list skins nothing";
  // Names match without regard to case, but only as a whole.
  EXPECT_EQ(mesh.findMeshIndex("FROWN"), 1);
  EXPECT_EQ(mesh.findMeshIndex("Frow"), -1);
}

TEST_F(MeshFixture, TwoInstancesFollowTwoDifferentlyPosedSkeletons) {
  addPair("Leg", {{1, 1, 0}});
  // The binding's joint pointers belong to the first rig, yet b must follow the other skeleton. An
  // instance therefore has to use its own skeleton's joints, not those stored in the shared
  // binding.
  mesh.skinWeights.push_back(binding(rig, "Leg", {{{1, 1.0f}}}));
  Rig other;
  auto* root = new GmSnGroup;
  root->ref();
  DeformableMeshInstance a, b;
  a.setSkeleton(rig.skeleton);
  b.setSkeleton(other.skeleton);
  a.setDeformableMesh(&mesh, root);
  b.setDeformableMesh(&mesh, root);
  EXPECT_EQ(root->size(), 2);
  a.setVisibility(1);
  b.setVisibility(1);
  rig.turn(1, GmVec(0, 0, 1), float(M_PI / 2));
  other.turn(1, GmVec(0, 0, 1), -float(M_PI / 2));
  a.update();
  b.update();
  EXPECT_VEC_NEAR(a.meshNodes[0]->shape().vertices[0], GmVec(0, 2, 0));
  // The vertex is one unit to the right of the knee. Turned by minus a quarter it hangs one unit
  // below, at the origin.
  EXPECT_VEC_NEAR(b.meshNodes[0]->shape().vertices[0], GmVec(0, 0, 0));

  // A value of -1 does not hide the instance, while 0 does.
  b.setVisibility(-1);
  EXPECT_TRUE(b.visible);
  b.setVisibility(0);
  // Had the hidden instance been skinned with the knee back at rest, its vertex would be at (1, 1,
  // 0). Keeping the old position proves the update was skipped.
  other.turn(1, GmVec(0, 0, 1), 0);
  b.update();
  EXPECT_VEC_NEAR(b.meshNodes[0]->shape().vertices[0], GmVec(0, 0, 0)) << "hidden instances are not skinned";
  EXPECT_FALSE(b.meshNodes[0]->visible());

  // A null mesh is ignored, and the present mesh and its node stay in place.
  b.setDeformableMesh(nullptr);
  EXPECT_EQ(b.mesh, &mesh);
  EXPECT_EQ(b.meshNodes.size(), 1u);
  AvTestLogCapture log;
  // A null skeleton is refused with one log line each by the instance and the mesh, and both keep
  // the one they had.
  b.setSkeleton(nullptr);
  mesh.setSkeleton(nullptr);
  EXPECT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(b.skeleton, other.skeleton);
  EXPECT_EQ(mesh.getSkeleton(), rig.skeleton);
  // Both instances are destroyed after this line, when the test no longer holds the root group.
  root->unref();
}

TEST_F(MeshFixture, AnInstanceOutlivingItsRootGroupsOtherHoldersIsSafe) {
  addPair("Leg", {{1, 1, 0}});
  auto* root = new GmSnGroup;
  root->ref();
  auto* instance = new DeformableMeshInstance;
  instance->setDeformableMesh(&mesh, root);
  root->remove_all();  // a scene reset empties and lets go of its root group
  root->unref();
  // The destructor meets a group that no longer contains the instance's nodes and that the test
  // has let go of. There is nothing to compare: the test passes if this does not crash.
  delete instance;
}

TEST(SkinWeight, NormalizeWeightsScalesEachVertexAndLeavesZeroSumsAlone) {
  SkinWeight b;
  b.weights = {1, 3, 0, 0, 2};
  b.influenceCounts = {2, 2, 1};
  b.weightIndices = {0, 1, 2, 3, 4};
  b.jointIndices = {0, 0, 0, 0, 0};
  b.normalizeWeights();
  // The first vertex's weights sum to 4, giving 1/4 and 3/4. The second sums to 0 and is left
  // alone, since dividing would give NaN. The third becomes 2/2 = 1.
  EXPECT_EQ(b.weights, (std::vector<float>{0.25f, 0.75f, 0, 0, 1}));
}
