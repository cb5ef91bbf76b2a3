// Scripts reach each character's reach set-up through the scene's manager.
#include <gtest/gtest.h>

#include "python_test_support.h"

namespace {

using PythonReachTest = PythonTest;

// The scene looks set-ups up by character name. For a name without a character both getReach and
// createReach give None, so a failed creation does not show as an exception.
TEST_F(PythonReachTest, SetUpsAreFoundByCharacterAndGoWithItsRemoval) {
  ASSERT_TRUE(run(R"(
anna = scene.createCharacter('anna', '')
manager = scene.getReachManager()
reach = manager.createReach('anna')
)"));
  EXPECT_EQ(text("reach.getCharacter().getName()"), "anna");
  EXPECT_EQ(integer("int(manager.getReach('anna') is reach)"), 1);
  EXPECT_EQ(integer("int(manager.getReach('bob') is None)"), 1);
  EXPECT_EQ(integer("int(manager.createReach('bob') is None)"), 1);
  EXPECT_EQ(integer("int(reach.copy() is None)"), 1);
  EXPECT_EQ(integer("int(reach.isPawnAttached('box'))"), 0);
  EXPECT_EQ(integer("manager.getNumReaches()"), 1);
  EXPECT_TRUE(run("reach.setInterpolatorType('RBF')"));
  EXPECT_EQ(text("reach.getInterpolatorType()"), "RBF");
  // A hand motion that was not set reads as None, whereas the list of motion names for a side is
  // empty, not None.
  EXPECT_EQ(integer("int(reach.getGrabHandMotion('Right') is None)"), 1);
  EXPECT_EQ(integer("len(reach.getMotionNames('Right'))"), 0);

  EXPECT_TRUE(run("scene.removeCharacter('anna')"));
  // The set-up outlives its character: the call still works and answers None. It takes removeReach
  // to delete the set-up, after which the same variable raises.
  EXPECT_EQ(integer("int(reach.getCharacter() is None)"), 1);
  EXPECT_TRUE(run("manager.removeReach(reach)"));
  EXPECT_EQ(integer("manager.getNumReaches()"), 0);
  EXPECT_TRUE(raises("reach.getInterpolatorType()", "RuntimeError"));
}

TEST_F(PythonReachTest, MotionsAndHandMotionsRoundTripAndAResetSetUpIsStale) {
  ASSERT_TRUE(run(R"(
anna = scene.createCharacter('anna', '')
wave = scene.addMotionDefinition('wave', 1.0)
grip = scene.addMotionDefinition('grip', 0.5)
reach = scene.getReachManager().createReach('anna')
reach.addMotion('Right', wave)
reach.addMotion('left', grip)
)"));
  // The total covers both sides, one motion on each. The lists below are per side.
  EXPECT_EQ(integer("reach.getNumMotions()"), 2);
  EXPECT_EQ(text("','.join(reach.getMotionNames('Right'))"), "wave");
  EXPECT_EQ(text("','.join(reach.getMotionNames('left'))"), "grip");
  ASSERT_TRUE(run("reach.removeMotion('Right', wave)"));
  EXPECT_EQ(integer("len(reach.getMotionNames('Right'))"), 0);

  // Each hand motion is kept per side and handed back as the same Python object.
  for (const char* kind : {"Point", "Grab", "Release", "Reach"}) {
    // The four kinds share one pattern of method names, so the loop builds calls such as
    // setPointHandMotion. The trace names the kind when a check fails.
    SCOPED_TRACE(kind);
    const std::string k = kind;
    ASSERT_TRUE(run("reach.set" + k + "HandMotion('Right', grip)"));
    EXPECT_EQ(integer("int(reach.get" + k + "HandMotion('Right') is grip)"), 1);
    // Setting the right side must leave the left unset. A slot shared by both hands would return
    // grip here.
    EXPECT_EQ(integer("int(reach.get" + k + "HandMotion('Left') is None)"), 1);
  }

  // A reset deletes the old scene along with its reach manager and set-ups. The new scene has to
  // be fetched again with getScene, and its manager knows nothing of "anna".
  ASSERT_TRUE(run("reset()"));
  EXPECT_TRUE(raises("reach.getNumMotions()", "RuntimeError"));
  EXPECT_TRUE(raises("reach.getCharacter()", "RuntimeError"));
  EXPECT_EQ(integer("int(getScene().getReachManager().getReach('anna') is None)"), 1);
}

}  // namespace
