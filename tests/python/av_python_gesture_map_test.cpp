// Scripts build gesture maps, and saved scenes rebuild them.
#include <gtest/gtest.h>

#include "bml/av_gesture_map.h"
#include "bml/av_gesture_map_manager.h"
#include "python_test_support.h"

namespace {

using PythonGestureMapTest = PythonTest;

// Builds one map from Python and checks it from both sides: through the script's own objects and
// through the engine's manager.
TEST_F(PythonGestureMapTest, ScriptsBuildAndQueryMaps) {
  ASSERT_TRUE(run("maps = scene.getGestureMapManager()\n"
                  "m = maps.createGestureMap('anna')\n"
                  "m.addGestureMapping('beat_lf', 'BEAT', 'RHYTHM', 'LEFT_HAND', '', 'Idle')\n"
                  "m.addGestureMapping('you', 'YOU', 'DEICTIC', 'BOTH_HANDS', '', 'Idle')"));
  EXPECT_EQ(text("type(maps).__name__ + ' ' + type(m).__name__"),
            "AvGestureMapManager AvGestureMap");
  // The stored mapping has lexeme YOU and posture Idle, so both are matched without regard to
  // case. Its type and hand are DEICTIC and BOTH_HANDS, yet the query leaves them empty and still
  // finds it: an empty argument does not rule a mapping out.
  EXPECT_EQ(text("m.getGestureByInfo('you', '', '', '', 'idle', 'first')"), "you");
  EXPECT_EQ(text("m.getGestureAnimation(0)"), "beat_lf");
  EXPECT_EQ(text("type(m.getGestureByIndex(1)).__name__"), "GestureInfo");
  // Two counts are checked in one number: 2 mappings times 10 plus 1 map gives 21.
  EXPECT_EQ(integer("m.getNumMappings() * 10 + maps.getNumGestureMaps()"), 21);
  EXPECT_EQ(integer("int(maps.getGestureMap('nobody') is None)"), 1);
  EXPECT_EQ(integer("int(maps.getGestureMap('anna') is not None)"), 1);
  ASSERT_NE(AvScene::getScene()->getGestureMapManager()->getGestureMap("anna"), nullptr);
  // A map removed under a script is an error to use, not freed memory.
  ASSERT_TRUE(run("info = m.getGestureByIndex(0)\nmaps.removeGestureMap('anna')"));
  EXPECT_TRUE(raises("m.getNumMappings()", "RuntimeError"));
  EXPECT_EQ(text("type(info).__name__"), "GestureInfo");
  EXPECT_NE(text("AvGestureMap.getGestureByInfo.__doc__").find("Return a gesture given the type"),
            std::string::npos);
}

// Exports just the gesture map section, destroys the scene and runs the saved text in a new one.
// The double quotes in a map name and an animation name test the escaping: written as they are
// into a double-quoted Python string, they would end it early and break the script.
TEST_F(PythonGestureMapTest, ASavedSceneRebuildsTheSameMaps) {
  ASSERT_TRUE(run("maps = scene.getGestureMapManager()\n"
                  "a = maps.createGestureMap('anna')\n"
                  "a.addGestureMapping('beat', 'BEAT', 'RHYTHM', 'LEFT_HAND', 'calm', 'Idle')\n"
                  "a.addGestureMapping('you', 'YOU', 'DEICTIC', 'BOTH_HANDS', '', 'Idle')\n"
                  "b = maps.createGestureMap('b\"ob')\n"
                  "b.addGestureMapping('wa\"ve', 'WAVE', '', 'RIGHT_HAND', '', '')\n"
                  "sections = StringVec()\nsections.append('gesture maps')\n"
                  "saved = scene.exportScene(sections, False)\n"
                  "a = b = maps = None"))
      << ::testing::PrintToString(log->lines);
  // The script variables for the manager and the maps were set to None beforehand, so Python holds
  // none of them when the scene goes. The saved text is a plain string in the interpreter and
  // outlives it.
  AvScene::destroyScene();
  // The old scene variable refers to the destroyed scene, so it is fetched again before the saved
  // text runs.
  ASSERT_TRUE(run("scene = getScene()\nexec(saved)"));
  AvGestureMapManager* maps = AvScene::getScene()->getGestureMapManager();
  ASSERT_NE(maps, nullptr);
  ASSERT_EQ(maps->getGestureMapNames(), (std::vector<std::string>{"anna", "b\"ob"}));
  AvGestureMap* anna = maps->getGestureMap("anna");
  ASSERT_EQ(anna->getNumMappings(), 2);
  const AvGestureMap::GestureInfo& first = anna->getGestureByIndex(0);
  // Joining the six fields with bars lets one comparison catch a value that was lost or that moved
  // to a neighbouring field.
  EXPECT_EQ(first.animation + "|" + first.lexeme + "|" + first.type + "|" + first.hand + "|" +
                first.style + "|" + first.posture,
            "beat|BEAT|RHYTHM|LEFT_HAND|calm|Idle");
  EXPECT_EQ(anna->getGestureAnimation(1), "you");
  // This mapping was added with an empty type, style and posture, so finding it here shows that
  // empty fields do not make the export drop it.
  ASSERT_EQ(maps->getGestureMap("b\"ob")->getNumMappings(), 1);
  EXPECT_EQ(maps->getGestureMap("b\"ob")->getGestureAnimation(0), "wa\"ve");
}

}  // namespace
