#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "../gm/av_test_log_capture.h"
#include "commands/av_command_test_fixture.h"
#include "gm/gm_model.h"
#include "scene/av_scene.h"
#include "support/scratch_dir.h"
#include "world/navigation_mesh.h"

namespace {

struct Cell {
  int x, z;
};

// A flat floor at height y of 1 m tiles over [0, size] x [0, size], without the tiles listed in
// holes; triangles face up.
GmModel floorModel(int size, const std::vector<Cell>& holes = {}, float y = 0.0f) {
  GmModel model;
  for (int x = 0; x <= size; x++)
    for (int z = 0; z <= size; z++) model.vertices.emplace_back(float(x), y, float(z));
  auto index = [size](int x, int z) { return x * (size + 1) + z; };
  for (int x = 0; x < size; x++)
    for (int z = 0; z < size; z++) {
      if (std::any_of(holes.begin(), holes.end(), [&](const Cell& c) { return c.x == x && c.z == z; }))
        continue;
      model.faces.emplace_back(index(x, z), index(x, z + 1), index(x + 1, z));
      model.faces.emplace_back(index(x + 1, z), index(x, z + 1), index(x + 1, z + 1));
    }
  return model;
}

bool logHas(const AvTestLogCapture& log, const std::string& part) {
  for (const std::string& line : log.lines)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

// The least distance on the ground from the segment p-q to the rectangle [x0, x1] x [z0, z1],
// sampled every centimetre or so.
float groundDistance(const GmVec& p, const GmVec& q, float x0, float x1, float z0, float z1) {
  const float length = std::hypot(q.x - p.x, q.z - p.z);
  const int steps = std::max(1, int(length * 100));
  float least = std::numeric_limits<float>::infinity();
  for (int i = 0; i <= steps; i++) {
    const float t = float(i) / steps;
    const float x = p.x + t * (q.x - p.x), z = p.z + t * (q.z - p.z);
    const float dx = std::max({x0 - x, 0.0f, x - x1}), dz = std::max({z0 - z, 0.0f, z - z1});
    least = std::min(least, std::hypot(dx, dz));
  }
  return least;
}

TEST(NavigationMesh, RecastGetsAnEdgeLengthOf119Cells) { EXPECT_EQ(NavigationMesh::maxEdgeLengthCells(), 119); }

TEST(NavigationMesh, AnUnbuiltMeshAnswersWithThePointAndNothingElse) {
  NavigationMesh mesh;
  EXPECT_FLOAT_EQ(mesh.queryFloorHeight(GmVec(1, 2.5f, 1), GmVec(1, 1, 1)), 2.5f);
  const GmVec hit = mesh.queryMeshPoint(GmVec(1, 1, 1), GmVec(1, -1, 1));
  EXPECT_EQ(hit.x, 0.0f);
  EXPECT_EQ(hit.y, 0.0f);
  EXPECT_EQ(hit.z, 0.0f);
  std::vector<GmVec> path(1, GmVec(7, 7, 7));
  mesh.findPath(GmVec(1, 0, 1), GmVec(2, 0, 2), path);
  ASSERT_EQ(path.size(), 1u);
  EXPECT_EQ(path[0].x, 7.0f);
  EXPECT_EQ(mesh.getRawMesh(), nullptr);
  EXPECT_EQ(mesh.getNavigationMesh(), nullptr);
}

TEST(NavigationMesh, AFloorAnswersHeightsHitsAndPathsOnOnePolygon) {
  NavigationMesh mesh;
  const GmModel floor = floorModel(4, {}, 1.0f);
  ASSERT_TRUE(mesh.buildNavigationMesh(floor));
  ASSERT_NE(mesh.getRawMesh(), nullptr);
  EXPECT_EQ(mesh.getRawMesh()->faces.size(), floor.faces.size());
  ASSERT_NE(mesh.getNavigationMesh(), nullptr);
  EXPECT_FALSE(mesh.getNavigationMesh()->faces.empty());
  EXPECT_EQ(mesh.getNavigationMesh()->normals.size(), mesh.getNavigationMesh()->vertices.size());

  // Heights: the floor under the point, the point's own y with no polygon within the box.
  EXPECT_NEAR(mesh.queryFloorHeight(GmVec(2, 3, 2), GmVec(1, 4, 1)), 1.0f, 0.05f);
  EXPECT_FLOAT_EQ(mesh.queryFloorHeight(GmVec(20, 3, 20), GmVec(1, 1, 1)), 3.0f);

  // A segment through the floor hits it; one whose line would, but that stops short, misses.
  const GmVec hit = mesh.queryMeshPoint(GmVec(2, 3, 2), GmVec(2, -1, 2));
  EXPECT_NEAR(hit.x, 2.0f, 1e-4f);
  EXPECT_NEAR(hit.y, 1.0f, 0.15f);  // the surface sits on the top of Recast's cells
  EXPECT_NEAR(hit.z, 2.0f, 1e-4f);
  const GmVec shortOne = mesh.queryMeshPoint(GmVec(2, 3, 2), GmVec(2, 2, 2));
  EXPECT_EQ(shortOne.x, 0.0f);
  EXPECT_EQ(shortOne.y, 0.0f);
  EXPECT_EQ(shortOne.z, 0.0f);

  std::vector<GmVec> path;
  mesh.findPath(GmVec(1, 1, 1), GmVec(3, 1, 2.5f), path);
  ASSERT_EQ(path.size(), 2u);
  EXPECT_NEAR(path[0].x, 1.0f, 1e-3f);
  EXPECT_NEAR(path[0].z, 1.0f, 1e-3f);
  EXPECT_NEAR(path[1].x, 3.0f, 1e-3f);
  EXPECT_NEAR(path[1].z, 2.5f, 1e-3f);

  // Off the mesh but within (2, 4, 2) of it: the path ends on the eroded edge (x = 4 - 0.4).
  mesh.findPath(GmVec(1, 1, 2), GmVec(5, 1, 2), path);
  ASSERT_GE(path.size(), 2u);
  EXPECT_NEAR(path.back().x, 3.6f, 0.11f);
  EXPECT_NEAR(path.back().z, 2.0f, 1e-3f);

  // Beyond the extents the path is left as it was.
  std::vector<GmVec> untouched(3, GmVec(9, 9, 9));
  mesh.findPath(GmVec(1, 1, 2), GmVec(9, 1, 2), untouched);
  ASSERT_EQ(untouched.size(), 3u);
  EXPECT_EQ(untouched[2].x, 9.0f);

  // A second build replaces the first.
  ASSERT_TRUE(mesh.buildNavigationMesh(floorModel(6)));
  EXPECT_NEAR(mesh.queryFloorHeight(GmVec(5, 1, 5), GmVec(1, 4, 1)), 0.0f, 0.05f);
}

TEST(NavigationMesh, PathsGoRoundABoxCutOutOfTheFloor) {
  // A 10 m floor without the 2 m x 4 m block at x 4..6, z 3..7.
  std::vector<Cell> holes;
  for (int x = 4; x < 6; x++)
    for (int z = 3; z < 7; z++) holes.push_back({x, z});
  NavigationMesh mesh;
  ASSERT_TRUE(mesh.buildNavigationMesh(floorModel(10, holes)));

  std::vector<GmVec> path;
  mesh.findPath(GmVec(2, 0, 5), GmVec(8, 0, 5), path);
  ASSERT_GE(path.size(), 3u);
  EXPECT_NEAR(path.front().x, 2.0f, 1e-3f);
  EXPECT_NEAR(path.back().x, 8.0f, 1e-3f);
  EXPECT_NEAR(path.back().z, 5.0f, 1e-3f);
  // The agent's radius of 0.4 less a little, as the eroded edge lies on Recast's cells.
  for (size_t i = 0; i + 1 < path.size(); i++)
    EXPECT_GE(groundDistance(path[i], path[i + 1], 4, 6, 3, 7), 0.39f)
        << "segment " << i << " from (" << path[i].x << ", " << path[i].z << ") to (" << path[i + 1].x
        << ", " << path[i + 1].z << ")";
}

TEST(NavigationMesh, BadModelsAreRefusedWithALineAndTheOldMeshKept) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  GmModel noFaces = floorModel(2);
  noFaces.faces.clear();
  GmModel notANumber = floorModel(2);
  notANumber.vertices[4].y = nan;
  GmModel infinite = floorModel(2);
  infinite.vertices[0].x = -inf;
  GmModel huge = floorModel(2);
  huge.vertices[0].set(-1e30f, 0, -1e30f);
  GmModel wide = floorModel(2);
  wide.vertices[0].set(-500, 0, 0);  // 5003 cells along x
  GmModel allEqual = floorModel(2);
  for (GmVec& v : allEqual.vertices) v.set(1, 1, 1);
  GmModel badIndex = floorModel(2);
  badIndex.faces[0].c = 1000;
  GmModel tooSmall = floorModel(2);
  for (GmVec& v : tooSmall.vertices) v.set(v.x * 0.2f, 0, v.z * 0.2f);  // narrower than the agent

  // Refused before Recast runs, a model leaves the last build answering.
  struct Row {
    const char* name;
    const GmModel* model;
    const char* line;
    bool keepsOldMesh;
  } rows[] = {
      {"no faces", &noFaces, "The number of vertices or faces is zero.", true},
      {"NaN vertex", &notANumber, "not a finite number", true},
      {"infinite vertex", &infinite, "not a finite number", true},
      {"huge bounds", &huge, "Could not create solid heightfield.", true},
      {"over 4096 cells", &wide, "it must span 1 to 4096 a side", true},
      {"all vertices equal", &allEqual, "Could not create solid heightfield.", true},
      {"corner out of range", &badIndex, "not among its vertices", true},
      {"no room for the agent", &tooSmall, "No walkable area", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NavigationMesh mesh;
    ASSERT_TRUE(mesh.buildNavigationMesh(floorModel(4)));
    const GmModel* raw = mesh.getRawMesh();
    AvTestLogCapture log;
    EXPECT_FALSE(mesh.buildNavigationMesh(*row.model));
    EXPECT_TRUE(logHas(log, row.line));
    if (row.keepsOldMesh) {
      EXPECT_EQ(mesh.getRawMesh(), raw);
      EXPECT_NEAR(mesh.queryFloorHeight(GmVec(2, 3, 2), GmVec(1, 4, 1)), 0.0f, 0.05f);
    }
  }
  NavigationMesh fresh;
  EXPECT_FALSE(fresh.buildNavigationMesh(noFaces));
  EXPECT_EQ(fresh.getRawMesh(), nullptr);
}

class NavigationMeshSceneTest : public AvCommandTest {};

TEST_F(NavigationMeshSceneTest, TheSceneBuildsFromAnObjAndKeepsItsMeshOnABadOne) {
  const ScratchDir dir("navigation_mesh_scene");
  const std::string good = dir.file("floor.obj");
  const std::string bad = dir.file("bad.obj");
  {
    std::ofstream out(good);
    out << "v 0 0 0\nv 0 0 5\nv 5 0 0\nv 5 0 5\nf 1 2 3\nf 3 2 4\n";
    std::ofstream(bad) << "v 0 0 0\nv 0 0 0\nv 0 0 0\nf 1 2 3\n";
  }
  ASSERT_TRUE(scene->createNavigationMesh(good));
  AvNavigationMesh* mesh = scene->getNavigationMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_NEAR(mesh->queryFloorHeight(GmVec(2, 2, 2), GmVec(1, 4, 1)), 0.0f, 0.05f);
  EXPECT_FALSE(scene->createNavigationMesh(bad));
  EXPECT_EQ(scene->getNavigationMesh(), mesh);
  std::vector<GmVec> path;
  mesh->findPath(GmVec(1, 0, 1), GmVec(4, 0, 4), path);
  EXPECT_EQ(path.size(), 2u);
}

// Models made by other tools: each builds, or is refused with a line, without a crash.
TEST(NavigationMesh, EveryPackagedObjModelBuildsOrIsRefused) {
  const std::filesystem::path folder = "/usr/share/assimp/models";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "assimp-testmodels is not installed";
  int seen = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().extension() != ".obj") continue;
    SCOPED_TRACE(entry.path().string());
    seen++;
    GmModel model;
    if (!model.import_obj(entry.path().c_str())) continue;
    model.computeNormals();
    AvTestLogCapture log;
    NavigationMesh mesh;
    if (!mesh.buildNavigationMesh(model)) { EXPECT_FALSE(log.lines.empty()); }
  }
  EXPECT_GT(seen, 20);
}

}  // namespace
