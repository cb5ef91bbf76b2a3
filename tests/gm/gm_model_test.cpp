/*
 * Checks a triangle mesh model from its in-memory lists through to its file formats. Faces refer
 * to vertices, normals, texture coordinates and materials by index, so much of the testing is
 * about those lists staying in step when elements are dropped, merged, appended or inverted. The
 * vertex and normal merges are compared with plain pair loops that define the expected result.
 * Text goes through in-memory strings, while OBJ, MTL and VRML go through scratch files. Line
 * sets, point sets and lights are covered at the end.
 */
#include "gm/gm_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "gm/av_test_log_capture.h"
#include "gm/gm_box.h"
#include "gm/gm_cylinder.h"
#include "gm/gm_input.h"
#include "gm/gm_line.h"
#include "gm/gm_light.h"
#include "gm/gm_lines.h"
#include "gm/gm_output.h"
#include "gm/gm_points.h"
#include "gm/gm_sphere.h"
#include "gm/gm_string.h"
#include "support/scratch_dir.h"

namespace {

using Face = GmModel::Face;

// Sets just the two lists and does not validate, so a test can start from indices that are out of
// range.
GmModel triangles(std::vector<GmVec> vertices, std::vector<Face> faces) {
  GmModel m;
  m.vertices = std::move(vertices);
  m.faces = std::move(faces);
  return m;
}

// The text is copied into a std::string on return, before the string that the writer filled goes
// out of scope.
std::string saved(const GmModel& m) {
  GmString s;
  GmOutput out(s);
  EXPECT_TRUE(m.save(out));
  return (const char*)s;
}

// The input reads from the caller's text, which outlives the call because it is held by reference.
bool loaded(const std::string& text, GmModel& m) {
  GmInput in(text.c_str(), 0);
  return m.load(in);
}

// Covers the fields the text format carries. Derived or side data such as material_faces, tangents
// and texture names is not compared.
void expect_same(const GmModel& a, const GmModel& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.culling, b.culling);
  EXPECT_EQ(a.vertices, b.vertices);
  EXPECT_EQ(a.normals, b.normals);
  // A fatal check, because the loop below indexes both lists with one length.
  ASSERT_EQ(a.texcoords.size(), b.texcoords.size());
  for (size_t i = 0; i < a.texcoords.size(); i++) {
    EXPECT_EQ(a.texcoords[i].x, b.texcoords[i].x);
    EXPECT_EQ(a.texcoords[i].y, b.texcoords[i].y);
  }
  EXPECT_EQ(a.faces, b.faces);
  EXPECT_EQ(a.face_normals, b.face_normals);
  EXPECT_EQ(a.face_texcoords, b.face_texcoords);
  EXPECT_EQ(a.face_materials, b.face_materials);
  EXPECT_EQ(a.materials, b.materials);
  EXPECT_EQ(a.material_names, b.material_names);
}

// Binary mode keeps line ends such as \r\n exactly as the test wrote them. The temporary stream
// closes at the end of its statement, so the file is complete before the path is returned.
std::string write_file(const ScratchDir& dir, const std::string& name, const std::string& text) {
  const std::string path = dir.file(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

}  // namespace

// ---- the model

TEST(GmModelTest, ValidateMakesThePerFaceListsConsistent) {
  // Without vertices nothing can be drawn, so validation resets the whole model, putting the name
  // and culling back to their defaults.
  GmModel noVertices = triangles({}, {Face(0, 1, 2)});
  noVertices.name = "gone";
  noVertices.culling = false;
  noVertices.validate();
  EXPECT_TRUE(noVertices.faces.empty());
  EXPECT_EQ(noVertices.name, "");
  EXPECT_TRUE(noVertices.culling);

  GmModel m = triangles({GmVec(0, 0, 0), GmVec(1, 0, 0), GmVec(0, 1, 0)},
                        {Face(0, 1, 2), Face(0, 2, 1), Face(1, 2, 0)});
  // Materials are present but no face says which it uses, so validation assigns the first one to
  // all three faces.
  m.materials.resize(2);
  m.material_names = {"skin", "cloth"};
  m.face_normals = {Face(0, 0, 0)};  // not one per face: dropped with the normals
  m.normals = {GmVec(0, 0, 1)};
  m.validate();
  EXPECT_EQ(m.face_materials, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(m.material_faces["skin"], (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(m.normals.empty());
  EXPECT_TRUE(m.face_normals.empty());

  // There are just two materials, so index 5 matches none and face 2 is listed under "none".
  m.face_materials[2] = 5;
  m.validate();
  m.validate();  // a second pass lists every face once
  EXPECT_EQ(m.material_faces["skin"], (std::vector<int>{0, 1}));
  EXPECT_EQ(m.material_faces["none"], (std::vector<int>{2}));
}

TEST(GmModelTest, ValidateDropsFacesNamingElementsThatAreNotThere) {
  GmModel m = triangles({GmVec(0, 0, 0), GmVec(1, 0, 0), GmVec(0, 1, 0)},
                        {Face(0, 1, 2), Face(0, 1, 3), Face(-1, 1, 2), Face(2, 1, 0)});
  m.texcoords = {GmVec2(0, 0), GmVec2(1, 1)};
  m.face_texcoords = {Face(0, 1, 0), Face(0, 1, 1), Face(1, 1, 1), Face(0, 0, 2)};
  m.materials.resize(4);
  // A different material for each face shows which face's entry survives in the shortened list.
  m.face_materials = {0, 1, 2, 3};
  AvTestLogCapture log;
  m.validate();
  // Face 1 names vertex 3, face 2 vertex -1, face 3 texture coordinate 2.
  EXPECT_EQ(m.faces, (std::vector<Face>{Face(0, 1, 2)}));
  EXPECT_EQ(m.face_texcoords, (std::vector<Face>{Face(0, 1, 0)}));
  EXPECT_EQ(m.face_materials, (std::vector<int>{0}));
  // The three dropped faces are reported in a single line that gives their number.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("3 face(s)"), std::string::npos) << log.lines[0];
}

TEST(GmModelTest, RedundantMaterialsMergeOnlyWithTheSameName) {
  GmModel m = triangles({GmVec(0, 0, 0), GmVec(1, 0, 0), GmVec(0, 1, 0)},
                        {Face(0, 1, 2), Face(0, 1, 2), Face(0, 1, 2), Face(0, 1, 2)});
  GmMaterial red;
  red.diffuse = GmColor(255, 0, 0, 255);
  // The first three look alike, but the name is part of the comparison: the two called "a" merge,
  // "b" stays separate, and the unreferenced fourth is dropped. Index 7 has no material and
  // becomes -1.
  m.materials = {red, red, red, GmMaterial()};
  m.material_names = {"a", "a", "b", "unused"};
  m.face_materials = {0, 1, 2, 7};
  m.remove_redundant_materials();
  EXPECT_EQ(m.face_materials, (std::vector<int>{0, 0, 1, -1}));
  EXPECT_EQ(m.materials.size(), 2u);
  EXPECT_EQ(m.material_names, (std::vector<std::string>{"a", "b"}));

  // No face uses a material: the model saves and loads back as it is, with no per-face list.
  m.face_materials = {-1, 5, -1, -1};
  m.remove_redundant_materials();
  EXPECT_TRUE(m.materials.empty());
  EXPECT_TRUE(m.material_names.empty());
  EXPECT_TRUE(m.face_materials.empty());
}

TEST(GmModelTest, ScaleAndTranslateWorkFromTheSavedVertices) {
  GmModel m = triangles({GmVec(1, 2, 3)}, {});
  // Each call starts again from the vertices as first given, so scaling by 2 and then by 3 gives 3
  // times, not 6, and the later translation starts from (1, 2, 3).
  m.scale(2);
  m.scale(3);
  EXPECT_EQ(m.vertices[0], GmVec(3, 6, 9));
  m.translate(GmVec(1, 0, 0));
  EXPECT_EQ(m.vertices[0], GmVec(2, 2, 3));
  m.restoreOriginalVertices();
  EXPECT_EQ(m.vertices[0], GmVec(1, 2, 3));
}

TEST(GmModelTest, PickingFindsTheNearestFace) {
  // Two parallel squares' triangles at z = 0 and z = 1.
  GmModel m = triangles({GmVec(0, 0, 0), GmVec(1, 0, 0), GmVec(0, 1, 0), GmVec(0, 0, 1), GmVec(1, 0, 1),
                         GmVec(0, 1, 1)},
                        {Face(0, 1, 2), Face(3, 4, 5)});
  // At x = y = 0.25 the line crosses both triangles. It starts at z = 5, so the one at z = 1 is
  // met first.
  const GmLine down(GmVec(0.25f, 0.25f, 5), GmVec(0.25f, 0.25f, -5));
  EXPECT_EQ(m.pick_face(down), 1);
  const GmVec hit = m.intersectLine(down);
  EXPECT_NEAR(hit.x, 0.25f, 1e-6);
  EXPECT_NEAR(hit.z, 1.0f, 1e-6);
  const GmLine miss(GmVec(5, 5, 5), GmVec(5, 5, -5));
  // A miss is -1 from pick_face and the zero vector from intersectLine.
  EXPECT_EQ(m.pick_face(miss), -1);
  EXPECT_EQ(m.intersectLine(miss), GmVec(0, 0, 0));
}

TEST(GmModelTest, TransformingAndInvertingKeepTheListsInStep) {
  GmModel m = triangles({GmVec(0, 0, 0), GmVec(1, 0, 0), GmVec(0, 1, 0)}, {Face(0, 1, 2)});
  m.normals = {GmVec(0, 0, 1)};
  m.face_normals = {Face(0, 0, 0)};
  // Six coordinates let the face use 3, 4 and 5, which cannot be confused with its vertex indices.
  m.texcoords = {GmVec2(0, 0), GmVec2(1, 0), GmVec2(0, 1), GmVec2(1, 1), GmVec2(0, 0), GmVec2(1, 0)};
  m.face_texcoords = {Face(3, 4, 5)};
  GmMat shift;
  shift.identity();
  // Fills the last row, which holds the translation, so vertices move by 5 in x while normals must
  // not.
  shift.setl4(5, 0, 0, 1);
  m.apply_transformation(shift);
  EXPECT_EQ(m.vertices[1], GmVec(6, 0, 0));
  EXPECT_EQ(m.normals[0], GmVec(0, 0, 1));
  m.invert_faces();
  // Swapping the second and third corners reverses the winding; the texture corners have to swap
  // with them or the image would end up on the wrong corners.
  EXPECT_EQ(m.faces[0], Face(0, 2, 1));
  EXPECT_EQ(m.face_texcoords[0], Face(3, 5, 4));
}

TEST(GmModelTest, AddModelAppendsOffsetIndicesAndNames) {
  GmModel a = triangles({GmVec(0, 0, 0), GmVec(1, 0, 0), GmVec(0, 1, 0)}, {Face(0, 1, 2)});
  // The first model has neither normals nor materials and the second has both, so the joined
  // per-face lists need entries for the first model's face too.
  GmModel b = a;
  b.materials.resize(1);
  b.material_names = {"b"};
  b.face_materials = {0};
  b.normals = {GmVec(0, 0, 1)};
  b.face_normals = {Face(0, 0, 0)};
  a.add_model(b);
  EXPECT_EQ(a.vertices.size(), 6u);
  // The second model's indices are raised by the three vertices already present: (0, 1, 2) becomes
  // (3, 4, 5).
  EXPECT_EQ(a.faces[1], Face(3, 4, 5));
  EXPECT_EQ(a.face_normals.size(), 2u);
  EXPECT_EQ(a.face_materials.size(), 2u);
  EXPECT_EQ(a.material_names, (std::vector<std::string>{"b"}));
  a.add_model(GmModel());  // nothing to add
  EXPECT_EQ(a.faces.size(), 2u);
}

// ---- processing and primitives

TEST(GmModelProcessingTest, Primitives) {
  GmModel cylinder;
  GmCylinder c;
  cylinder.make_cylinder(c, 0.25f, true);
  EXPECT_EQ(cylinder.name, "cylinder");
  EXPECT_EQ(cylinder.vertices.size(), 8u);
  EXPECT_EQ(cylinder.faces.size(), 12u);
  EXPECT_EQ(cylinder.normals.size(), 5u);
  for (size_t k = 0; k < 3; k++) EXPECT_NEAR(cylinder.vertices[2 * k].norm(), c.radius, 1e-6);
  // Validation drops faces with bad indices, so an unchanged count of 12 shows there were none.
  cylinder.validate();
  EXPECT_EQ(cylinder.faces.size(), 12u);  // every index is in range

  GmModel box;
  box.make_box(GmBox(GmVec(0, 0, 0), GmVec(1, 2, 3)));
  EXPECT_EQ(box.name, "box");
  EXPECT_EQ(box.vertices[6], GmVec(1, 2, 3));
  EXPECT_EQ(box.vertices[0], GmVec(0, 0, 0));
  EXPECT_EQ(box.faces.size(), 12u);
  // Every face of the box looks outwards.
  GmBox bounds;
  box.get_bounding_box(bounds);
  for (size_t f = 0; f < box.faces.size(); f++) {
    const GmVec centre = (box.vertices[box.faces[f].a] + box.vertices[box.faces[f].b] + box.vertices[box.faces[f].c]) / 3.0f;
    // The vector from the middle of the box to the face's centre points outwards, so a positive
    // product with the normal means correct winding.
    EXPECT_GT(dot(box.face_normal(int(f)), centre - bounds.center()), 0.0f) << f;
  }

  GmModel sphere;
  sphere.make_sphere(GmSphere(), 1.0f);
  EXPECT_EQ(sphere.name, "sphere");
  EXPECT_TRUE(sphere.vertices.empty());
}

TEST(GmModelProcessingTest, EdgesAreEachUndirectedPairOnceInOrder) {
  std::vector<int> edges;
  triangles({GmVec(), GmVec(), GmVec()}, {Face(0, 2, 1)}).make_edges(edges);
  // The result is a flat list of pairs, smaller index first and sorted, whichever way round the
  // face names its corners.
  EXPECT_EQ(edges, (std::vector<int>{0, 1, 0, 2, 1, 2}));
  // The two faces share the edge 1-2, which leaves five edges, or ten numbers. The list still held
  // six numbers from the call before, so this also shows that it is replaced.
  triangles({GmVec(), GmVec(), GmVec(), GmVec()}, {Face(0, 1, 2), Face(2, 1, 3)}).make_edges(edges);
  EXPECT_EQ(edges.size(), 10u);
}

TEST(GmModelProcessingTest, SmoothAveragesAndSplitsAtCreases) {
  // Two faces folded at 90 degrees along the edge (0, 1).
  const GmModel fold = triangles({GmVec(0, 0, 0), GmVec(1, 0, 0), GmVec(0, 1, 0), GmVec(0, 0, 1)},
                                 {Face(0, 1, 2), Face(1, 0, 3)});
  GmModel averaged = fold;
  // A negative limit averages across the fold without splitting, which leaves one normal per
  // vertex; that is why the normal indices equal the vertex indices.
  averaged.smooth(-1);
  ASSERT_EQ(averaged.normals.size(), 4u);
  // The plain mean of the two unit normals, not brought back to length 1: (0, 0.5, 0.5) for this
  // fold.
  const GmVec mean = (fold.face_normal(0) + fold.face_normal(1)) / 2.0f;
  EXPECT_NEAR(averaged.normals[0].x, mean.x, 1e-6);
  EXPECT_NEAR(averaged.normals[0].y, mean.y, 1e-6);
  EXPECT_NEAR(averaged.normals[0].z, mean.z, 1e-6);
  EXPECT_EQ(averaged.face_normals, averaged.faces);

  GmModel split = fold;
  // The limit is well below the fold's right angle, so the faces must not share normals along
  // their common edge.
  split.smooth(0.5f);
  // The two shared vertices get a normal per face; each face's corner there is its own normal.
  EXPECT_EQ(split.normals.size(), 8u);
  for (int f = 0; f < 2; f++) {
    for (int c = 0; c < 3; c++) {
      const GmVec n = split.normals[split.face_normals[f][c]];
      // Vertices 0 and 1 lie on the fold and take the face's own normal. The other two belong to
      // one face each, and their normal is still found at the vertex's own index.
      const GmVec expected = split.faces[f][c] <= 1 ? fold.face_normal(f) : split.normals[split.faces[f][c]];
      EXPECT_NEAR(dist2(n, expected), 0.0f, 1e-10) << f << " " << c;
    }
  }
}

TEST(GmModelProcessingTest, NormalsAndTangents) {
  GmModel one = triangles({GmVec(0, 0, 0), GmVec(1, 0, 0), GmVec(0, 1, 0)}, {Face(0, 1, 2)});
  one.computeNormals();
  for (const GmVec& n : one.normals) EXPECT_EQ(n, GmVec(0, 0, 1));

  // The second face has degenerate texture coordinates: it adds nothing rather than NaN.
  GmModel textured = triangles({GmVec(0, 0, 0), GmVec(1, 0, 0), GmVec(0, 1, 0), GmVec(1, 1, 0)},
                               {Face(0, 1, 2), Face(1, 3, 2)});
  // The second face uses coordinate 3 for its three corners, so its texture area is zero and
  // dividing by it would not give a finite result.
  textured.texcoords = {GmVec2(0, 0), GmVec2(1, 0), GmVec2(0, 1), GmVec2(0, 0)};
  textured.face_texcoords = {Face(0, 1, 2), Face(3, 3, 3)};
  textured.computeTangentBiNormal();
  for (size_t i = 0; i < 4; i++) {
    EXPECT_TRUE(std::isfinite(textured.tangents[i].x) && std::isfinite(textured.binormals[i].y)) << i;
  }
  // The engine's texture convention: u along -x and v along -y for this face.
  EXPECT_NEAR(textured.tangents[0].x, -1.0f, 1e-6);
  EXPECT_NEAR(textured.binormals[0].y, -1.0f, 1e-6);
  // Vertex 3 belongs to the degenerate face alone, so nothing is added to its tangent.
  EXPECT_EQ(textured.tangents[3], GmVec(0, 0, 0));
}

namespace {

// The merges as their plain loops over all pairs: what the grids must reproduce.
void merge_vertices_by_pairs(GmModel& m, float dist) {
  const int n = int(m.vertices.size());
  std::vector<int> rep(n);
  for (int i = 0; i < n; i++) rep[i] = i;
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < i; j++) {
      // The later vertex represents the earlier ones, and if several are near, the last one wins.
      // The comparison is strict, so a distance of 0 merges nothing, not even equal points.
      if (dist2(m.vertices[i], m.vertices[j]) < dist * dist) rep[j] = i;
    }
  }
  for (Face& f : m.faces) {
    // Takes a single step and does not follow chains, so the index reached may itself belong to a
    // vertex that is not kept.
    for (int c = 0; c < 3; c++) f[c] = rep[f[c]];
  }
  std::vector<GmVec> kept;
  std::vector<int> below(n);
  for (int i = 0; i < n; i++) {
    // Counts the kept vertices before i. For a vertex that is dropped this is the position of the
    // next kept one, and since the last vertex always represents itself, the position is valid.
    below[i] = int(kept.size());
    if (rep[i] == i) kept.push_back(m.vertices[i]);
  }
  for (Face& f : m.faces) {
    for (int c = 0; c < 3; c++) f[c] = below[f[c]];
  }
  m.vertices = kept;
}

void merge_normals_by_pairs(GmModel& m, float angle) {
  const int n = int(m.normals.size());
  for (int i = 0; i < n; i++) {
    for (int j = i + 1; j < n; j++) {
      const GmVec &a = m.normals[i], &b = m.normals[j];
      // A zero normal makes this 0 / 0, and a cosine rounded past 1 has no acos. Both give NaN,
      // which fails the comparison, so such a pair is left unmerged.
      if (std::acos(dot(a, b) / (a.norm() * b.norm())) <= angle) {
        for (Face& f : m.face_normals) {
          for (int c = 0; c < 3; c++) {
            // Here the earlier normal wins. Corners are rewritten at once, so later pairs work on
            // indices that have already moved.
            if (f[c] == j) f[c] = i;
          }
        }
      }
    }
  }
  // -1 means that no corner uses the normal. Used ones are marked 0 first and then receive their
  // new position, so unused normals disappear from the list.
  std::vector<int> moved(n, -1);
  std::vector<GmVec> kept;
  for (const Face& f : m.face_normals) {
    for (int c = 0; c < 3; c++) moved[f[c]] = 0;
  }
  for (int i = 0; i < n; i++) {
    if (moved[i] < 0) continue;
    moved[i] = int(kept.size());
    kept.push_back(m.normals[i]);
  }
  for (Face& f : m.face_normals) {
    for (int c = 0; c < 3; c++) f[c] = moved[f[c]];
  }
  m.normals = kept;
}

}  // namespace

TEST(GmModelProcessingTest, MergesGiveThePairLoopsResult) {
  GmModel twice = triangles({GmVec(0, 0, 0), GmVec(1, 0, 0), GmVec(0, 1, 0), GmVec(1, 0, 0), GmVec(0, 1, 0),
                             GmVec(1, 1, 0)},
                            {Face(0, 1, 2), Face(3, 5, 4)});
  // Vertices 1 and 2 are represented by 3 and 4. Kept are 0, 3, 4 and 5, renumbered 0 to 3, so the
  // second face (3, 5, 4) becomes (1, 3, 2).
  twice.merge_redundant_vertices(0.001f);
  EXPECT_EQ(twice.vertices.size(), 4u);
  EXPECT_EQ(twice.faces[0], Face(0, 1, 2));
  EXPECT_EQ(twice.faces[1], Face(1, 3, 2));

  GmModel same = triangles({GmVec(), GmVec(), GmVec()}, {Face(0, 1, 2)});
  same.normals = {GmVec(0, 0, 1), GmVec(0, 0, 1), GmVec(0, 0, 1)};
  same.face_normals = {Face(0, 1, 2)};
  // The normals' limit is inclusive, unlike the vertices': the angle between equal normals is 0,
  // and a limit of 0 merges them.
  same.remove_redundant_normals(0);
  EXPECT_EQ(same.normals.size(), 1u);
  EXPECT_EQ(same.face_normals[0], Face(0, 0, 0));

  // Clusters of close points and near-parallel normals, with zero normals among them.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (float scale : {0.01f, 0.2f, 1.0f}) {
    GmModel m;
    for (int i = 0; i < 600; i++) {
      // There are 7 * 5 = 35 centres for 600 points, so each gets about 17, and the scale decides
      // how far neighbouring clusters overlap.
      const GmVec centre(float(i % 7), float(i % 5), 0.0f);
      m.vertices.push_back(centre + GmVec(unit(random), unit(random), unit(random)) * scale);
      GmVec n(1.0f + unit(random) * scale, unit(random) * scale, unit(random) * scale);
      if (i % 50 == 0) n = GmVec(0, 0, 0);
      // Flipping every third one puts nearly opposite directions in the set, with angles close to
      // pi.
      if (i % 3 == 0) n = -n;
      m.normals.push_back(n);
    }
    for (int f = 0; f < 200; f++) {
      m.faces.emplace_back(3 * f, 3 * f + 1, 3 * f + 2);
      // The corners are rotated against the vertex indices, so mixing up the two index lists would
      // show.
      m.face_normals.emplace_back(3 * f + 2, 3 * f, 3 * f + 1);
    }
    // The limits cover both extremes: 0 merges no vertices, and 4 is larger than pi, so it accepts
    // every pair of normals whose angle is defined.
    for (float limit : {0.0f, 0.05f, 0.3f, 1.5f, 4.0f}) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << " limit " << limit);
      GmModel fast = m, slow = m;
      fast.merge_redundant_vertices(limit);
      merge_vertices_by_pairs(slow, limit);
      // Compared exactly and in order, because the grids must choose the same representatives as
      // the loops, not merely similar ones.
      EXPECT_EQ(fast.vertices, slow.vertices);
      EXPECT_EQ(fast.faces, slow.faces);
      fast = m;
      slow = m;
      fast.remove_redundant_normals(limit);
      merge_normals_by_pairs(slow, limit);
      EXPECT_EQ(fast.normals, slow.normals);
      EXPECT_EQ(fast.face_normals, slow.face_normals);
    }
  }
}

// ---- the text format

TEST(GmModelFormatTest, WritesTheFieldsItHas) {
  // An empty model is just the comment and the header, with no empty fields.
  EXPECT_EQ(saved(GmModel()), "# Avatera mesh model\nGmModel\n\n");

  GmModel m = triangles({GmVec(0, 0, 0), GmVec(2, 0, 0), GmVec(0, 0.5f, 0)}, {Face(0, 1, 2)});
  m.culling = false;
  m.materials.resize(1);
  const std::string text = saved(m);
  EXPECT_NE(text.find("<culling> 0 </culling>\n\n"), std::string::npos) << text;
  EXPECT_NE(text.find("<vertices> 3\n0.0 0.0 0.0\n2.0 0.0 0.0\n0.0 0.5 0.0\n</vertices>\n\n"), std::string::npos) << text;
  // A default material is one line of seventeen numbers: four colours with four components each,
  // then a single number.
  EXPECT_NE(text.find("\n51 51 51 255 204 204 204 255 0 0 0 255 0 0 0 255 0\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("<material_names>"), std::string::npos);
}

TEST(GmModelFormatTest, RoundTripsEveryField) {
  // Negative zero, a tiny value and one with many digits would lose something if the writer used
  // too few digits or dropped the sign.
  GmModel m = triangles({GmVec(0.1f, -0.0f, 1e-30f), GmVec(123456.789f, 1, 2), GmVec(-3, 4, 5)},
                        {Face(0, 1, 2), Face(2, 1, 0)});
  // The quotes and the backslash must be escaped on writing, or the name would end early when
  // read.
  m.name = "a \"quoted\" \\ name";
  m.culling = false;
  m.normals = {GmVec(0, 0, 1), GmVec(0, 1, 0)};
  m.face_normals = {Face(0, 1, 0), Face(1, 1, 1)};
  m.texcoords = {GmVec2(0.25f, 0.75f), GmVec2(1.0f / 3.0f, 2)};
  m.face_texcoords = {Face(0, 1, 0), Face(1, 0, 1)};
  m.materials.resize(3);
  m.materials[1].shininess = 200;
  m.materials[2].diffuse = GmColor(1, 2, 3, 4);
  // An empty name and one with a space have to survive as separate entries.
  m.material_names = {"", "two words", "plain"};
  m.face_materials = {1, 2};
  GmModel back;
  ASSERT_TRUE(loaded(saved(m), back));
  expect_same(back, m);
  // Needs its own check because -0.0 compares equal to 0.0.
  EXPECT_TRUE(std::signbit(back.vertices[0].y));
}

TEST(GmModelFormatTest, ReadsWhatTheWriterNeverWrites) {
  GmModel m;
  // Header and field names match whatever their case, an unknown field is skipped up to its
  // closing tag, and a name needs no quotes.
  ASSERT_TRUE(loaded("gmmodel <VERTICES> 4 0 0 0 1 0 0 0 1 0 1 1 0 </vertices>\n"
                     "<unknown> anything < at > all </unknown>\n"
                     "<vertices_per_face> 1 -1 2 -3 </vertices_per_face>\n"
                     "<name> Bare </name> # a comment\n",
                     m));
  EXPECT_EQ(m.name, "Bare");
  // The count 1 is followed by -1 2 -3, and the signs are dropped.
  EXPECT_EQ(m.faces, (std::vector<Face>{Face(1, 2, 3)}));

  // A face naming a vertex the file does not have goes; nothing is left, so the model is empty.
  GmModel outside;
  AvTestLogCapture log;
  ASSERT_TRUE(loaded("GmModel <name> x </name> <vertices> 1 0 0 0 </vertices> <vertices_per_face> 1 0 0 7 "
                     "</vertices_per_face>",
                     outside));
  EXPECT_TRUE(outside.faces.empty());
  EXPECT_FALSE(log.lines.empty());
}

TEST(GmModelFormatTest, RefusesMalformedText) {
  // The limits behind some rows: 1e39 exceeds the largest float, about 3.4e38, and 99999999999
  // exceeds the largest 32-bit int, 2147483647. The huge count has to fail on the missing numbers.
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"", "empty"},
      {"NotAModel <vertices> 0 </vertices>", "wrong header"},
      {"GmModel <vertices> 1 0 0 0", "field not closed"},
      {"GmModel <vertices> 1 0 0 </vertices>", "vector incomplete"},
      {"GmModel <vertices> 2000000000 0 0 0 </vertices>", "huge count, three numbers"},
      {"GmModel <vertices> -1 </vertices>", "negative count"},
      {"GmModel <vertices> 1 0 x 0 </vertices>", "not a number"},
      {"GmModel <vertices> 1 0 1e39 0 </vertices>", "beyond float"},
      {"GmModel <vertices_per_face> 1 0 1.5 2 </vertices_per_face>", "real index"},
      {"GmModel <vertices_per_face> 1 0 1 99999999999 </vertices_per_face>", "index beyond int"},
      {"GmModel <materials> 1 1 2 3 </materials>", "material incomplete"},
      {"GmModel <material_names> 0 </material_names>", "name missing"},
      {"GmModel <name> \"open </name>", "open string"},
      {"GmModel vertices 3", "no field"},
      {"GmModel <other> never closed", "skipped field not closed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    AvTestLogCapture log;
    GmModel m;
    EXPECT_FALSE(loaded(c.text, m));
    // Every refusal also leaves a message, so a failed load is not silent.
    EXPECT_FALSE(log.lines.empty());
  }
}

TEST(GmModelFormatTest, ExportsVrml) {
  const ScratchDir dir("gm_model_vrml");
  GmModel m = triangles({GmVec(0, 0, 0), GmVec(1, 0, 0), GmVec(0, 1, 0)}, {Face(0, 1, 2), Face(0, 2, 1)});
  m.name = "tri";
  m.set_one_material(GmMaterial());
  const std::string one = dir.file("one.wrl");
  ASSERT_TRUE(m.export_iv(one.c_str()));
  std::ifstream in(one);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Searching backwards from position 0 can match at the very start alone, so this tests how the
  // file begins.
  EXPECT_EQ(text.rfind("#VRML V1.0 ascii\n\nSeparator {\n\n  Info { string \"tri\" }\n\n", 0), 0u) << text;
  EXPECT_NE(text.find("  diffuseColor 0.8 0.8 0.8\n"), std::string::npos) << text;
  // -1 ends each polygon in the index list, and the last entry has no comma. With a single
  // material no binding is written.
  EXPECT_NE(text.find("\t0, 1, 2, -1,\n\t0, 2, 1, -1]\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("MaterialBinding"), std::string::npos);

  m.materials.push_back(GmMaterial());
  // Two materials require an index per face, which brings in the binding and the materialIndex
  // list.
  m.face_materials = {0, 1};
  const std::string two = dir.file("two.wrl");
  ASSERT_TRUE(m.export_iv(two.c_str()));
  std::ifstream in2(two);
  const std::string text2((std::istreambuf_iterator<char>(in2)), std::istreambuf_iterator<char>());
  EXPECT_NE(text2.find("MaterialBinding { value PER_FACE_INDEXED }"), std::string::npos);
  EXPECT_NE(text2.find("    materialIndex [\n\t0,\n\t1]\n"), std::string::npos) << text2;
  // The parent directory does not exist, so the file cannot be created and the export reports
  // false.
  EXPECT_FALSE(m.export_iv((dir.path() / "missing" / "x.wrl").string().c_str()));
}

// ---- OBJ and MTL

namespace {

// The loader is a free function without state of its own, so what it receives is collected here; a
// test has to clear it before use.
std::vector<std::pair<int, std::string>> g_textures;
void record_texture(int type, const std::string& name, const std::string& path) {
  g_textures.emplace_back(type, name + "@" + path);
}

}  // namespace

TEST(GmModelObjTest, ReadsFacesCornersAndFans) {
  const ScratchDir dir("gm_model_obj");
  GmModel quad;
  // OBJ indices start at 1, and a face with more than three corners is split as a fan around its
  // first: 1 2 3 4 becomes (0, 1, 2) and (0, 2, 3).
  ASSERT_TRUE(quad.import_obj(write_file(dir, "quad.obj",
                                         "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                         "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
                                         "f 1/1/1 2/2/1 3/3/1 4/4/1\n")
                                  .c_str()));
  // The model takes its name from the file name without the extension.
  EXPECT_EQ(quad.name, "quad");
  EXPECT_EQ(quad.faces, (std::vector<Face>{Face(0, 1, 2), Face(0, 2, 3)}));
  EXPECT_EQ(quad.face_texcoords, (std::vector<Face>{Face(0, 1, 2), Face(0, 2, 3)}));
  EXPECT_EQ(quad.face_normals, (std::vector<Face>{Face(0, 0, 0), Face(0, 0, 0)}));

  GmModel relative;
  // The last line has no line end, and the comment ends at its own line end.
  ASSERT_TRUE(relative.import_obj(
      write_file(dir, "relative.obj", "v 0 0 0 # first\nv 1 0 0\nv 0 1 0\r\nf -3 -2 -1").c_str()));
  // Negative indices count back from the newest vertex: with three read so far, -3 is the first.
  EXPECT_EQ(relative.faces, (std::vector<Face>{Face(0, 1, 2)}));

  GmModel outside;
  AvTestLogCapture log;
  // A well-formed index that points at nothing costs just that face, even when it is beyond int,
  // and the import still succeeds.
  ASSERT_TRUE(outside.import_obj(write_file(dir, "outside.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 99999999999\n").c_str()));
  EXPECT_EQ(outside.faces.size(), 1u);

  // Text that is malformed, such as a face with two corners, a short vertex or something that is
  // not a finite number, fails the whole import instead.
  for (const char* bad : {"v 0 0 0\nv 1 0 0\nf 1 2\n", "v 0 0 0\nf 1 x 2\n", "v 0 0\n", "v nan 0 0\n", "f 1/a 2 3\n"}) {
    SCOPED_TRACE(bad);
    GmModel m;
    EXPECT_FALSE(m.import_obj(write_file(dir, "bad.obj", bad).c_str()));
  }
  GmModel none;
  EXPECT_FALSE(none.import_obj((dir.path() / "absent.obj").string().c_str()));
}

TEST(GmModelObjTest, FindsMaterialsAndRegistersTextures) {
  const ScratchDir dir("gm_model_mtl");
  std::filesystem::create_directories(dir.path() / "lib" / "textures");
  // The values go past the limits on purpose: Ns 400 is held to 255, and Ka 2 -1 0.5 to 1, 0 and
  // 0.5, giving 255, 0 and 127. The name has spaces around and inside it, and the texture path
  // uses a backslash.
  write_file(dir, "lib/m.mtl",
             "Kd 1 0 0 # before any material: ignored\n"
             "newmtl  Red Paint  \r\nKd 1 0 0 # a comment\nNs 400\nKa 2 -1 0.5\n"
             "map_Kd textures\\red paint.png\nnewmtl blue\nKd 0 0 1\n");
  write_file(dir, "lib/textures/red paint.png", "not really an image");
  g_textures.clear();
  GmModel::setTextureLoader(&record_texture);
  GmModel m;
  const bool ok = m.import_obj(write_file(dir, "scene.obj",
                                          "mtllib lib/m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                          "usemtl red paint\nf 1 2 3\nusemtl BLUE\nf 1 3 2\nusemtl nothing\nf 2 1 3\n")
                                  .c_str());
  // The loader is shared by the whole class, so it is removed before the first check that could
  // leave the test early.
  GmModel::setTextureLoader(nullptr);
  ASSERT_TRUE(ok);
  EXPECT_EQ(m.material_names, (std::vector<std::string>{"Red Paint", "blue"}));
  // usemtl ignores case, and a name that is not in the library gives -1, which puts the face under
  // "none".
  EXPECT_EQ(m.face_materials, (std::vector<int>{0, 1, -1}));
  EXPECT_EQ(m.materials[0].diffuse, GmColor(255, 0, 0, 255));
  EXPECT_EQ(m.materials[0].ambient, GmColor(255, 0, 127, 255));
  EXPECT_EQ(m.materials[0].shininess, 255);
  EXPECT_EQ(m.material_faces["none"], (std::vector<int>{2}));
  EXPECT_EQ(m.diffuse_textures["Red Paint"], "textures/red paint.png");
  ASSERT_EQ(g_textures.size(), 1u);
  EXPECT_EQ(g_textures[0].first, 0);
  // The texture is looked up beside the MTL file, in lib/, not beside the OBJ file. The reported
  // name has forward slashes.
  EXPECT_EQ(g_textures[0].second, "textures/red paint.png@" + dir.file("lib/") + "textures/red paint.png");

  // Saved and read back, the textured model keeps what a viewer needs.
  GmModel back;
  ASSERT_TRUE(loaded(saved(m), back));
  // The -1 for the face without a material has to survive the round trip as well.
  expect_same(back, m);
}

// ---- lines, points, lights

TEST(GmLinesTest, PolylinesColoursCirclesAndAxes) {
  GmLines lines;
  lines.push_color(GmColor::red);
  // A colour change is stored in the index list as a pair: the colour's index, then -1.
  EXPECT_EQ(lines.indices, (std::vector<int>{0, -1}));
  // A single point makes no line, so nothing is stored.
  lines.push_polyline({GmVec2(1, 1)});
  EXPECT_TRUE(lines.vertices.empty());

  lines.init();
  // Four segments need five vertices, because the first is repeated to close the circle. The
  // second is a quarter turn about z from (1, 0, 0), at y = 1.
  lines.push_circle_approximation(GmVec(0, 0, 0), GmVec(1, 0, 0), GmVec(0, 0, 1), 4);
  ASSERT_EQ(lines.vertices.size(), 5u);
  EXPECT_EQ(lines.vertices[4], lines.vertices[0]);
  EXPECT_NEAR(lines.vertices[1].y, 1.0f, 1e-6);
  // A polyline's pair holds the indices of its first and last vertex.
  EXPECT_EQ(lines.indices, (std::vector<int>{0, 4}));

  lines.init();
  lines.push_axis(GmVec(0, 0, 0), 10, 1, "", false, nullptr);
  EXPECT_EQ(lines.indices, (std::vector<int>{0, -1}));
  EXPECT_EQ(lines.vertices, (std::vector<GmVec>{GmVec(-10, 0, 0), GmVec(10, 0, 0)}));

  lines.init();
  lines.push_axis(GmVec(1, 1, 1), 3, 3, "xyZ", true, nullptr);
  GmBox box;
  lines.get_bounding_box(box);
  // The axes reach 3 to either side of (1, 1, 1), so the box runs from -2 to 4.
  EXPECT_EQ(box.a, GmVec(-2, -2, -2));
  EXPECT_EQ(box.b, GmVec(4, 4, 4));

  lines.init();
  lines.push_box(GmBox(GmVec(0, 0, 0), GmVec(1, 1, 1)), true);
  // Twelve edges with two vertices each; corners are not shared between edges.
  EXPECT_EQ(lines.vertices.size(), 24u);
  EXPECT_EQ(lines.colors.size(), 3u);
}

TEST(GmPointsTest, AttributesFollowThePointsOnlyOnceTheyExist) {
  GmPoints points;
  points.push(GmVec(1, 2, 3), GmColor::red, 2.0f);
  // Without an attribute list there is nowhere to put colour and size, and the point itself is not
  // stored either.
  EXPECT_TRUE(points.empty());
  points.push(GmVec(1, 2, 3));
  // Starts over with an empty set, so the plain point pushed before has no missing attribute.
  points.init_with_attributes();
  EXPECT_TRUE(points.empty());
  points.push(GmVec(1, 2, 3), GmColor::red, 2.0f);
  points.push(GmVec2(4, 5));
  ASSERT_EQ(points.attributes->size(), 2u);
  EXPECT_EQ((*points.attributes)[0].color, GmColor::red);
  // A point pushed without attributes still gets a default entry, which keeps both lists the same
  // length.
  EXPECT_EQ((*points.attributes)[1].size, 1.0f);
}

TEST(GmLightTest, ANewLightIsTheDefaultWhiteDirectionalLight) {
  GmLight changed;
  changed.diffuse = GmColor::red;
  changed.directional = false;
  // Resetting has to restore the fields changed above, and the result must equal a newly made
  // light.
  changed.init();
  EXPECT_TRUE(GmLight() == changed);
  EXPECT_EQ(changed.diffuse, GmColor::white);
  EXPECT_EQ(changed.position, GmVec(0, 0, 1));
}
