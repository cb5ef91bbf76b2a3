// The terrain drawn through the headless viewer (Mesa's software rasteriser under Xvfb) and
// read back. The viewer draws a scene-graph node whose drawing is the terrain's own, as a host
// draws the scene's terrain in its GL context. Without a display the test skips.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "gm/gm_box.h"
#include "gm/gm_sn.h"
#include "gm/gm_sn_shape_base.h"
#include "render/gm_headless_viewer.h"
#include "render/gm_sa_gl_render.h"
#include "scene/gm_camera.h"
#include "world/heightfield.h"

namespace {

class TerrainNode : public GmSnShapeBase {
 public:
  TerrainNode(Heightfield& terrain, int wireframe)
      : GmSnShapeBase("HeightfieldTerrain"), terrain(terrain), wireframe(wireframe) {}
  void get_bounding_box(GmBox& box) const override { box.set_empty(); }
  Heightfield& terrain;
  int wireframe;
};

// Lighting off, so that the pixels are the terrain's own grey levels.
void drawTerrain(GmSnShapeBase* shape) {
  auto* node = static_cast<TerrainNode*>(shape);
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_LIGHTING);
  node->terrain.render(node->wireframe);
  glPopAttrib();
}

}  // namespace

// A 2 x 2 ramp from 0 at its low corner (c, r) = (0, 0) through 128 at the two others to 255 at
// its high corner (1, 1), scaled and moved onto x, z in [-0.5, 0.5], seen from above with -z up
// the picture: the low corner is at the top left, the high corner at the bottom right.
TEST(HeightfieldDrawingTest, ARampFromAboveShowsItsGreyLevelsAndWireframeOnlyItsEdges) {
  constexpr int kSize = 64;
  GmHeadlessViewer viewer(kSize, kSize);
  if (!viewer.open()) GTEST_SKIP() << "no X display (install xvfb)";
  viewer.clear_color(GmColor::blue);
  GmSaGlRender::register_function("HeightfieldTerrain", &drawTerrain);

  // Rows are stored top first; the first row of the file is the grid's last (r = 1).
  std::string ppm = "P6\n2 2\n255\n";
  for (unsigned char b : {128, 128, 128, 255, 255, 255, 0, 0, 0, 128, 128, 128}) ppm += char(b);
  Heightfield terrain;
  ASSERT_TRUE(terrain.loadFromText(ppm));
  terrain.set_scale(1.0f, 0.2f, 1.0f);
  terrain.set_origin(-0.5f, 0.0f, -0.5f);

  // The ground's half width of 0.6 fills half the picture's width from 3 above.
  GmCamera camera;
  camera.setEye(0, 3, 0);
  camera.setCenter(0, 0, 0);
  camera.setUpVector(GmVec(0, 0, -1));
  camera.setFov(2.0f * std::atan(0.2f));
  viewer.set_camera(&camera);
  // Where a point of the terrain shows: pixels from the top left.
  auto pixelOf = [&](float x, float y, float z) {
    const float across = 0.2f * (3.0f - y);
    return std::make_pair(int(std::lround(32.0f + 32.0f * x / across)),
                          int(std::lround(32.0f + 32.0f * z / across)));
  };

  auto* root = new GmSnGroup;
  viewer.root(root);
  auto* filled = new TerrainNode(terrain, 0);
  root->add(filled);
  std::vector<unsigned char> rgba;
  auto at = [&](std::pair<int, int> p) {
    const unsigned char* c = &rgba[(size_t(p.second) * kSize + size_t(p.first)) * 4];
    return std::vector<int>{c[0], c[1], c[2]};
  };
  viewer.render();
  ASSERT_TRUE(viewer.readPixels(rgba));

  struct Corner {
    const char* name;
    std::pair<int, int> pixel;  // a pixel just inside the corner
    int grey;
  };
  const auto low = pixelOf(-0.5f, 0.0f, -0.5f);
  const auto high = pixelOf(0.5f, 0.2f, 0.5f);
  for (const Corner& corner : {Corner{"low", {low.first + 1, low.second + 1}, 63},
                               Corner{"high", {high.first - 2, high.second - 2}, 190}}) {
    SCOPED_TRACE(corner.name);
    const std::vector<int> c = at(corner.pixel);
    EXPECT_EQ(c[0], c[1]);
    EXPECT_EQ(c[1], c[2]);
    EXPECT_NEAR(c[0], corner.grey, 6);
  }
  // Outside the terrain the picture keeps its background.
  EXPECT_EQ(at({1, 1}), (std::vector<int>{0, 0, 255}));
  // Off the cell's edges and its diagonal (from (1, 0) to (0, 1)), the surface is drawn filled.
  const auto inside = pixelOf(-0.3f, 0.06f, -0.3f);
  EXPECT_NE(at(inside), (std::vector<int>{0, 0, 255}));

  // Wireframe: the same place is left clear; the lines across the middle row are drawn.
  root->remove(filled);
  root->add(new TerrainNode(terrain, 1));
  viewer.render();
  ASSERT_TRUE(viewer.readPixels(rgba));
  EXPECT_EQ(at(inside), (std::vector<int>{0, 0, 255}));
  int drawn = 0;
  for (int x = 0; x < kSize; ++x) drawn += at({x, kSize / 2}) != std::vector<int>{0, 0, 255};
  EXPECT_GE(drawn, 3) << "the two side edges and the diagonal";
}
