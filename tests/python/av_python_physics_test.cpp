// The physics service as scripts use it.
#include <gtest/gtest.h>

#include "python_test_support.h"
#include "scene/av_scene.h"
#include "world/av_physics_manager.h"
#include "world/av_physics_obj.h"
#include "world/av_physics_sim.h"

namespace {

using PythonPhysicsTest = PythonTest;

TEST_F(PythonPhysicsTest, ScriptsMakeBodiesAndTuneTheSimulation) {
  ASSERT_TRUE(run("physics = scene.getPhysicsManager()\n"
                  "scene.createPawn('crate')\n"
                  "body = physics.createPhysicsPawn('crate', 'box', GmVec(0.5, 0.5, 0.5))\n"
                  "physics.getPhysicsEngine().getAttribute('gravity').setValue(9.8)\n"
                  "physics.applyForceToPawn('crate', GmVec(0, 5, 0))\n"
                  "physics.setEnable(True)"));
  EXPECT_EQ(text("body.getName()"), "crate");
  EXPECT_EQ(integer("1 if physics.getPhysicsPawn('nobody') is None else 0"), 1);
  EXPECT_EQ(integer("1 if physics.createPhysicsPawn('nobody', 'box', GmVec(1, 1, 1)) is None "
                    "else 0"),
            1);
  AvPhysicsManager* physics = AvScene::getScene()->getPhysicsManager();
  ASSERT_NE(physics, nullptr);
  EXPECT_TRUE(physics->isEnable());
  EXPECT_DOUBLE_EQ(physics->getPhysicsEngine()->getDoubleAttribute("gravity"), 9.8);
  AvPhysicsObj* body = physics->getPhysicsObject("crate");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->getExternalForce(), GmVec(0, 5, 0));
  // A refused mass from a script keeps the body's.
  ASSERT_TRUE(run("body.getAttribute('mass').setValue(-3)"));
  EXPECT_DOUBLE_EQ(body->getDoubleAttribute("mass"), 1.0);
  // The body goes with its pawn; the script's reference then says so.
  ASSERT_TRUE(run("scene.removePawn('crate')"));
  EXPECT_TRUE(raises("body.getName()", "RuntimeError"));
  run("physics = body = None");
}

}  // namespace
