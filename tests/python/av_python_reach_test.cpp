// Scripts reach each character's reach set-up through the scene's manager.
#include <gtest/gtest.h>

#include "python_test_support.h"

namespace {

using PythonReachTest = PythonTest;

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
  EXPECT_EQ(integer("int(reach.getGrabHandMotion('Right') is None)"), 1);
  EXPECT_EQ(integer("len(reach.getMotionNames('Right'))"), 0);

  EXPECT_TRUE(run("scene.removeCharacter('anna')"));
  EXPECT_EQ(integer("int(reach.getCharacter() is None)"), 1);
  EXPECT_TRUE(run("manager.removeReach(reach)"));
  EXPECT_EQ(integer("manager.getNumReaches()"), 0);
  EXPECT_TRUE(raises("reach.getInterpolatorType()", "RuntimeError"));
}

}  // namespace
