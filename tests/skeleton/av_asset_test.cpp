/*
 * Checks that a bare asset's loaded flag follows setLoaded() and not load() or unload(), and that
 * names, attributes and observer links behave as on other AvObjects.
 */
#include "skeleton/av_asset.h"

#include <gtest/gtest.h>

#include <memory>

#include "gm/av_observer.h"

namespace {

TEST(AvAssetTest, StartsUnloadedAndLoadDoesNotChangeThat) {
  AvAsset asset;
  EXPECT_FALSE(asset.isLoaded());
  asset.load();
  EXPECT_FALSE(asset.isLoaded());
  asset.setLoaded(true);
  asset.unload();
  EXPECT_TRUE(asset.isLoaded());
}

TEST(AvAssetTest, IsANamedObjectWithAttributes) {
  AvAsset asset;
  asset.setName("walk01");
  asset.createDoubleAttribute("duration", 1.5);
  EXPECT_EQ(asset.getName(), "walk01");
  EXPECT_EQ(asset.getDoubleAttribute("duration"), 1.5);
}

TEST(AvAssetTest, DeletingThroughTheObjectBaseDetachesObservers) {
  AvObserver watcher;
  std::unique_ptr<AvObject> asset = std::make_unique<AvAsset>();
  asset->registerObserver(&watcher);
  // The deletion goes through an AvObject pointer while the watcher lives on, still able to report
  // its dependencies.
  asset.reset();
  EXPECT_TRUE(watcher.getDependencies().empty());
}

}  // namespace
