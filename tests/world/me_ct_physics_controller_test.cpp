#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "commands/av_command_test_fixture.h"
#include "scene/av_character.h"
#include "scene/av_event_handler.h"
#include "scene/av_event_manager.h"
#include "controllers/av_face_definition.h"
#include "gm/av_transform.h"
#include "scene/av_scene.h"
#include "skeleton/av_event.h"
#include "skeleton/av_joint.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint_quat.h"
#include "world/av_physics_character.h"
#include "world/av_physics_manager.h"
#include "world/av_physics_sim.h"
#include "world/me_ct_physics_controller.h"

namespace {

// Records the parameters of every event it handles.
class RecordingHandler : public AvEventHandler {
 public:
  void executeAction(AvEvent* event) override { parameters.push_back(event->getParameters()); }
  std::vector<std::string> parameters;
};

AvSkeleton* makeChain(const GmVec& head = GmVec(0, 25, 0), const GmQuat& spine = GmQuat()) {
  auto* skeleton = new AvSkeleton;
  // The character puts its world_offset joint above the root.
  const char* names[] = {"base", "spine1", "neck", "skullbase"};
  for (int i = 0; i < 4; ++i) {
    SkJoint* joint = skeleton->add_joint(SkJoint::TypeQuat, i - 1);
    joint->name(names[i]);
    joint->offset(i == 3 ? head : GmVec(0, i == 0 ? 100.0f : 25.0f, 0));
    joint->quat()->active(true);
    if (i == 1) joint->quat()->value(spine);
  }
  skeleton->resetSearchJoint();
  skeleton->make_active_channels();
  return skeleton;
}

class PhysicsControllerTest : public AvCommandTest {
 protected:
  void SetUp() override {
    AvCommandTest::SetUp();
    bob = scene->createCharacter("bob", "");
    ASSERT_EQ(bob->initCharacter(makeChain(), &face, &scene->getGeneralParameters(), ""), 0);
    controller = dynamic_cast<MeCtPhysicsController*>(bob->getControllerByName("bob_physicsController"));
    physics = dynamic_cast<AvPhysicsCharacter*>(
        scene->getPhysicsManager()->createPhysicsCharacterObject("bob"));
    scene->getEventManager()->addEventHandler("collision", &handler);
  }
  void TearDown() override {
    scene->getEventManager()->removeEventHandler("collision");
    AvCommandTest::TearDown();
  }
  // A contact with nothing, as the simulation records it.
  void record() {
    CollisionRecord r;
    r.collisionPoint = GmVec(1, 2, 3);
    r.collider = physics->getJointObj("neck");
    physics->getCollisionRecords().push_back(r);
  }

  AvFaceDefinition face{"bob"};
  AvCharacter* bob = nullptr;
  MeCtPhysicsController* controller = nullptr;
  AvPhysicsCharacter* physics = nullptr;
  RecordingHandler handler;
};

TEST_F(PhysicsControllerTest, StandsInTheTreeAndStepsFromItsFirstEvaluation) {
  ASSERT_NE(controller, nullptr);
  ASSERT_NE(physics, nullptr);
  EXPECT_EQ(controller->controller_type(), "PhysicsController");
  frame(1.0);
  EXPECT_DOUBLE_EQ(controller->getStep(), 0.016);
  // Its duration of 0 does not stop the tree evaluating it.
  frame(1.5);
  EXPECT_DOUBLE_EQ(controller->getStep(), 0.5);
  frame(1.75);
  EXPECT_DOUBLE_EQ(controller->getStep(), 0.25);
}

TEST_F(PhysicsControllerTest, OneCollisionEpisodeStartsAndEndsTwoSecondsLater) {
  ASSERT_NE(physics, nullptr);
  frame(1.0);
  record();
  frame(1.1);
  ASSERT_EQ(handler.parameters.size(), 1u);
  EXPECT_EQ(handler.parameters[0].rfind("start bob  neck 1.000000 2.000000 3.000000 0.000000", 0),
            0u)
      << handler.parameters[0];
  EXPECT_TRUE(physics->getCollisionRecords().empty());
  // Records within the episode are discarded.
  record();
  frame(2.0);
  EXPECT_TRUE(physics->getCollisionRecords().empty());
  EXPECT_EQ(handler.parameters.size(), 1u);
  // The first evaluation after two seconds ends it; a record of that frame starts the next.
  record();
  frame(3.2);
  ASSERT_EQ(handler.parameters.size(), 2u);
  EXPECT_EQ(handler.parameters[1], "end bob");
  EXPECT_EQ(physics->getCollisionRecords().size(), 1u);
  frame(3.3);
  ASSERT_EQ(handler.parameters.size(), 3u);
  EXPECT_EQ(handler.parameters[2].rfind("start bob", 0), 0u);
}

TEST_F(PhysicsControllerTest, EpisodesAreKeptPerCharacter) {
  AvCharacter* ann = scene->createCharacter("ann", "");
  AvFaceDefinition annFace("ann");
  ASSERT_EQ(ann->initCharacter(makeChain(), &annFace, &scene->getGeneralParameters(), ""), 0);
  auto* annPhysics = dynamic_cast<AvPhysicsCharacter*>(
      scene->getPhysicsManager()->createPhysicsCharacterObject("ann"));
  ASSERT_NE(annPhysics, nullptr);
  frame(1.0);
  record();
  CollisionRecord r;
  r.collider = annPhysics->getJointObj("neck");
  annPhysics->getCollisionRecords().push_back(r);
  frame(1.1);
  ASSERT_EQ(handler.parameters.size(), 2u);
  EXPECT_NE(handler.parameters[0].find("start"), std::string::npos);
  EXPECT_NE(handler.parameters[1].find("start"), std::string::npos);
}

TEST_F(PhysicsControllerTest, WithPhysicsOffBodiesGetTheirKinematicVelocities) {
  ASSERT_NE(physics, nullptr);
  frame(1.0);
  frame(1.5);
  bob->setPosition(GmVec(10, 0, 0));
  frame(2.0);  // the bodies follow the skeleton at the end of this frame
  frame(2.5);  // and the controller sees the move
  AvmJointObj* neck = physics->getJointObj("neck");
  EXPECT_NEAR(neck->getVec3Attribute("refLinearVelocity").x, 20.0f, 1e-3f);
  EXPECT_NEAR(neck->getLinearVel().x, 20.0f, 1e-3f);
  // The animated rotation is the reference.
  EXPECT_EQ(physics->getPhyJoint("neck")->getRefQuat().w, 1.0f);
}

TEST_F(PhysicsControllerTest, WithPhysicsOnTheSimulatedJointsDriveThePose) {
  // The head held out sideways, where gravity bends the neck.
  scene->removeCharacter("bob");
  bob = scene->createCharacter("bob", "");
  ASSERT_EQ(bob->initCharacter(makeChain(GmVec(25, 0, 0)), &face, &scene->getGeneralParameters(), ""), 0);
  physics = dynamic_cast<AvPhysicsCharacter*>(
      scene->getPhysicsManager()->createPhysicsCharacterObject("bob"));
  ASSERT_NE(physics, nullptr);
  ASSERT_EQ(run("physics enable"), 0);
  physics->setBoolAttribute("enable", true);
  physics->setBoolAttribute("kinematicRoot", true);
  scene->getPhysicsManager()->getPhysicsEngine()->setDoubleAttribute("MaxSimTime", 1000.0);
  // Without PD the chain above the kinematic root falls over, and the skeleton with it.
  for (double t = 1.0; t < 2.5; t += 1.0 / 30.0) frame(t);
  AvJoint* spine = bob->getSkeleton()->getJointByName("neck");
  AvJoint* base = bob->getSkeleton()->getJointByName("base");
  ASSERT_NE(spine, nullptr);
  const GmQuat spineRotation(spine->getMatrixLocal());
  const GmQuat baseRotation(base->getMatrixLocal());
  EXPECT_LT(std::fabs(spineRotation.w), 0.999f);
  EXPECT_NEAR(std::fabs(baseRotation.w), 1.0f, 1e-5f);
}

TEST_F(PhysicsControllerTest, JointsNoAnimationDrivesKeepTheirRotationOfConstructionTime) {
  // Only the neck is simulated, held at the animated pose, which passes through spine1, driven
  // by nothing. Both characters are built with spine1 turned; bob's is turned elsewhere before
  // the first frame, which the pose held for his neck does not see.
  const GmQuat turned(GmVec(0, 0, 1), 0.6f);
  scene->removeCharacter("bob");
  bob = scene->createCharacter("bob", "");
  AvCharacter* ann = scene->createCharacter("ann", "");
  AvFaceDefinition annFace("ann");
  ASSERT_EQ(bob->initCharacter(makeChain(GmVec(0, 25, 0), turned), &face,
                               &scene->getGeneralParameters(), ""), 0);
  ASSERT_EQ(ann->initCharacter(makeChain(GmVec(0, 25, 0), turned), &annFace,
                               &scene->getGeneralParameters(), ""), 0);
  ASSERT_EQ(run("physics enable"), 0);
  auto heldNeck = [&](const std::string& name) -> AvmJointObj* {
    auto* character = dynamic_cast<AvPhysicsCharacter*>(
        scene->getPhysicsManager()->createPhysicsCharacterObject(name));
    if (!character) return nullptr;
    character->initPhysicsCharacter(name, {"neck"}, true);
    character->setBoolAttribute("enable", true);
    AvmJointObj* neck = character->getJointObj("neck");
    if (neck) neck->setBoolAttribute("constraint", true);
    return neck;
  };
  AvmJointObj* annNeck = heldNeck("ann");
  AvmJointObj* bobNeck = heldNeck("bob");
  ASSERT_NE(annNeck, nullptr);
  ASSERT_NE(bobNeck, nullptr);
  bob->getSkeleton()->getJointByName("spine1")->quat()->value(GmQuat(GmVec(1, 0, 0), -0.4f));
  frame(1.0);
  frame(1.1);

  const AvTransform held = bobNeck->getGlobalTransform();
  const AvTransform expected = annNeck->getGlobalTransform();
  // Turned about z, spine1 carries the neck off the vertical.
  EXPECT_LT(expected.translation.x, -1.0f);
  for (int axis = 0; axis < 3; ++axis)
    EXPECT_FLOAT_EQ(held.translation[axis], expected.translation[axis]) << axis;
  EXPECT_FLOAT_EQ(held.rotation.w, expected.rotation.w);
  EXPECT_FLOAT_EQ(held.rotation.x, expected.rotation.x);
  EXPECT_FLOAT_EQ(held.rotation.y, expected.rotation.y);
  EXPECT_FLOAT_EQ(held.rotation.z, expected.rotation.z);
}

}  // namespace
