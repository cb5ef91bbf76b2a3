/*
 * Builds small PPM images in memory or on disk, loads them into a Heightfield and checks the
 * heights, normals and log lines that come back. The first tests call the class directly and
 * follow a pixel from file bytes to unit height, then through scale and origin to a world
 * elevation. The refusal test reloads one terrain over and over, so it depends on the good load
 * made before its loop. The later tests take the same path through the scene's terrain commands
 * and through files written by external tools.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../gm/av_test_log_capture.h"
#include "commands/av_command_test_fixture.h"
#include "scene/av_scene.h"
#include "support/scratch_dir.h"
#include "world/heightfield.h"

namespace {

// A binary image of the given red bytes, file rows first to last, each pixel grey.
std::string p6(int width, int height, const std::vector<int>& reds) {
  // Exactly one newline ends the header, and the pixel bytes start right after it. The number of
  // reds is not checked here, so callers pass width times height values.
  std::string text = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  // Three equal bytes make one grey pixel; the cast turns 255 into the byte 0xFF even where char
  // is signed.
  for (int red : reds) text += std::string(3, char(red));
  return text;
}

// Matches a substring, so callers need not know what else a log line holds.
bool logHas(const AvTestLogCapture& log, const std::string& part) {
  for (const std::string& line : log.lines)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

TEST(Heightfield, RowsAreStoredBottomUpAsUnitHeights) {
  Heightfield terrain;
  ASSERT_TRUE(terrain.loadFromText(p6(2, 2, {0, 0, 255, 255})));
  EXPECT_EQ(terrain.getColumns(), 2);
  EXPECT_EQ(terrain.getRows(), 2);
  EXPECT_FLOAT_EQ(terrain.vertex_height(0, 0), 1.0f);
  EXPECT_FLOAT_EQ(terrain.vertex_height(1, 0), 1.0f);
  // Row 1 is the first file row, which is black. A grid point outside the image, as on the next
  // line, also answers 0 instead of reading past the samples.
  EXPECT_FLOAT_EQ(terrain.vertex_height(0, 1), 0.0f);
  EXPECT_FLOAT_EQ(terrain.vertex_height(5, 5), 0.0f);
}

TEST(Heightfield, HeightsAndNormalsOverTheCellTriangles) {
  // Unit heights 0 at grid points (0, 0) and (0, 1), 1 at (1, 0) and (1, 1).
  Heightfield terrain;
  ASSERT_TRUE(terrain.loadFromText(p6(2, 2, {0, 255, 0, 255})));
  struct Row {
    float x, z;
    float height;
  };
  // The single cell spans 100 units until set_scale is called, so x = 25 gives u = 0.25 and a
  // height of 0.25 * 100 = 25.
  const std::vector<Row> rows = {
      {25.0f, 25.0f, 25.0f},     // fu = fv = 0.25: the lower triangle
      {50.0f, 50.0f, 50.0f},     // the cell centre counts as the upper triangle
      {100.0f, 50.0f, 0.0f},     // u = 1 is outside
      {-1.0f, 50.0f, 0.0f},      // so is a negative u
      {50.0f, 100.0f, 0.0f},
  };
  for (const Row& row : rows) {
    // The nines are neither expected result, so a query outside the terrain must overwrite the
    // normal with straight up to pass.
    float normal[3] = {9, 9, 9};
    EXPECT_NEAR(terrain.get_elevation(row.x, row.z, normal), row.height, 1e-3f)
        << row.x << " " << row.z;
    if (row.height == 0.0f) {
      EXPECT_EQ(normal[1], 1.0f);
    } else {
      // The slope rises along +x: the normal leans back towards -x.
      EXPECT_NEAR(normal[0], -std::sqrt(0.5f), 1e-4f);
      // Width and height scales are equal here, so the ramp climbs at 45 degrees and both
      // components have size sqrt(0.5).
      EXPECT_NEAR(normal[1], std::sqrt(0.5f), 1e-4f);
    }
  }
  // Scaled and moved.
  terrain.set_scale(10, 2, 10);
  terrain.set_origin(5, 1, 5);
  // (7.5 - 5) / 10 = 0.25 along x, then times the y scale 2 plus the y origin 1 gives 1.5. A null
  // normal is accepted.
  EXPECT_NEAR(terrain.get_elevation(7.5f, 7.5f, nullptr), 0.25f * 2 + 1, 1e-4f);
}

TEST(Heightfield, AutoOriginCentresTheTerrainAtHeightZero) {
  Heightfield terrain;
  ASSERT_TRUE(terrain.loadFromText(p6(3, 3, {10, 20, 30, 40, 200, 60, 70, 80, 90})));
  terrain.set_scale(100, 10, 100);
  terrain.set_auto_origin();
  // The scale is the extent of the whole grid, not of one cell: three columns still span 100, so
  // half of that is -50.
  EXPECT_FLOAT_EQ(terrain.getOrigin().x, -50.0f);
  EXPECT_FLOAT_EQ(terrain.getOrigin().z, -50.0f);
  EXPECT_NEAR(terrain.get_elevation(0, 0, nullptr), 0.0f, 1e-5f);
  // The corner sample 70 lies well below the centre sample 200, which puts this point at about
  // -5.1. Were it 0, the query could simply have missed the terrain.
  EXPECT_NE(terrain.get_elevation(-49, -49, nullptr), 0.0f);
  EXPECT_EQ(terrain.get_elevation(51, 0, nullptr), 0.0f);
}

TEST(Heightfield, TextImagesAreScaledByTheirMaxval) {
  Heightfield terrain;
  // With a maxval of 15, a sample of 5 becomes 5 * 255 / 15 = 85, and 10 becomes 170. The comment
  // line in the header is skipped.
  ASSERT_TRUE(terrain.loadFromText("P3\n# made by hand\n2 2\n15\n0 0 0  15 15 15\n5 5 5 10 10 10"));
  // File rows bottom-up: the second line is row 0.
  EXPECT_FLOAT_EQ(terrain.vertex_height(0, 0), 85.0f / 255.0f);
  EXPECT_FLOAT_EQ(terrain.vertex_height(1, 0), 170.0f / 255.0f);
  EXPECT_FLOAT_EQ(terrain.vertex_height(1, 1), 1.0f);
}

TEST(Heightfield, BadImagesAreRefusedAndTheTerrainKept) {
  struct Row {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // Component counts are width * height * 3, so a 2 x 2 image needs 12 and 4096 x 4096 needs
  // 50331648. A side of 4096 gets past the size check, while 5000 or a single pixel does not.
  const std::vector<Row> rows = {
      {"empty", "", "could not scan ppm_key"},
      {"P5", "P5\n2 2\n255\n" + std::string(4, 'a'), "key 'P5' not recognized"},
      {"lower-case p3", "p3\n2 2\n255\n0 0 0 0 0 0 0 0 0 0 0 0", "key 'p3' not recognized"},
      {"cut in the header", "P6\n2", "could not read size"},
      {"comments to the end", "P6\n# one\n# two\n", "could not read size"},
      {"no maxval", "P6\n2 2\n", "could not read maxval"},
      {"maxval 65535", "P6\n2 2\n65535\n" + std::string(24, 'a'), "maxval '65535.000000' not supported"},
      {"overflowing size", "P6\n99999 99999\n255\n", "could not read size"},
      {"huge count", "P6\n4000000000 4000000000\n255\n", "could not read size"},
      {"one pixel wide", "P6\n1 4\n255\n" + std::string(12, 'a'), "could not read size"},
      {"over the side limit", "P6\n5000 2\n255\n", "could not read size"},
      {"huge size in a tiny file", "P6\n4096 4096\n255\nabc", "read 3 of 50331648 components"},
      {"CR after maxval", "P6\n2 2\n255\r\n" + std::string(12, 'a'), "read byte: 13: not a newline"},
      {"short pixels", "P6\n2 2\n255\n" + std::string(11, 'a'), "read 11 of 12 components"},
      {"text samples too few", "P3\n2 2\n255\n1 2 3 4 5 6 7 8 9 10 11 x  ", "read 11 of 12 components"},
      {"samples beyond int", "P3\n2 2\n1\n1e30 0 0 0 0 0 0 0 0 0 0 0", "read 11 of 12 components"},
  };
  // One terrain serves all the rows, so its height and scale must survive every refusal in turn.
  Heightfield terrain;
  ASSERT_TRUE(terrain.loadFromText(p6(2, 2, {0, 0, 255, 255})));
  terrain.set_scale(10, 10, 10);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new capture for each row keeps a message logged by an earlier row from satisfying this
    // one.
    AvTestLogCapture log;
    EXPECT_FALSE(terrain.loadFromText(row.bytes));
    EXPECT_TRUE(logHas(log, row.message));
    EXPECT_FLOAT_EQ(terrain.vertex_height(0, 0), 1.0f);
    EXPECT_EQ(terrain.getScale(), GmVec(10, 10, 10));
  }
  AvTestLogCapture log;
  EXPECT_FALSE(terrain.load("/nonexistent/terrain.ppm"));
  EXPECT_TRUE(logHas(log, "Heightfield::read_ppm ERR: fopen '/nonexistent/terrain.ppm' FAILED"));
  // An empty terrain answers 0 and straight up.
  Heightfield empty;
  float normal[3] = {0, 0, 0};
  EXPECT_EQ(empty.get_elevation(1, 1, normal), 0.0f);
  EXPECT_EQ(normal[1], 1.0f);
}

class TerrainCommandTest : public AvCommandTest {};

TEST_F(TerrainCommandTest, TheCommandLoadsScalesAndPlacesTheTerrain) {
  ScratchDir scratch("terrain");
  const std::string path = scratch.str() + "/ramp.ppm";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the command reads it.
  std::ofstream(path, std::ios::binary) << p6(2, 2, {0, 255, 0, 255});
  ASSERT_EQ(run("terrain load " + path), 0);
  ASSERT_NE(scene->getHeightfield(), nullptr);
  EXPECT_TRUE(logged(" image: width 2 height 2 comps 3"));
  EXPECT_NEAR(scene->queryTerrain(25, 25, nullptr), 25.0f, 1e-3f);
  ASSERT_EQ(run("terrain scale 10 4 10"), 0);
  ASSERT_EQ(run("terrain origin 0 1 0"), 0);
  // 2.5 / 10 = 0.25 along the ramp, times 4 plus the origin's 1 gives 2.
  EXPECT_NEAR(scene->queryTerrain(2.5f, 2.5f, nullptr), 2.0f, 1e-3f);
  ASSERT_EQ(run("terrain origin auto"), 0);
  EXPECT_NEAR(scene->queryTerrain(0, 0, nullptr), 0.0f, 1e-4f);
  // A bad file leaves the terrain loaded.
  EXPECT_EQ(run("terrain load " + scratch.str() + "/missing.ppm"), -1);
  EXPECT_NEAR(scene->queryTerrain(0, 0, nullptr), 0.0f, 1e-4f);
  // The centre reads 0 by design, as an empty terrain would, so a point off the centre is needed
  // to show that the ramp is still there.
  EXPECT_NE(scene->queryTerrain(-4, 0, nullptr), 0.0f);
  ASSERT_EQ(run("terrain delete"), 0);
  EXPECT_EQ(scene->getHeightfield(), nullptr);
}

// Images written by netpbm's tools, when they are installed.
TEST_F(TerrainCommandTest, NetpbmRampsGiveTheirHeights) {
  // The tools are optional: if the shell finds any of them absent, the test is skipped rather than
  // failed.
  if (std::system("command -v pgmramp >/dev/null 2>&1 && command -v pgmtoppm >/dev/null 2>&1 && "
                  "command -v pnmtoplainpnm >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "netpbm (pgmramp, pgmtoppm, pnmtoplainpnm) is not installed";
  ScratchDir scratch("terrain-netpbm");
  const std::string p6Path = scratch.str() + "/ramp6.ppm";
  const std::string p3Path = scratch.str() + "/ramp3.ppm";
  ASSERT_EQ(std::system(("pgmramp -lr 5 3 | pgmtoppm white > " + p6Path).c_str()), 0);
  // The plain-text file is converted from the binary one, so both formats hold the same pixels and
  // must give the same heights.
  ASSERT_EQ(std::system(("pnmtoplainpnm " + p6Path + " > " + p3Path).c_str()), 0);
  for (const std::string& path : {p6Path, p3Path}) {
    SCOPED_TRACE(path);
    Heightfield terrain;
    ASSERT_TRUE(terrain.load(path));
    ASSERT_EQ(terrain.getColumns(), 5);
    // A left-to-right ramp: 0 at the left column, 1 at the right, the same on every row.
    for (int row = 0; row < 3; ++row) {
      EXPECT_FLOAT_EQ(terrain.vertex_height(0, row), 0.0f);
      EXPECT_FLOAT_EQ(terrain.vertex_height(4, row), 1.0f);
      // The middle of the ramp has no exact byte value, as 127 / 255 and 128 / 255 lie on either
      // side of 0.5, hence the tolerance.
      EXPECT_NEAR(terrain.vertex_height(2, row), 0.5f, 0.01f);
    }
  }
}

}  // namespace
