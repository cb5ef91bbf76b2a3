#include <gtest/gtest.h>

#include "gm/gm_sn.h"
#include "scene/av_scene.h"

// The render layer gives every scene a root group for the scene graph, and a new one after a
// reset.
TEST(RenderSceneTest, EachSceneHasARootGroupForItsDrawing) {
  AvScene* scene = AvScene::getScene();
  GmSnGroup* root = scene->getRootGroup();
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->inst_class_name(), "Group");
  root->add(new GmSnGroup);
  AvScene::destroyScene();
  scene = AvScene::getScene();
  ASSERT_NE(scene->getRootGroup(), nullptr);
  EXPECT_EQ(scene->getRootGroup()->size(), 0);
  AvScene::destroyScene();
}
