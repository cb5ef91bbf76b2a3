#include <gtest/gtest.h>

#include "gm/gm_lines.h"
#include "gm/gm_model.h"
#include "gm/gm_sn_color_surf.h"
#include "gm/gm_sn_shape.h"

namespace {

TEST(GmLines, EachColourHoldsFromItsVertexUntilTheNext) {
  GmLines lines;
  EXPECT_EQ(lines.color_at(0), GmColor::white);
  lines.push_line(GmVec(0, 0, 0), GmVec(1, 0, 0));
  lines.push_color(GmColor::red);
  lines.push_line(GmVec(1, 0, 0), GmVec(2, 0, 0));
  lines.push_line(GmVec(2, 0, 0), GmVec(3, 0, 0));
  lines.push_color(GmColor::blue);
  lines.push_color(GmColor::green);  // the later of two changes at one vertex wins
  lines.push_line(GmVec(3, 0, 0), GmVec(4, 0, 0));
  EXPECT_EQ(lines.segments(), 4);
  const GmColor expected[] = {GmColor::white, GmColor::white, GmColor::red, GmColor::red,
                              GmColor::red,   GmColor::red,   GmColor::green, GmColor::green};
  for (int v = 0; v < 8; v++) EXPECT_EQ(lines.color_at(v), expected[v]) << v;
  lines.init();
  EXPECT_EQ(lines.segments(), 0);
  EXPECT_EQ(lines.color_at(0), GmColor::white);
}

TEST(GmSnShape, NodesAreSharedAndKeepTheirGeometryUntilTheLastHolderLetsGo) {
  auto* node = new GmSnShape<GmLines>;
  EXPECT_STREQ(node->class_name(), "Lines");
  EXPECT_TRUE(node->changed());
  EXPECT_EQ(node->resolution(), 1.0f);
  node->ref();
  node->ref();
  node->shape().push_line(GmVec(), GmVec(0, 1, 0));
  node->unref();
  EXPECT_EQ(node->shape().segments(), 1);
  node->unref();  // deletes the node and its line set (checked under the sanitizer)

  // A surface's model is shared: a viewer holding it keeps it after the surface goes.
  auto* surface = new GmSnColorSurf;
  EXPECT_STREQ(surface->class_name(), "ColorSurf");
  EXPECT_EQ(surface->scale(), GmVec(1, 1, 1));
  GmModel* model = &surface->model();
  model->ref();
  model->V.push_back(GmVec(1, 2, 3));
  surface->ref();
  surface->unref();
  ASSERT_EQ(model->V.size(), 1u);
  EXPECT_EQ(model->getref(), 1);
  model->init();
  EXPECT_TRUE(model->V.empty());
  EXPECT_TRUE(model->culling);
  model->unref();
}

}  // namespace
