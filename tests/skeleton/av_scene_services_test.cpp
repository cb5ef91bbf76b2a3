/*
 * Checks the lifetime of the one shared AvSceneServices instance: get() builds it on demand,
 * destroy() removes it, and an installed factory decides its type. Each test ends with destroy(),
 * so the next does not inherit its instance.
 */
#include "skeleton/av_scene_services.h"

#include <gtest/gtest.h>

namespace {

class FakeScene : public AvSceneServices {
 public:
  static AvSceneServices* create() { return new FakeScene; }
};

}  // namespace

TEST(AvSceneServicesTest, PlainInstanceOnFirstUse) {
  AvSceneServices::destroy();
  // Asked before get(), which would create the instance.
  EXPECT_FALSE(AvSceneServices::exists());
  AvSceneServices* s = AvSceneServices::get();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(AvSceneServices::get(), s);
  EXPECT_FLOAT_EQ(s->getScale(), 0.01f);
  EXPECT_EQ(s->getAssetManager(), nullptr);
  EXPECT_EQ(s->getCharacterListener(), nullptr);
  s->setMediaPath("/data/media");
  EXPECT_EQ(AvSceneServices::get()->getMediaPath(), "/data/media");
  AvSceneServices::destroy();
}

TEST(AvSceneServicesTest, InstalledFactoryBuildsTheInstance) {
  AvSceneServices::get();  // a plain instance made before the factory arrives is replaced
  // The earlier factory is kept so that it can be put back below; that switch also replaces the
  // FakeScene instance.
  AvSceneServices::Factory previous = AvSceneServices::installFactory(&FakeScene::create);
  EXPECT_NE(dynamic_cast<FakeScene*>(AvSceneServices::get()), nullptr);
  AvSceneServices* scene = AvSceneServices::get();
  AvSceneServices::installFactory(&FakeScene::create);  // the same factory keeps the instance
  EXPECT_EQ(AvSceneServices::get(), scene);
  AvSceneServices::installFactory(previous);
  EXPECT_EQ(dynamic_cast<FakeScene*>(AvSceneServices::get()), nullptr);
  AvSceneServices::destroy();
}
