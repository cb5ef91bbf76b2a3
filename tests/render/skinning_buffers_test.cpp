// The flattened skinning buffers a deformable mesh builds for drawing on the GPU: influence
// packing, vertex splitting at seams, bones shared across bindings, material groups.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "assets/sk_skin_weight.h"
#include "gm/av_test_log_capture.h"
#include "gm/gm_sn.h"
#include "render/deformable_mesh.h"
#include "render/skin_binding_support.h"

namespace {

using Influences = std::vector<std::vector<std::pair<int, float>>>;

// A binding of the named mesh over joints named j0 .. j(n-1) (no joint objects), bind pose i
// scaled by i + 1 so that each can be told apart.
SkinWeight* binding(const std::string& mesh, int joints, const Influences& influences, const std::string& namePrefix = "j") {
  // The joint pointers are null because building the buffers works from names and bind poses. The
  // tests hand the result to a mesh's skinWeights and do not delete it.
  auto* b = new SkinWeight;
  b->sourceMesh = mesh;
  for (int i = 0; i < joints; i++) {
    b->jointNames.push_back(namePrefix + std::to_string(i));
    b->joints.push_back(nullptr);
    GmMat m;
    m.identity();
    // Joint 0 gets 1, joint 1 gets 2 and so on, so a bind pose found in the buffers can be traced
    // to its place in the binding.
    m.e11() = float(i + 1);
    b->bindPoseMats.push_back(m);
  }
  addInfluences(*b, influences);
  return b;
}

// One triangle per three vertices, along x.
GmModel triangles(const std::string& name, int count) {
  GmModel m;
  m.name = name;
  // Vertices 0, 1 and 2 become (0, 0), (1, 0) and (2, 1) in x and y. No two triangles share a
  // vertex, so without seams the buffers have exactly 3 * count vertices.
  for (int i = 0; i < count * 3; i++) m.vertices.push_back(GmVec(float(i), float(i % 3 == 2), 0));
  for (int f = 0; f < count; f++) m.faces.push_back(GmModel::Face(3 * f, 3 * f + 1, 3 * f + 2));
  return m;
}

// The static and the dynamic shape each get their own copy of the model, so changing one leaves
// the other and the caller's model untouched.
void addModel(DeformableMesh& mesh, const GmModel& model) {
  mesh.addMeshPair(new GmSnShape<GmModel>(new GmModel(model)), new GmSnShape<GmModel>(new GmModel(model)));
}

TEST(SkinningBuffers, InfluencesArePackedHeaviestFirstAndRenormalised) {
  // One set of influences for vertex 0, with the bones and weights expected in its eight slots.
  // Unused slots hold bone 0 with weight 0.
  struct Row {
    const char* what;
    std::vector<std::pair<int, float>> influences;
    std::vector<int> bones;      // eight
    std::vector<float> weights;  // eight
  };
  // The expected weights are each influence divided by the sum of those kept. For 2 and 6 the sum
  // is 8, so joint 4 comes first with 0.75 and joint 3 follows with 0.25. In the last row joints 6
  // and 7 weigh the same and are expected in the order given.
  const std::vector<Row> rows = {
      {"sorted", {{0, 0.5f}, {1, 0.3f}, {2, 0.2f}}, {0, 1, 2, 0, 0, 0, 0, 0}, {0.5f, 0.3f, 0.2f, 0, 0, 0, 0, 0}},
      {"reversed", {{2, 0.2f}, {1, 0.3f}, {0, 0.5f}}, {0, 1, 2, 0, 0, 0, 0, 0}, {0.5f, 0.3f, 0.2f, 0, 0, 0, 0, 0}},
      {"mixed", {{1, 0.3f}, {2, 0.2f}, {0, 0.5f}}, {0, 1, 2, 0, 0, 0, 0, 0}, {0.5f, 0.3f, 0.2f, 0, 0, 0, 0, 0}},
      {"unnormalised", {{3, 2.0f}, {4, 6.0f}}, {4, 3, 0, 0, 0, 0, 0, 0}, {0.75f, 0.25f, 0, 0, 0, 0, 0, 0}},
      // Nine: the lightest (joint 8, 0.1) goes, the other eight sum to 3.6.
      {"nine",
       {{8, 0.1f}, {0, 0.8f}, {1, 0.7f}, {2, 0.6f}, {3, 0.5f}, {4, 0.4f}, {5, 0.3f}, {6, 0.15f}, {7, 0.15f}},
       {0, 1, 2, 3, 4, 5, 6, 7},
       {0.8f / 3.6f, 0.7f / 3.6f, 0.6f / 3.6f, 0.5f / 3.6f, 0.4f / 3.6f, 0.3f / 3.6f, 0.15f / 3.6f, 0.15f / 3.6f}},
  };
  for (const Row& row : rows) {
    // Each row needs a new mesh, because a mesh builds its buffers only once.
    DeformableMesh mesh;
    addModel(mesh, triangles("m", 1));
    // Nine joints are enough for every row. The other two vertices just follow joint 0 and are not
    // checked.
    mesh.skinWeights.push_back(binding("m", 9, {row.influences, {{0, 1.0f}}, {{0, 1.0f}}}));
    ASSERT_TRUE(mesh.buildSkinningBuffers()) << row.what;
    for (int i = 0; i < 8; i++) {
      // The eight slots are spread over two buffers of four components: slot 5 is component 1 of
      // buffer 1. The float buffer must hold the same bone ids.
      EXPECT_EQ(mesh.boneIDBuffer[i / 4][0][i % 4], row.bones[i]) << row.what << " " << i;
      EXPECT_FLOAT_EQ(mesh.boneIDFloatBuffer[i / 4][0][i % 4], float(row.bones[i])) << row.what << " " << i;
      EXPECT_NEAR(mesh.boneWeightBuffer[i / 4][0][i % 4], row.weights[i], 1e-6f) << row.what << " " << i;
    }
  }
}

TEST(SkinningBuffers, VerticesWithoutUsableInfluencesStayAtRest) {
  DeformableMesh mesh;
  addModel(mesh, triangles("m", 1));
  // Vertex 0 weighs nothing, vertex 1 has no influence, vertex 2 has no entry at all.
  mesh.skinWeights.push_back(binding("m", 2, {{{1, 0.0f}}, {}}));
  ASSERT_TRUE(mesh.buildSkinningBuffers());
  // The rest bone comes after the binding's own joints, so its index is 2. It has no joint and an
  // identity bind pose, which leaves a vertex fully weighted to it where the model put it.
  ASSERT_EQ(mesh.boneJoints.size(), 3u) << "two joints and the rest bone";
  EXPECT_EQ(mesh.boneJoints[2], nullptr);
  GmMat identity;
  identity.identity();
  EXPECT_EQ(mesh.boneBindPoses[2], identity);
  for (int v = 0; v < 3; v++) {
    EXPECT_EQ(mesh.boneIDBuffer[0][v][0], 2) << v;
    EXPECT_FLOAT_EQ(mesh.boneWeightBuffer[0][v][0], 1.0f) << v;
    EXPECT_FLOAT_EQ(mesh.boneWeightBuffer[0][v][1], 0.0f) << v;
    // Without seams the buffer keeps the model's vertex order, so the same index can be used on
    // both sides.
    EXPECT_EQ(mesh.posBuffer[v], mesh.staticMeshes[0]->shape().vertices[v]) << v;
  }
}

// A unit cube whose faces each use their own normal: every corner is used with three normals.
GmModel cube() {
  GmModel m;
  m.name = "cube";
  // The three bits of i are the x, y and z coordinates: corner 5, binary 101, lies at (1, 0, 1).
  for (int i = 0; i < 8; i++) m.vertices.push_back(GmVec(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)));
  // Corners run counter-clockwise seen from outside, in agreement with the normal of the same row.
  // Each quad is cut into the triangles 0-1-2 and 0-2-3 below.
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  const GmVec normals[6] = {GmVec(0, 0, -1), GmVec(0, 0, 1), GmVec(0, -1, 0),
                            GmVec(0, 1, 0),  GmVec(-1, 0, 0), GmVec(1, 0, 0)};
  for (int q = 0; q < 6; q++) {
    m.normals.push_back(normals[q]);
    m.faces.push_back(GmModel::Face(quads[q][0], quads[q][1], quads[q][2]));
    m.faces.push_back(GmModel::Face(quads[q][0], quads[q][2], quads[q][3]));
    // Both triangles of a side use normal q at all corners, so the side's four corners can be
    // shared between them but not with the neighbouring sides.
    m.face_normals.push_back(GmModel::Face(q, q, q));
    m.face_normals.push_back(GmModel::Face(q, q, q));
  }
  return m;
}

TEST(SkinningBuffers, SeamsSplitVerticesThatSharePositionAndBones) {
  DeformableMesh mesh;
  addModel(mesh, cube());
  Influences influences;
  // Even corners follow joint 0 and odd ones joint 1, so a split copy that lost its own bone would
  // show up.
  for (int v = 0; v < 8; v++) influences.push_back({{v % 2, 1.0f}});
  mesh.skinWeights.push_back(binding("cube", 2, influences));
  ASSERT_TRUE(mesh.buildSkinningBuffers());
  // 8 corners with 3 normals each make 24 vertices, fewer than the 36 triangle corners because the
  // two triangles of a side share two of theirs.
  ASSERT_EQ(mesh.posBuffer.size(), 24u);
  ASSERT_EQ(mesh.triBuffer.size(), 12u);
  const GmModel& rest = mesh.staticMeshes[0]->shape();
  // Every corner of every face lands on a buffer vertex at its position with its face's normal
  // and its own bone.
  std::vector<int> uses(24, 0);
  // Relies on triBuffer keeping the order of the model's faces and their corners, so that entry
  // [f][c] is the same corner in both.
  for (size_t f = 0; f < 12; f++) {
    for (int c = 0; c < 3; c++) {
      const int t = mesh.triBuffer[f][c];
      const int v = rest.faces[f][c];
      uses[size_t(t)]++;
      EXPECT_EQ(mesh.posBuffer[size_t(t)], rest.vertices[size_t(v)]);
      EXPECT_EQ(mesh.normalBuffer[size_t(t)], rest.normals[size_t(rest.face_normals[f][c])]);
      EXPECT_EQ(mesh.boneIDBuffer[0][size_t(t)][0], v % 2);
      EXPECT_FLOAT_EQ(mesh.boneWeightBuffer[0][size_t(t)][0], 1.0f);
    }
  }
  // With exactly 24 vertices expected, an unused one would mean that a wanted combination of
  // corner and normal is missing.
  for (int t = 0; t < 24; t++) EXPECT_GT(uses[size_t(t)], 0) << "buffer vertex " << t << " is used";
  EXPECT_FALSE(mesh.dynamicMeshes[0]->visible()) << "the GPU draws it instead";
}

TEST(SkinningBuffers, BonesMaterialsAndGroupsAcrossBindings) {
  DeformableMesh mesh;
  GmModel a = triangles("a", 3);
  a.materials.resize(2);
  a.materials[1].diffuse.set(10, 20, 30, 255);
  a.material_names = {"plain", "skin"};  // a's displayed copy names them
  a.diffuse_textures["skin"] = "skin.png";
  a.normal_textures["skin"] = "skin_n.png";
  // One triangle for each outcome: the second material, the first, and an index past the two that
  // exist.
  a.face_materials = {1, 0, 7};  // 7 is none of a's: the default group
  GmModel b = triangles("b", 1);  // no materials at all: the default group
  addModel(mesh, a);
  addModel(mesh, b);
  mesh.skinWeights.push_back(binding("a", 2, Influences(9, {{1, 1.0f}})));
  SkinWeight* second = binding("b", 3, Influences(3, {{0, 1.0f}}));
  // Reorders the names so that the binding's local joint numbers differ from the shared bone
  // numbers: its joint 0 is j1, which the first binding has already added.
  second->jointNames = {"j1", "k", "j0"};
  // In this binding j1's pose has e11 = 1 and e22 = 5, against 2 and 1 in the first. The checks
  // below can thus tell which pose was kept.
  second->bindPoseMats[0].e22() = 5.0f;  // j1 again, with another bind pose
  mesh.skinWeights.push_back(second);
  mesh.skinWeights.push_back(binding("missing", 1, Influences(3, {{0, 1.0f}})));
  SkinWeight* broken = binding("b", 1, Influences(3, {{0, 1.0f}}));
  // The binding has a single joint, so index 40 is out of range and the binding is left out with a
  // log line. The build still succeeds with the good ones.
  broken->jointIndices[2] = 40;
  mesh.skinWeights.push_back(broken);
  AvTestLogCapture log;
  ASSERT_TRUE(mesh.buildSkinningBuffers());
  EXPECT_EQ(log.lines.size(), 1u) << "the broken binding is named, the missing mesh is not";

  // Bones are numbered in the order their names first appear: j0 and j1 from the first binding,
  // then k. Names seen again reuse their number.
  EXPECT_EQ(mesh.boneIndexMap, (std::map<std::string, int>{{"j0", 0}, {"j1", 1}, {"k", 2}}));
  ASSERT_EQ(mesh.boneBindPoses.size(), 3u);
  EXPECT_FLOAT_EQ(mesh.boneBindPoses[1].e11(), 2.0f) << "j1's first bind pose";
  EXPECT_FLOAT_EQ(mesh.boneBindPoses[1].e22(), 1.0f);
  // Vertices of the second mesh follow the 9 of the first, so index 9 is b's first vertex and the
  // total is 9 + 3 = 12.
  EXPECT_EQ(mesh.boneIDBuffer[0][9][0], 1) << "b's joint 0 is j1, bone 1";
  EXPECT_EQ(mesh.posBuffer.size(), 12u);

  ASSERT_EQ(mesh.subMeshes.size(), 3u) << "default, plain, skin";
  const MeshSubset& fallback = *mesh.subMeshes[0];
  EXPECT_EQ(fallback.material.diffuse, GmColor(153, 153, 153, 255));
  EXPECT_EQ(fallback.material.shininess, 29);
  // The default group gathers triangles from both meshes: a's third, which names material 7, and
  // b's only one. In the shared triangle buffer these are entries 2 and 3.
  EXPECT_EQ(fallback.numTris, 2);
  EXPECT_EQ(fallback.triBuffer[0], mesh.triBuffer[2]);
  EXPECT_EQ(fallback.triBuffer[1], mesh.triBuffer[3]);
  EXPECT_EQ(mesh.subMeshes[1]->numTris, 1);
  EXPECT_EQ(mesh.subMeshes[1]->triBuffer[0], mesh.triBuffer[1]);
  // Texture names are found through the material's name, "skin". No specular texture was given for
  // it, so that name stays empty.
  const MeshSubset& skin = *mesh.subMeshes[2];
  EXPECT_EQ(skin.material.diffuse, GmColor(10, 20, 30, 255));
  EXPECT_EQ(skin.texName, "skin.png");
  EXPECT_EQ(skin.normalMapName, "skin_n.png");
  EXPECT_EQ(skin.specularMapName, "");
  EXPECT_EQ(skin.triBuffer[0], mesh.triBuffer[0]);

  // Built once: a second call changes nothing, even after the models change.
  mesh.staticMeshes[0]->shape().vertices[0] = GmVec(9, 9, 9);
  // Taken after the model was changed but before the second call, so it holds the positions from
  // the first build.
  const std::vector<GmVec> before = mesh.posBuffer;
  EXPECT_TRUE(mesh.buildSkinningBuffers());
  EXPECT_EQ(mesh.posBuffer, before);
  EXPECT_EQ(mesh.subMeshes.size(), 3u);
}

TEST(SkinningBuffers, NothingToBuildIsRefused) {
  DeformableMesh none;
  addModel(none, triangles("m", 1));
  EXPECT_FALSE(none.buildSkinningBuffers()) << "no bindings";
  DeformableMesh empty;
  GmModel flat = triangles("m", 1);
  flat.faces.clear();
  addModel(empty, flat);
  empty.skinWeights.push_back(binding("m", 1, Influences(3, {{0, 1.0f}})));
  EXPECT_FALSE(empty.buildSkinningBuffers()) << "no faces";
  // A refused build does not mark the buffers as built.
  EXPECT_FALSE(empty.buffersBuilt);
  DeformableMesh outside;
  GmModel bad = triangles("m", 1);
  // The model has vertices 0 to 2, so index 3 is one past the end. This is the only binding, and
  // leaving it out leaves nothing to build.
  bad.faces[0].c = 3;
  addModel(outside, bad);
  outside.skinWeights.push_back(binding("m", 1, Influences(3, {{0, 1.0f}})));
  AvTestLogCapture log;
  EXPECT_FALSE(outside.buildSkinningBuffers()) << "a face past the vertices leaves the binding out";
  EXPECT_EQ(log.lines.size(), 1u);
}

}  // namespace
