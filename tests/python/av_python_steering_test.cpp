// The steering service and agents as scripts use them.
#include <gtest/gtest.h>

#include "python_test_support.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "world/av_steer_manager.h"

namespace {

using PythonSteeringTest = PythonTest;

// Sets up, tunes and removes a steering agent from Python, then compares the script's answers with
// the C++ scene behind them, so a wrapper that only remembered its own values would fail. One set
// of script variables is carried through the whole test, because the last checks need a reference
// that outlives its character.
TEST_F(PythonSteeringTest, ScriptsFindAndTuneAgentsAndStartTheEngine) {
  ASSERT_TRUE(run("steer = scene.getSteerManager()\n"
                  "scene.createCharacter('anna', '')\n"
                  "agent = steer.createSteerAgent('anna')\n"
                  "same = steer.getSteerAgent('anna')\n"
                  "agent.setSteerType('procedural')\n"
                  "agent.setSteerStateNamePrefix('walker')\n"
                  "steer.start()"));
  EXPECT_EQ(text("agent.getSteerType()"), "procedural");
  EXPECT_EQ(text("agent.getSteerStateNamePrefix()"), "walker");
  EXPECT_EQ(text("','.join(steer.getSteerAgentNames())"), "anna");
  EXPECT_EQ(integer("steer.getNumSteerAgents()"), 1);
  AvScene* scene = AvScene::getScene();
  // The type set by name in the script reads back as the number 2 on the character.
  EXPECT_EQ(scene->getCharacter("anna")->getSteerType(), 2);
  EXPECT_EQ(scene->getCharacter("anna")->getSteerStateNamePrefix(), "walker");
  EXPECT_TRUE(scene->getSteerManager()->isRunning());
  // A missing character gives None and no agent.
  EXPECT_EQ(integer("1 if steer.createSteerAgent('nobody') is None else 0"), 1);
  EXPECT_EQ(integer("1 if steer.getSteerAgent('nobody') is None else 0"), 1);
  EXPECT_EQ(integer("steer.getNumSteerAgents()"), 1);
  // The agent goes with its character; the script's reference then says so.
  ASSERT_TRUE(run("steer.stop()\nscene.removeCharacter('anna')"));
  EXPECT_FALSE(scene->getSteerManager()->isRunning());
  EXPECT_TRUE(raises("agent.getSteerType()", "RuntimeError"));
  // TearDown clears only scene, sim and assets, and the interpreter outlives the test, so these
  // names are dropped here.
  run("steer = agent = same = None");
}

}  // namespace
