#include <gtest/gtest.h>

#include <vector>

#include "gm/gm_lines.h"
#include "gm/gm_model.h"
#include "gm/gm_sn_color_surf.h"
#include "gm/gm_sn_shape.h"

namespace {

TEST(GmLines, EachColourHoldsFromItsVertexUntilTheNext) {
  GmLines lines;
  EXPECT_EQ(lines.color_at(0), GmColor::white);
  EXPECT_TRUE(lines.empty());
  lines.push_color(GmColor::yellow);
  // Colour 0 from vertex 0 on.
  EXPECT_EQ(lines.indices, (std::vector<int>{0, -1}));
  lines.push_line(GmVec(0, 0, 0), GmVec(1, 0, 0));
  lines.push_color(GmColor::red);
  lines.push_line(GmVec(1, 0, 0), GmVec(2, 0, 0));
  lines.push_line(GmVec(2, 0, 0), GmVec(3, 0, 0));
  lines.push_color(GmColor::blue);
  lines.push_color(GmColor::green);  // the later of two changes at one vertex wins
  lines.push_line(GmVec(3, 0, 0), GmVec(4, 0, 0));
  EXPECT_EQ(lines.vertices.size(), 8u);
  EXPECT_EQ(lines.indices, (std::vector<int>{0, -1, 2, -2, 6, -3, 6, -4}));
  const GmColor expected[] = {GmColor::yellow, GmColor::yellow, GmColor::red,   GmColor::red,
                              GmColor::red,    GmColor::red,    GmColor::green, GmColor::green};
  for (int v = 0; v < 8; v++) EXPECT_EQ(lines.color_at(v), expected[v]) << v;
  // A polyline pair changes no colour.
  lines.indices.insert(lines.indices.begin() + 2, {1, 3});
  EXPECT_EQ(lines.color_at(1), GmColor::yellow);
  lines.init();
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(lines.colors.empty());
  EXPECT_EQ(lines.color_at(0), GmColor::white);
}

TEST(GmSnShape, NodesAreSharedAndKeepTheirGeometryUntilTheLastHolderLetsGo) {
  auto* node = new GmSnShape<GmLines>;
  EXPECT_STREQ(node->class_name(), "Lines");
  EXPECT_TRUE(node->changed());
  EXPECT_EQ(node->resolution(), 1.0f);
  node->resolution(-2.0f);
  EXPECT_EQ(node->resolution(), 0.0f);
  node->ref();
  node->ref();
  node->shape().push_line(GmVec(), GmVec(0, 1, 0));
  node->unref();
  EXPECT_EQ(node->shape().vertices.size(), 2u);
  node->unref();  // deletes the node and its line set (checked under the sanitizer)

  // A surface's model is shared: a viewer holding it keeps it after the surface goes.
  auto* surface = new GmSnColorSurf;
  EXPECT_STREQ(surface->class_name(), "GmSnColorSurf");
  EXPECT_EQ(surface->scale(), GmVec(1, 1, 1));
  GmModel* model = &surface->model();
  model->ref();
  model->vertices.push_back(GmVec(1, 2, 3));
  surface->ref();
  surface->unref();
  ASSERT_EQ(model->vertices.size(), 1u);
  EXPECT_EQ(model->getref(), 1);
  model->culling = false;
  model->init();
  EXPECT_TRUE(model->vertices.empty());
  EXPECT_TRUE(model->culling);
  model->unref();
}

}  // namespace
