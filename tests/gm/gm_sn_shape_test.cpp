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

namespace {

// Counts its deletions, so a test can tell whether a group's removal deleted it.
struct CountedNode : GmSnGroup {
  explicit CountedNode(int& deleted) : deleted(deleted) {}
  ~CountedNode() override { deleted++; }
  int& deleted;
};

}  // namespace

TEST(GmSnGroup, ChildrenAreReferencedAndFallBackAtOutOfRangePositions) {
  int deleted = 0;
  GmSnGroup group;
  EXPECT_EQ(group.get(0), nullptr);
  EXPECT_EQ(group.remove(0), nullptr);
  auto* a = new CountedNode(deleted);
  auto* b = new CountedNode(deleted);
  auto* c = new CountedNode(deleted);
  group.add(a);
  group.add(b, 99);
  group.add(c, 0);  // inserted first
  EXPECT_EQ(group.size(), 3);
  EXPECT_EQ(group.get(0), c);
  EXPECT_EQ(group.get(5), b);  // out of range: the last child
  EXPECT_EQ(group.search(a), 1);

  // Held nowhere else: deleted, null returned. Held elsewhere too: survives, returned.
  EXPECT_EQ(group.remove(c), nullptr);
  EXPECT_EQ(deleted, 1);
  a->ref();
  EXPECT_EQ(group.remove(0), a);
  EXPECT_EQ(deleted, 1);
  a->unref();
  EXPECT_EQ(deleted, 2);

  auto* d = new CountedNode(deleted);
  EXPECT_EQ(group.replace(7, d), nullptr);  // out of range: d untouched
  EXPECT_EQ(d->getref(), 0);
  EXPECT_EQ(group.replace(0, d), nullptr);  // b was held by the group alone
  EXPECT_EQ(deleted, 3);
  group.remove_all();
  EXPECT_EQ(deleted, 4);
}

TEST(GmSnShapeBase, OverridesSaveWhatTheFirstOneReplaced) {
  GmSnShape<GmLines> s;
  s.changed(false);
  s.render_mode(2);
  EXPECT_TRUE(s.haschanged());
  s.override_render_mode(3);
  s.override_render_mode(4);
  s.restore_render_mode();
  EXPECT_EQ(s.render_mode(), 2);
  s.can_override_render_mode(false);
  s.override_render_mode(3);
  EXPECT_EQ(s.render_mode(), 2);

  GmMaterial red, blue;
  red.diffuse = GmColor::red;
  blue.diffuse = GmColor::blue;
  const GmMaterial original = s.material();
  s.override_material(red);
  s.override_material(blue);
  EXPECT_TRUE(s.material_is_overriden());
  s.restore_material();
  EXPECT_EQ(s.material(), original);
  EXPECT_FALSE(s.material_is_overriden());

  s.changed(false);
  s.resolution(-2);
  EXPECT_EQ(s.resolution(), 0.0f);
  EXPECT_TRUE(s.haschanged());
  s.changed(false);
  s.resolution(-2);  // the same value again: stored as 0, and -2 differs from 0
  s.changed(false);
  s.resolution(0);
  EXPECT_FALSE(s.haschanged());

  struct Data : GmSnShapeBase::RenderLibData {};
  Data* first = new Data;
  EXPECT_TRUE(s.set_renderlib_data(first));
  Data second;
  EXPECT_FALSE(s.set_renderlib_data(&second));
  EXPECT_EQ(s.get_renderlib_data(), first);  // deleted with the node
}
