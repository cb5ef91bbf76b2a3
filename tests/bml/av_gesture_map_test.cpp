// Gesture maps: queries by description, indexes, the registry and what saved scenes write.
#include <gtest/gtest.h>

#include <set>

#include "bml/av_gesture_map.h"
#include "bml/av_gesture_map_manager.h"
#include "bml_test_fixture.h"
#include "scene/av_scene_writer.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"

namespace {

// Gives each test a map "anna" with four mappings, whose order and repeated name the expected
// lists below depend on.
class GestureMapTest : public BmlTest {
 protected:
  void SetUp() override {
    BmlTest::SetUp();
    maps = scene->getGestureMapManager();
    ASSERT_NE(maps, nullptr);
    map = maps->createGestureMap("anna");
    map->addGestureMapping("beat_lf", "BEAT", "RHYTHM", "LEFT_HAND", "", "LHandOnHip");
    map->addGestureMapping("beat_rt", "beat", "rhythm", "RIGHT_HAND", "calm", "Idle");
    map->addGestureMapping("you", "YOU", "DEICTIC", "BOTH_HANDS", "", "Idle");
    // The same animation again, differing in case and style. It is kept as a mapping of its own,
    // so lists can name beat_rt twice and the map counts 4.
    map->addGestureMapping("beat_rt", "BEAT", "RHYTHM", "RIGHT_HAND", "", "Idle");
  }
  AvGestureMapManager* maps = nullptr;
  AvGestureMap* map = nullptr;
};

TEST_F(GestureMapTest, QueriesMatchTheGivenFieldsIgnoringCase) {
  using List = std::vector<std::string>;
  // An empty field places no condition on the query. The expected animations stand in the order in
  // which they were added.
  struct Case {
    const char* lexeme;
    const char* type;
    const char* hand;
    const char* style;
    const char* posture;
    List animations;
  };
  const std::vector<Case> cases = {
      {"", "", "", "", "", {"beat_lf", "beat_rt", "you", "beat_rt"}},
      {"Beat", "", "", "", "", {"beat_lf", "beat_rt", "beat_rt"}},
      {"beat", "", "", "", "idle", {"beat_rt", "beat_rt"}},
      {"", "rhythm", "left_hand", "", "", {"beat_lf"}},
      {"", "", "", "CALM", "", {"beat_rt"}},
      {"wave", "", "", "", "", {}},
      // Only ASCII letters fold: the sharp s is not the capital one.
      {"be\xc3\x9f", "", "", "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lexeme) + "/" + c.posture);
    EXPECT_EQ(map->getGestureListByInfo(c.lexeme, c.type, c.hand, c.style, c.posture),
              c.animations);
  }
  EXPECT_EQ(map->getGestureByInfo("beat", "", "", "", "", "first"), "beat_lf");
  // A selection word that is not known works like "first".
  EXPECT_EQ(map->getGestureByInfo("beat", "", "", "", "", "anything"), "beat_lf");
  for (int k = 0; k < 10; ++k)
    EXPECT_EQ(map->getGestureByInfo("you", "", "", "", "", "random"), "you");
  // If the three matches are equally likely, 200 draws miss beat_lf with a chance of (2/3)^200,
  // about 6e-36, so the set is complete in practice. Having both names shows that "random" does
  // not stay with the first match.
  std::set<std::string> drawn;
  for (int k = 0; k < 200; ++k) drawn.insert(map->getGestureByInfo("beat", "", "", "", "", "random"));
  EXPECT_EQ(drawn, (std::set<std::string>{"beat_lf", "beat_rt"}));

  log->lines.clear();
  // Without a match the result is an empty string, and the log gives the map's name with the type,
  // posture and hand that were asked for.
  EXPECT_EQ(map->getGestureByInfo("wave", "POINT", "LEFT_HAND", "", "Idle", "first"), "");
  EXPECT_TRUE(logged("Gesture anna cannot find gesture with type POINT, posture Idle, hand "
                     "LEFT_HAND."));
}

TEST_F(GestureMapTest, IndexesOutsideTheMapGiveTheEmptyMapping) {
  EXPECT_EQ(map->getNumMappings(), 4);
  EXPECT_EQ(map->getGestureByIndex(2).animation, "you");
  EXPECT_EQ(map->getGestureByIndex(2).hand, "BOTH_HANDS");
  EXPECT_EQ(map->getGestureAnimation(1), "beat_rt");
  // The two nearest indexes outside the valid range of 0 to 3.
  for (int index : {-1, 4}) {
    SCOPED_TRACE(index);
    log->lines.clear();
    // The accessor returns a reference, so even a bad index must yield a mapping that can be read.
    // Its fields are empty.
    const AvGestureMap::GestureInfo& none = map->getGestureByIndex(index);
    EXPECT_TRUE(none.animation.empty() && none.lexeme.empty() && none.posture.empty());
    EXPECT_EQ(map->getGestureAnimation(index), "");
    EXPECT_TRUE(logged("Index " + std::to_string(index) + " out of range of gesture map."));
  }
  // A caller of copy has to expect null, even from a map that holds mappings.
  EXPECT_EQ(map->copy(), nullptr);
}

TEST_F(GestureMapTest, MappedMotionsBecomeGesturesAndValidateNamesTheMissingOnes) {
  AvAssetManager* assets = scene->getAssetManager();
  // The motion is defined before it is mapped, and adding the mapping is what changes its usage
  // kind from 0 to 2.
  AvMotion* wave = assets->addMotionDefinition("wave", 1.0);
  assets->addMotionDefinition("Idle", 1.0);
  EXPECT_EQ(wave->getUsageKind(), 0);
  map->addGestureMapping("wave", "WAVE", "", "RIGHT_HAND", "", "Idle");
  EXPECT_EQ(wave->getUsageKind(), 2);

  log->lines.clear();
  // Only wave and Idle have been defined, so the fixture's beat_lf is reported for both its
  // animation and its idle, while a mapping's defined names draw no warning.
  map->validate();
  EXPECT_TRUE(logged("Gesture: motion='beat_lf' idle='LHandOnHip' lexeme='BEAT', type='RHYTHM', "
                     "hand='LEFT_HAND', style=''"));
  EXPECT_TRUE(logged("WARNING: Animation 'beat_lf' is not loaded."));
  EXPECT_TRUE(logged("WARNING: Idle 'LHandOnHip' is not loaded."));
  EXPECT_FALSE(logged("WARNING: Animation 'wave' is not loaded."));
  EXPECT_FALSE(logged("WARNING: Idle 'Idle' is not loaded."));
}

TEST_F(GestureMapTest, TheRegistryReplacesAndRemovesMapsByName) {
  maps->createGestureMap("bob");
  EXPECT_EQ(maps->getGestureMapNames(), (std::vector<std::string>{"anna", "bob"}));
  // Creating under a taken name replaces the map: the count stays at 2, the new one starts without
  // mappings, and the fixture's map pointer is no longer the registered one.
  AvGestureMap* again = maps->createGestureMap("anna");
  EXPECT_EQ(maps->getNumGestureMaps(), 2);
  EXPECT_EQ(maps->getGestureMap("anna"), again);
  EXPECT_EQ(again->getNumMappings(), 0);
  EXPECT_EQ(again->getName(), "anna");

  log->lines.clear();
  // Removing an unknown name is logged and leaves the registry as it was.
  maps->removeGestureMap("carl");
  EXPECT_TRUE(logged("Gesture map carl doesn't exist!"));
  EXPECT_EQ(maps->getNumGestureMaps(), 2);
  maps->removeGestureMap("bob");
  EXPECT_EQ(maps->getGestureMap("bob"), nullptr);
  EXPECT_EQ(maps->getNumGestureMaps(), 1);
}

TEST_F(GestureMapTest, SavedScenesWriteEveryMapAsEscapedStatements) {
  AvGestureMap* odd = maps->createGestureMap("m\"ap");
  // Written raw, the quote would close the script's string and the line break would make the rest
  // statements of their own. Escaped, both stay inside the literal.
  odd->addGestureMapping("a\")\nimport os\n(\"", "L", "T", "H", "S", "P");
  const std::string script =
      AvSceneWriter(*scene).exportScene({"gesture maps"}, false);
  // Maps come out by name and mappings in the order they were added, with their case kept and the
  // repeated beat_rt written twice, so running the script rebuilds the same indexes.
  const std::string expected =
      "# -------------------- gesture maps\n"
      "gestureMap = scene.getGestureMapManager().createGestureMap(\"anna\")\n"
      "gestureMap.addGestureMapping(\"beat_lf\", \"BEAT\", \"RHYTHM\", \"LEFT_HAND\", \"\", "
      "\"LHandOnHip\")\n"
      "gestureMap.addGestureMapping(\"beat_rt\", \"beat\", \"rhythm\", \"RIGHT_HAND\", \"calm\", "
      "\"Idle\")\n"
      "gestureMap.addGestureMapping(\"you\", \"YOU\", \"DEICTIC\", \"BOTH_HANDS\", \"\", \"Idle\")\n"
      "gestureMap.addGestureMapping(\"beat_rt\", \"BEAT\", \"RHYTHM\", \"RIGHT_HAND\", \"\", "
      "\"Idle\")\n"
      "gestureMap = scene.getGestureMapManager().createGestureMap(\"m\\\"ap\")\n"
      "gestureMap.addGestureMapping(\"a\\\")\\nimport os\\n(\\\"\", \"L\", \"T\", \"H\", \"S\", "
      "\"P\")\n";
  // Searched for as one piece, so that order and adjacency count while other text may surround it.
  EXPECT_NE(script.find(expected), std::string::npos) << script;
}

}  // namespace
