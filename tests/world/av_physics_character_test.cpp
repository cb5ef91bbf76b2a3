/*
 * Checks how a skeleton becomes bodies and joints in the physics engine and how PD control holds
 * them in a pose. The first tests call the helpers for joint choice, limits, geometry and torque
 * directly. The others give a scene character a skeleton, ask the physics manager for its physics
 * character, step the engine and read back bodies, joints and contacts. Lengths must share one
 * unit: a skeleton in metres goes with a height of 1.8, one in centimetres with 180.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "commands/av_command_test_fixture.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_joint.h"
#include "skeleton/av_joint_map.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint_quat.h"
#include "world/av_geom_object.h"
#include "world_test_skeleton.h"
#include "world/av_physics_character.h"
#include "world/av_physics_manager.h"
#include "world/ode_physics_sim.h"

namespace {

using JointSpec = WorldTestJoint;

AvSkeleton* makeSkeleton(const std::vector<JointSpec>& specs) {
  return makeWorldTestSkeleton(specs);
}

// world_offset -> base -> spine1 -> neck -> skullbase, by default in centimetres: the units the
// default gains are tuned for.
std::vector<JointSpec> chain(float unit = 100.0f) {
  // A joint's bone is the offset of its child, so the last entry is the neck's bone and skullbase,
  // without a child, has none. A unit of 1 gives the same chain in metres.
  return {{"world_offset", -1, GmVec()},
          {"base", 0, GmVec(0, 1, 0) * unit},
          {"spine1", 1, GmVec(0, 0.2f, 0) * unit},
          {"neck", 2, GmVec(0, 0.3f, 0) * unit},
          {"skullbase", 3, GmVec(0, 0.3f, 0) * unit}};
}

// The same with the neck's bone held out sideways, where gravity bends it.
std::vector<JointSpec> arm() {
  std::vector<JointSpec> specs = chain();
  // Entry 4 is skullbase, whose offset is the neck's bone: 30 cm along x instead of 30 cm up.
  specs[4].offset = GmVec(30, 0, 0);
  return specs;
}

// Returns the angle between two orientations in radians, from 0 to pi. Dividing by both lengths
// allows for quaternions that have drifted from unit length, the absolute value treats a
// quaternion and its negative as the same rotation, and the cap at 1 keeps rounding from driving
// acos into NaN. The sums use doubles because acos is steep near 1, where small angles are read.
float angleBetween(const GmQuat& a, const GmQuat& b) {
  const double dot = double(a.w) * b.w + double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
  const double na = std::sqrt(double(a.w) * a.w + double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z);
  const double nb = std::sqrt(double(b.w) * b.w + double(b.x) * b.x + double(b.y) * b.y + double(b.z) * b.z);
  return float(2.0 * std::acos(std::min(1.0, std::fabs(dot) / (na * nb))));
}

class PhysicsCharacterTest : public AvCommandTest {
 protected:
  AvPhysicsManager* physics() { return scene->getPhysicsManager(); }
  // The cast gives null for an engine other than ODE's, so the tests that read stops, axes and
  // contacts need ODE as the engine.
  ODEPhysicsSim* sim() { return dynamic_cast<ODEPhysicsSim*>(physics()->getPhysicsEngine()); }

  // The skeleton and height are set before the physics character is made, because its bodies are
  // sized from both. The height must be in the skeleton's unit.
  AvPhysicsCharacter* makeCharacter(const std::string& name, AvSkeleton* skeleton,
                                    float height) {
    AvCharacter* character = scene->createCharacter(name, "");
    character->setSkeleton(skeleton);
    character->setHeight(height);
    return dynamic_cast<AvPhysicsCharacter*>(physics()->createPhysicsCharacterObject(name));
  }

  // Runs the frame loop for the simulated seconds, every step fitting in its frame.
  void simulate(double seconds) {
    physics()->getPhysicsEngine()->setDoubleAttribute("MaxSimTime", 1000.0);
    // Starts from the scene's current time, so one call can follow another. Frames are 1/30 s
    // apart, and the 1e-9 keeps rounding from dropping the last one: 2 seconds give 60 frames.
    const double start = scene->getSimulationManager()->getTime();
    for (double t = start + 1.0 / 30.0; t <= start + seconds + 1e-9; t += 1.0 / 30.0) frame(t);
  }
};

TEST(PhysicsJointSelection, WalksBreadthFirstAndStopsAtHandsAndFeet) {
  struct Row {
    std::vector<JointSpec> skeleton;
    std::vector<std::string> expected;
  };
  // Childless joints have no bone and are left out, so the first list ends at spine1. In the
  // second, l_thumb1 has a child and is still missing, which shows that the walk stops at the
  // wrist. l_wrist and r_hip, both under base, come before the deeper r_knee.
  const std::vector<Row> rows = {
      {{{"world_offset", -1, GmVec()},
        {"base", 0, GmVec(0, 1, 0)},
        {"spine1", 1, GmVec(0, 1, 0)},
        {"spine2", 2, GmVec(0, 1, 0)}},
       {"base", "spine1"}},
      {{{"world_offset", -1, GmVec()},
        {"base", 0, GmVec(0, 1, 0)},
        {"l_wrist", 1, GmVec(1, 0, 0)},
        {"l_thumb1", 2, GmVec(1, 0, 0)},
        {"l_thumb2", 3, GmVec(1, 0, 0)},
        {"r_hip", 1, GmVec(-1, 0, 0)},
        {"r_knee", 5, GmVec(0, -1, 0)},
        {"r_ankle", 6, GmVec(0, -1, 0)}},
       {"base", "l_wrist", "r_hip", "r_knee"}},
  };
  for (const Row& row : rows) {
    AvSkeleton* skeleton = makeSkeleton(row.skeleton);
    // The skeleton is reference counted: this reference holds it during the call, and unref gives
    // it up again.
    skeleton->ref();
    EXPECT_EQ(AvPhysicsManager::selectPhysicsJoints(skeleton), row.expected);
    skeleton->unref();
  }
  // A missing skeleton gives an empty list rather than a crash.
  EXPECT_TRUE(AvPhysicsManager::selectPhysicsJoints(nullptr).empty());
}

TEST(PhysicsJointLimits, ChosenByTheFirstNamePartFound) {
  struct Row {
    const char* name;
    GmVec upper;
    GmVec lower;
  };
  // Upper and lower limits need not mirror each other: the knee's middle component runs from 0 to
  // 1.3, so it bends one way only. A forearm has room in its last component alone, and l_forefoot
  // gets zero throughout.
  const std::vector<Row> rows = {
      {"l_shoulder", GmVec(2.9f, 2.9f, 2.5f), GmVec(-1.9f, -2.9f, -2.5f)},
      {"spine4", GmVec(0.1f, 0.1f, 0.1f), GmVec(-0.1f, -0.1f, -0.1f)},
      {"r_forearm", GmVec(0, 0, 0.8f), GmVec(0, 0, -0.8f)},
      {"l_knee", GmVec(0.1f, 1.3f, 0.1f), GmVec(-0.1f, 0, -0.1f)},
      {"skullbase", GmVec(1.9f, 1.9f, 1.9f), GmVec(-1.9f, -1.9f, -1.9f)},
      {"l_forefoot", GmVec(), GmVec()},
  };
  for (const Row& row : rows) {
    GmVec upper, lower;
    defaultJointLimits(row.name, upper, lower);
    EXPECT_EQ(upper, row.upper) << row.name;
    EXPECT_EQ(lower, row.lower) << row.name;
  }
}

TEST(PhysicsJointGeometry, CapsuleAlongTheBoneBoxRoundSeveralChildren) {
  AvSkeleton* skeleton = makeSkeleton({{"world_offset", -1, GmVec()},
                                       {"skullbase", 0, GmVec(0, 1, 0)},
                                       {"head", 1, GmVec(0, 0.3f, 0)},
                                       {"l_wrist", 0, GmVec(1, 0, 0)},
                                       {"l_hand", 3, GmVec(0.3f, 0, 0)},
                                       {"chest", 0, GmVec(0, 0, 1)},
                                       {"a", 5, GmVec(0.2f, 0.1f, 0)},
                                       {"b", 5, GmVec(-0.2f, 0.3f, 0)}});
  skeleton->ref();
  auto* skull = dynamic_cast<AvJoint*>(skeleton->search_joint("skullbase"));
  // One child gives a capsule whose radius is 0.03 of the height: 0.03 * 1.8 = 0.054. The caller
  // owns the result, hence the deletes in this test.
  AvGeomObject* capsule = createJointGeometry(skull, 1.8f, -1.0f);
  ASSERT_NE(capsule, nullptr);
  EXPECT_EQ(capsule->geomType(), "capsule");
  EXPECT_NEAR(capsule->getGeomSize().y, 0.054f, 1e-6f);
  const AvTransform& local = capsule->getLocalTransform();
  auto* shape = static_cast<AvGeomCapsule*>(capsule);
  const GmVec from = local.localToGlobal(shape->getEndPoint1());
  const GmVec to = local.localToGlobal(shape->getEndPoint2());
  // The capsule is a little longer than the 0.3 bone, by 0.05 of the radius: (0.3 + 0.05 * 0.054)
  // / 2 = 0.15135. The ends lie evenly about 0 because the shape is placed relative to the middle
  // of the bone, where the body sits, and not to the joint.
  EXPECT_NEAR(from.y, -0.15135f, 1e-5f);
  EXPECT_NEAR(to.y, 0.15135f, 1e-5f);
  EXPECT_NEAR(from.x, 0.0f, 1e-6f);
  delete capsule;

  // The wrists' margin is twice the others'.
  auto* wrist = dynamic_cast<AvJoint*>(skeleton->search_joint("l_wrist"));
  AvGeomObject* wristCapsule = createJointGeometry(wrist, 1.8f, -1.0f);
  // The x of a capsule's size is half its length, and the wrist adds 0.1 of the radius where the
  // skull added 0.05.
  EXPECT_NEAR(wristCapsule->getGeomSize().x, (0.3f + 0.1f * 0.054f) / 2.0f, 1e-6f);
  delete wristCapsule;

  // Two children: the box bounds the margin-grown centre, the origin and both offsets.
  auto* chest = dynamic_cast<AvJoint*>(skeleton->search_joint("chest"));
  AvGeomObject* box = createJointGeometry(chest, 1.0f, -1.0f);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->geomType(), "box");
  const GmVec half = box->getGeomSize();
  // These are half extents. The children span -0.2 to 0.2 on x, and together with the origin 0 to
  // 0.3 on y. Both lie at z 0, so that side gets only the margin: half of 0.03 times the height of
  // 1.
  EXPECT_NEAR(half.x, 0.2f, 1e-6f);
  EXPECT_NEAR(half.y, 0.15f, 1e-6f);
  EXPECT_NEAR(half.z, 0.015f, 1e-6f);
  delete box;

  // Without a child there is no bone to build a shape along, and the result is null.
  EXPECT_EQ(createJointGeometry(dynamic_cast<AvJoint*>(skeleton->search_joint("head")), 1.8f, -1.0f),
            nullptr);
  skeleton->unref();
}

TEST(PDTorque, RestoresTowardsTheReferenceAndDamps) {
  // At the reference and at rest: no torque.
  EXPECT_EQ(computePDTorque(GmQuat(), GmVec(), GmQuat(), GmVec(), 100.0f, 10.0f), GmVec());
  // A rotation a little past 1 in w must not give NaN.
  const GmVec t = computePDTorque(GmQuat(1.0000001f, 1e-4f, 0, 0), GmVec(), GmQuat(), GmVec(),
                                  100.0f, 0.0f);
  EXPECT_TRUE(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z));
  // The reference 0.2 rad about z from the current rotation: the child body gets the torque
  // negated, which turns it towards the reference.
  const GmQuat ref(GmVec(0, 0, 1), 0.2f);
  const GmVec towards = computePDTorque(ref, GmVec(), GmQuat(), GmVec(), 100.0f, 0.0f) * -1.0f;
  // Stiffness times angle: 100 * 0.2 = 20 about z.
  EXPECT_NEAR(towards.z, 20.0f, 1e-3f);
  EXPECT_NEAR(towards.x, 0.0f, 1e-5f);
  // Damping opposes the velocity on the child.
  const GmVec damping = computePDTorque(GmQuat(), GmVec(), GmQuat(), GmVec(0, 2, 0), 0.0f, 5.0f);
  // Damping gain times velocity: 5 * 2 = 10, against the motion. The stiffness is 0 here, so
  // nothing else contributes.
  EXPECT_EQ(damping * -1.0f, GmVec(0, -10, 0));
}

TEST_F(PhysicsCharacterTest, BodiesJointsAxesMassesAndMotorGains) {
  AvPhysicsCharacter* bob = makeCharacter("bob", makeSkeleton(chain(1.0f)), 1.8f);
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(physics()->getPhysicsCharacter("bob"), bob);
  // Asked again, the same character.
  EXPECT_EQ(physics()->createPhysicsCharacterObject("bob"), bob);
  EXPECT_EQ(physics()->createPhysicsCharacterObject("nobody"), nullptr);

  // In alphabetical order, as the map yields them, not in chain order. skullbase has no bone and
  // world_offset lies above the root, so neither has a body.
  const std::vector<std::string> names = {"base", "neck", "spine1"};
  std::vector<std::string> bodies;
  for (auto& entry : bob->getJointObjMap()) bodies.push_back(entry.first);
  EXPECT_EQ(bodies, names);
  EXPECT_EQ(bob->getRootJoint(), bob->getPhyJoint("base"));
  EXPECT_EQ(bob->getPhyJoint("neck")->getParentObj(), bob->getJointObj("spine1"));

  for (const std::string& name : names) {
    AvPhysicsJoint* joint = bob->getPhyJoint(name);
    EXPECT_EQ(joint->getVec3Attribute("axis0"), GmVec(0, 0, 1)) << name;
    EXPECT_EQ(joint->getVec3Attribute("axis1"), GmVec(0, 1, 0)) << name;
    EXPECT_EQ(joint->getVec3Attribute("axis2"), GmVec(1, 0, 0)) << name;
    EXPECT_EQ(joint->getStringAttribute("type"), "ball");
  }
  // The limits start as floats and are widened to double. double(0.1f) differs from 0.1, so the
  // expected values are written as widened floats too.
  EXPECT_DOUBLE_EQ(bob->getPhyJoint("spine1")->getDoubleAttribute("axis0LimitHigh"), double(0.1f));
  EXPECT_DOUBLE_EQ(bob->getPhyJoint("neck")->getDoubleAttribute("axis1LimitLow"), double(-1.9f));

  // Masses carried, logged from the leaves up.
  EXPECT_FLOAT_EQ(bob->getPhyJoint("base")->getTotalSupportMass(), 3.0f);
  EXPECT_FLOAT_EQ(bob->getPhyJoint("spine1")->getTotalSupportMass(), 2.0f);
  EXPECT_FLOAT_EQ(bob->getPhyJoint("neck")->getTotalSupportMass(), 1.0f);
  std::vector<std::string> massLines;
  for (const std::string& line : log->lines)
    if (line.find("total mass") != std::string::npos) massLines.push_back(line);
  // An ASSERT, because the lines are indexed right below.
  ASSERT_EQ(massLines.size(), 3u);
  EXPECT_NE(massLines[0].find("joint neck, total mass = 1.0"), std::string::npos);
  EXPECT_NE(massLines[2].find("joint base, total mass = 3.0"), std::string::npos);

  // The neck's body sits half way along its bone, its capsule along it.
  AvmJointObj* neck = bob->getJointObj("neck");
  // The offsets of base, spine1 and neck add up to y 1.5. The bone to skullbase is 0.3 long, so
  // the body's centre belongs at 1.65.
  const GmVec neckJoint(0, 1.0f + 0.2f + 0.3f, 0);
  EXPECT_LT(dist(neck->getGlobalTransform().translation, neckJoint + GmVec(0, 0.15f, 0)), 1e-5f);
  EXPECT_EQ(neck->getColObj()->geomType(), "capsule");
  EXPECT_NEAR(neck->getColObj()->getGeomSize().y, 0.054f, 1e-6f);

  // Motor stops from the gains, the step and the support mass; the anchor at the joint.
  AvPhysicsJoint* neckJointObj = bob->getPhyJoint("neck");
  ASSERT_TRUE(sim()->isJointLinked(neckJointObj));
  // The root has no body above it to be joined to, so it stays unlinked although it has a joint
  // object.
  EXPECT_FALSE(sim()->isJointLinked(bob->getPhyJoint("base")));
  // A stop acts as a spring and damper over one step h: CFM is 1 / (h * Ks + Kd) and ERP is h * Ks
  // / (h * Ks + Kd). Here h * Ks comes to 69 and Kd to 2000, and the neck's support mass of 1
  // leaves both unscaled.
  EXPECT_NEAR(sim()->getJointStopCFM(neckJointObj), 1.0 / 2069.0, 1e-9);
  EXPECT_NEAR(sim()->getJointStopERP(neckJointObj), 69.0 / 2069.0, 1e-8);
  EXPECT_LT(dist(sim()->getJointAnchor(neckJointObj), neckJoint), 1e-5f);
  EXPECT_LT(dist(sim()->getJointAxis(neckJointObj, 0), GmVec(0, 0, 10)), 1e-4f);
  // An unlinked joint has no motor to read an axis from and answers with the zero vector.
  EXPECT_EQ(sim()->getJointAxis(bob->getPhyJoint("base"), 0), GmVec());
  // Axes ODE cannot drive are replaced when the joint is linked, with a log line.
  sim()->removePhysicsCharacter(bob);
  EXPECT_FALSE(sim()->isJointLinked(neckJointObj));
  neckJointObj->setVec3Attribute("axis0", 0, 0, 0);
  // Cleared so that the message found below can only come from the new linking.
  log->lines.clear();
  sim()->addPhysicsCharacter(bob);
  EXPECT_TRUE(sim()->isJointLinked(neckJointObj));
  EXPECT_TRUE(logged("cannot drive axes"));
  // The zero axis was replaced by z, the direction axis 0 had before.
  EXPECT_LT(dist(sim()->getJointAxis(neckJointObj, 0), GmVec(0, 0, 10)), 1e-4f);
  // New gains reach the motors.
  physics()->getPhysicsEngine()->setDoubleAttribute("Kd", 931.0);
  // The linked motor follows at once, without adding the character again: 69 + 931 = 1000.
  EXPECT_NEAR(sim()->getJointStopCFM(neckJointObj), 1.0 / 1000.0, 1e-9);
}

TEST_F(PhysicsCharacterTest, ZeroGainsLeaveTheStopsAtTheirDefaults) {
  // With both gains at 0 the stop formulas would divide by zero. The gains are set before the
  // character is made, so its joints are linked under them; the checks then want a small positive
  // finite value.
  physics()->getPhysicsEngine()->setDoubleAttribute("Ks", 0.0);
  physics()->getPhysicsEngine()->setDoubleAttribute("Kd", 0.0);
  AvPhysicsCharacter* bob = makeCharacter("bob", makeSkeleton(chain(1.0f)), 1.8f);
  const double cfm = sim()->getJointStopCFM(bob->getPhyJoint("neck"));
  EXPECT_TRUE(std::isfinite(cfm));
  EXPECT_GT(cfm, 0.0);
  EXPECT_LT(cfm, 1e-3);
}

TEST_F(PhysicsCharacterTest, LinkedNeighboursNeverTouchButCharactersRecordOneHit) {
  AvPhysicsCharacter* a = makeCharacter("a", makeSkeleton(chain(1.0f)), 1.8f);
  AvPhysicsCharacter* b = makeCharacter("b", makeSkeleton(chain(1.0f)), 1.8f);
  physics()->getPhysicsEngine()->setEnable(true);
  // Move b away; a's own bodies overlap where they join but make no contact.
  for (AvmJointObj* body : b->getJointObjList()) {
    // Both characters were built at the same place, so b must be gone before the first step. Each
    // change of transform is followed by updatePhySim, which passes the new pose on to the engine.
    AvTransform moved = body->getGlobalTransform();
    moved.translation.x += 10.0f;
    body->setGlobalTransform(moved);
    body->updatePhySim();
  }
  sim()->stepSimulation(0.0003f);
  EXPECT_EQ(sim()->getContactCount(), 0);
  EXPECT_TRUE(a->getCollisionRecords().empty());

  // Nor do bodies of one character that are not linked.
  AvmJointObj* aNeck = a->getJointObj("neck");
  // Spine1 lies between base and neck, so no joint links these two, and only the rule for bodies
  // of one character keeps them from making contact.
  AvTransform onBase = a->getJointObj("base")->getGlobalTransform();
  // Kept for two uses: putting a's neck back, and later laying b's neck over it.
  AvTransform neckWas = aNeck->getGlobalTransform();
  aNeck->setGlobalTransform(onBase);
  aNeck->updatePhySim();
  sim()->stepSimulation(0.0003f);
  EXPECT_EQ(sim()->getContactCount(), 0);
  EXPECT_TRUE(a->getCollisionRecords().empty());
  aNeck->setGlobalTransform(neckWas);
  aNeck->updatePhySim();

  // b's neck onto a's neck: one record each, and no second one while it is pending.
  AvmJointObj* bNeck = b->getJointObj("neck");
  bNeck->setGlobalTransform(neckWas);
  bNeck->updatePhySim();
  sim()->stepSimulation(0.0003f);
  // The second step meets the same overlap while the first record is still in the list, and must
  // not add another.
  sim()->stepSimulation(0.0003f);
  ASSERT_EQ(a->getCollisionRecords().size(), 1u);
  ASSERT_EQ(b->getCollisionRecords().size(), 1u);
  // The collider is the owner's own body and the collidee the other character's, so b's record
  // names a's neck in turn.
  EXPECT_EQ(a->getCollisionRecords()[0].collider, aNeck);
  EXPECT_EQ(a->getCollisionRecords()[0].collidee, bNeck);
  EXPECT_EQ(b->getCollisionRecords()[0].collidee, aNeck);
}

TEST_F(PhysicsCharacterTest, WithoutPDTheTorquesAreZero) {
  AvPhysicsCharacter* bob = makeCharacter("bob", makeSkeleton(chain()), 180.0f);
  AvPhysicsJoint* neck = bob->getPhyJoint("neck");
  AvPhysicsSim* engine = physics()->getPhysicsEngine();
  engine->setEnable(true);
  bob->setBoolAttribute("usePD", true);
  // Bent away from its reference, the joint gets a torque...
  neck->setRefQuat(GmQuat(GmVec(0, 0, 1), 0.5f));
  engine->updateSimulation(0.0003f);
  EXPECT_GT(neck->getJointTorque().norm(), 1.0f);
  // ...and none once PD is off.
  bob->setBoolAttribute("usePD", false);
  engine->updateSimulation(0.0003f);
  // Exactly zero: a torque left over from the previous update would show up here.
  EXPECT_EQ(neck->getJointTorque(), GmVec());
}

TEST_F(PhysicsCharacterTest, PDHoldsTheRestPoseAgainstGravity) {
  AvPhysicsCharacter* bob = makeCharacter("bob", makeSkeleton(arm()), 180.0f);
  ASSERT_EQ(run("physics enable"), 0);
  // The engine, the character and its control have separate switches. The kinematic root takes
  // base out of the simulation, as the loop below checks, and gives the other bodies a support
  // that does not fall.
  bob->setBoolAttribute("enable", true);
  bob->setBoolAttribute("kinematicRoot", true);
  bob->setBoolAttribute("usePD", true);
  simulate(2.0);
  for (AvmJointObj* body : bob->getJointObjList()) {
    if (body->getAvJoint()->getName() == "base") {
      EXPECT_FALSE(body->hasPhysicsSim());
      continue;
    }
    EXPECT_TRUE(body->hasPhysicsSim());
    // In the rest pose the bodies have no rotation relative to each other, so the angle to
    // identity is the error. Gravity pulls at the sideways bone, and up to 15 degrees of sag are
    // accepted.
    const GmQuat local(body->getRelativeOrientation());
    EXPECT_LT(angleBetween(local, GmQuat()), 15.0f * float(M_PI) / 180.0f)
        << body->getAvJoint()->getName();
  }

  // Without the control the chain folds under gravity.
  bob->setBoolAttribute("usePD", false);
  simulate(1.0);
  // One joint bent past the same 15 degrees is enough to show the folding, so the largest angle
  // counts.
  float worst = 0.0f;
  for (AvmJointObj* body : bob->getJointObjList())
    worst = std::max(worst, angleBetween(GmQuat(body->getRelativeOrientation()), GmQuat()));
  EXPECT_GT(worst, 15.0f * float(M_PI) / 180.0f);
}

TEST_F(PhysicsCharacterTest, DeletedCharacterTakesItsPhysicsCharacterAlong) {
  AvPhysicsCharacter* bob = makeCharacter("bob", makeSkeleton(chain()), 180.0f);
  ASSERT_NE(bob, nullptr);
  ASSERT_EQ(run("physics enable"), 0);
  bob->setBoolAttribute("enable", true);
  bob->setBoolAttribute("usePD", true);
  simulate(0.1);
  // bob must not be used from here on, so the checks go by name and through the engine's own
  // lists.
  scene->removeCharacter("bob");
  EXPECT_EQ(physics()->getPhysicsCharacter("bob"), nullptr);
  EXPECT_TRUE(sim()->getPhysicsObjs().empty());
  EXPECT_TRUE(sim()->getPhysicsJoints().empty());
  // The next steps touch nothing freed (ASan would report it).
  simulate(0.1);
}

// The packaged motion-capture skeleton, named by the joint-map guess.
const char* const kBvhDirectory = "/usr/share/assimp/models/BVH";

class PhysicsCharacterOnBvhTest : public PhysicsCharacterTest {
 protected:
  // Loads, renames and places the skeleton, then makes its physics character. A null result from
  // any step makes the calling test skip. The names are mapped before setSkeleton, because the
  // choice of bodies and their limits goes by joint name.
  AvPhysicsCharacter* loadCharacter() {
    const std::string file = std::string(kBvhDirectory) + "/01_01.bvh";
    if (!std::ifstream(file).good()) return nullptr;
    AvAssetManager* assets = scene->getAssetManager();
    // At human size in centimetres, the units the default gains are tuned for.
    if (assets->load_skeletons(kBvhDirectory, 7.5) != 0) return nullptr;
    AvSkeleton* skeleton = assets->createSkeleton("01_01.bvh");
    if (!skeleton) return nullptr;
    AvJointMap map;
    if (!map.guessMapping(skeleton, false)) return nullptr;
    map.applySkeleton(skeleton);
    AvCharacter* character = scene->createCharacter("mocap", "");
    character->setSkeleton(skeleton);
    // Standing on the ground rather than sunk into it to the hips.
    character->setPosition(GmVec(0.0f, 1.0f - skeleton->getBoundingBox().a.y, 0.0f));
    // Runs one frame with the character in its new place before the bodies are made from it.
    frame(0.0);
    return dynamic_cast<AvPhysicsCharacter*>(physics()->createPhysicsCharacterObject("mocap"));
  }
};

TEST_F(PhysicsCharacterOnBvhTest, WithoutPDFallsAndRests) {
  AvPhysicsCharacter* mocap = loadCharacter();
  if (!mocap) GTEST_SKIP() << "assimp-testmodels' " << kBvhDirectory << "/01_01.bvh is missing";
  // With only a few joints recognised, the loop below would say little about the whole skeleton.
  ASSERT_GE(mocap->getJointObjMap().size(), 10u);
  ASSERT_EQ(run("physics enable"), 0);
  mocap->setBoolAttribute("enable", true);
  simulate(3.0);
  for (AvmJointObj* body : mocap->getJointObjList()) {
    const std::string& name = body->getAvJoint()->getName();
    const GmVec p = body->getGlobalTransform().translation;
    // A simulation that blew up shows as NaN or infinity, and the remaining checks would mean
    // nothing then, so this one stops the test.
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << name;
    // In centimetres per second, so after three seconds the bodies must be almost at rest.
    EXPECT_LT(body->getLinearVel().norm(), 5.0f) << name;
    // Resting on the ground, a body's centre stays above it.
    if (body->getColObj()) {
      EXPECT_GT(p.y, 0.0f) << name;
    }
  }
}

TEST_F(PhysicsCharacterOnBvhTest, PDHoldsTheAnimatedPose) {
  AvPhysicsCharacter* mocap = loadCharacter();
  if (!mocap) GTEST_SKIP() << "assimp-testmodels' " << kBvhDirectory << "/01_01.bvh is missing";
  ASSERT_EQ(run("physics enable"), 0);
  // This skeleton's upper spine is a 5 cm box carrying eleven bodies: the default damping,
  // scaled by that load, is beyond what an explicit step of dT damps stably.
  physics()->getPhysicsEngine()->setDoubleAttribute("Kd", 500.0);
  mocap->setBoolAttribute("enable", true);
  mocap->setBoolAttribute("kinematicRoot", true);
  mocap->setBoolAttribute("usePD", true);
  simulate(2.0);
  for (AvmJointObj* body : mocap->getJointObjList()) {
    const std::string& name = body->getAvJoint()->getName();
    // The kinematic root is not simulated, so it has no error to measure.
    if (name == "base") continue;
    const GmQuat local(body->getRelativeOrientation());
    // The target is the joint's animated local rotation. Identity, which served for the straight
    // chain, would be the wrong reference for a captured pose.
    const GmQuat animated(body->getAvJoint()->getMatrixLocal());
    EXPECT_LT(angleBetween(local, animated), 15.0f * float(M_PI) / 180.0f) << name;
  }
}

}  // namespace
