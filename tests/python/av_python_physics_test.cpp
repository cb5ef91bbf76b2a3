// The physics service as scripts use it.
#include <gtest/gtest.h>

#include "python_test_support.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint_quat.h"
#include "world/av_collision_manager.h"
#include "world/av_geom_object.h"
#include "world/av_physics_character.h"
#include "world/av_physics_manager.h"
#include "world/av_physics_obj.h"
#include "world/av_physics_sim.h"

namespace {

using PythonPhysicsTest = PythonTest;

// The pawn has to exist before its body: createPhysicsPawn looks it up by name and gives None for
// "nobody". The script's settings are then read back from C++, so a binding that changed a mere
// copy would be noticed.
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
  // The script went through the generic getAttribute, which must hand back the attribute with its
  // own type for setValue to accept the number.
  EXPECT_DOUBLE_EQ(physics->getPhysicsEngine()->getDoubleAttribute("gravity"), 9.8);
  AvPhysicsObj* body = physics->getPhysicsObject("crate");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->getExternalForce(), GmVec(0, 5, 0));
  // A refused mass from a script keeps the body's.
  ASSERT_TRUE(run("body.getAttribute('mass').setValue(-3)"));
  // The script's setValue does not raise on -3. The refusal shows only in the value, which is
  // still 1.0 afterwards, so a script has to read the mass back to learn of it.
  EXPECT_DOUBLE_EQ(body->getDoubleAttribute("mass"), 1.0);
  // The body goes with its pawn; the script's reference then says so.
  ASSERT_TRUE(run("scene.removePawn('crate')"));
  // The script got the body from the physics service but loses it through the scene: removing the
  // pawn is enough to delete the body.
  EXPECT_TRUE(raises("body.getName()", "RuntimeError"));
  // The globals are cleared so that these references do not outlast the test.
  run("physics = body = None");
}

// A character on a four-joint chain, 1.5 units tall.
AvCharacter* makeChainCharacter(const std::string& name) {
  auto* skeleton = new AvSkeleton;
  const char* names[] = {"world_offset", "base", "spine1", "neck"};
  for (int i = 0; i < 4; ++i) {
    // The parent index is i - 1: joint 0 gets -1 and becomes the root, and each later joint hangs
    // from the one before it.
    SkJoint* joint = skeleton->add_joint(SkJoint::TypeQuat, i - 1);
    joint->name(names[i]);
    // Offsets are relative to the parent. They run 25, 100, 25, 25 along Y, which puts the neck
    // 175 above the origin and 150 above world_offset.
    joint->offset(GmVec(0, i == 1 ? 100.0f : 25.0f, 0));
    joint->quat()->active(true);
  }
  // Both calls come after the loop, when the joints have their names, offsets and active
  // rotations. Run earlier, they would work on an unfinished chain.
  skeleton->resetSearchJoint();
  skeleton->make_active_channels();
  AvCharacter* character = AvScene::getScene()->createCharacter(name, "");
  character->setSkeleton(skeleton);
  return character;
}

TEST_F(PythonPhysicsTest, ScriptsReachCharactersTheirJointsAndBodies) {
  makeChainCharacter("bob");
  ASSERT_TRUE(run("physics = scene.getPhysicsManager()\n"
                  "bob = physics.createPhysicsCharacter('bob')\n"
                  "bob.getAttribute('usePD').setValue(True)\n"
                  "spine = physics.getJointObj('bob', 'spine1')\n"
                  "physics.getPhysicsJoint('bob', 'spine1').getAttribute('KScale').setValue(0.5)\n"
                  "physics.applyForceToCharacter('bob', 'spine1', GmVec(1, 2, 3))"));
  EXPECT_EQ(text("bob.getName()"), "bob");
  EXPECT_EQ(integer("1 if physics.getPhysicsCharacter('bob') is not None else 0"), 1);
  // The neck ends the chain and has no body of its own, while spine1, which has a child, does.
  // Scripts must expect None for such an end joint.
  EXPECT_EQ(integer("1 if physics.getJointObj('bob', 'neck') is None else 0"), 1);
  EXPECT_EQ(integer("1 if physics.createPhysicsCharacter('nobody') is None else 0"), 1);
  AvPhysicsManager* physics = AvScene::getScene()->getPhysicsManager();
  // The manager returns a more general pointer, and the cast checks that the object really is a
  // physics character; a wrong type gives null and stops at the assertion.
  auto* character = dynamic_cast<AvPhysicsCharacter*>(physics->getPhysicsCharacter("bob"));
  ASSERT_NE(character, nullptr);
  EXPECT_TRUE(character->getBoolAttribute("usePD"));
  EXPECT_DOUBLE_EQ(character->getPhyJoint("spine1")->getDoubleAttribute("KScale"), 0.5);
  // Joint and body are two objects under one name: settings such as KScale belong to the joint,
  // while the force is kept on the body.
  EXPECT_EQ(character->getJointObj("spine1")->getExternalForce(), GmVec(1, 2, 3));
  // The physics character goes with its character; the script's references then say so.
  ASSERT_TRUE(run("scene.removeCharacter('bob')"));
  // The manager must forget the name as well; an entry left behind would point to a deleted
  // object.
  EXPECT_EQ(physics->getPhysicsCharacter("bob"), nullptr);
  EXPECT_TRUE(raises("spine.getName()", "RuntimeError"));
  run("physics = bob = spine = None");
}

TEST_F(PythonPhysicsTest, ScriptsStartTheCollisionService) {
  makeChainCharacter("ann");
  // The capsule mode is chosen before start, and the object is then expected to be a capsule.
  ASSERT_TRUE(run("collision = scene.getCollisionManager()\n"
                  "collision.getAttribute('singleChrCapsuleMode').setValue(True)\n"
                  "collision.start()\n"
                  "collision.stop()"));
  EXPECT_EQ(text("type(collision).__name__"), "AvCollisionManager");
  // The getter and the lookup by service name must lead to the same Python object.
  EXPECT_EQ(integer("1 if collision is scene.getServiceManager().getService('collision') else 0"), 1);
  AvCollisionManager* collision = AvScene::getScene()->getCollisionManager();
  ASSERT_NE(collision, nullptr);
  // The lookup comes after stop, so stopping the service leaves the characters' collision objects
  // in place.
  ASSERT_NE(collision->getCollisionObject("ann_BV"), nullptr);
  EXPECT_EQ(collision->getCollisionObject("ann_BV")->geomType(), "capsule");
  run("collision = None");
}

}  // namespace
