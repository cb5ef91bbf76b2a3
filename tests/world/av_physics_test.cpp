/*
 * Exercises the rigid body simulation at two levels. The first tests build bodies by hand and call
 * ODEPhysicsSim directly; the later ones go through a scene, where commands and pawn attributes
 * reach the simulation by way of the physics manager. A body is registered by plain pointer while
 * its owner is elsewhere, so it has to leave the simulation no later than its own destruction.
 * Heights are along y, with the ground at y = 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../gm/av_test_log_capture.h"
#include "commands/av_command_test_fixture.h"
#include "gm/kcom_clock.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "world/av_geom_object.h"
#include "world/av_physics_manager.h"
#include "world/av_physics_obj.h"
#include "world/ode_physics_sim.h"

namespace {

// A body that counts the collisions reported to it.
class CountingBody : public AvPhysicsObj {
 public:
  // Keeps only the latest partner, so a test reads lastOther before a further contact can
  // overwrite it.
  void handleCollision(const GmVec& /*point*/, AvPhysicsObj* other) override {
    ++calls;
    lastOther = other;
  }
  // Runs up over the body's whole life; no step resets it, so the tests compare totals.
  int calls = 0;
  AvPhysicsObj* lastOther = nullptr;
};

// A body of the shape at the position, registered with and simulated by the simulation.
template <typename Body = AvPhysicsObj>
std::unique_ptr<Body> makeBody(ODEPhysicsSim& sim, const std::string& type, const GmVec& size,
                               const GmVec& position, bool simulated = true) {
  auto body = std::make_unique<Body>();
  body->setGeometry(createGeomObject(type, size, GmVec(), GmVec()));
  AvTransform placed;
  placed.translation = position;
  body->setGlobalTransform(placed);
  // The shape and the transform are set before this, so the simulation takes in a complete body.
  // It gets a plain pointer; ownership stays with the returned unique_ptr.
  sim.addPhysicsObj(body.get());
  // With simulated false the body is kinematic: it is registered, but forces do not move it.
  sim.enablePhysicsSim(body.get(), simulated);
  return body;
}

TEST(ODEPhysicsSim, ShapesAndMassesReachODE) {
  AvTestLogCapture log;
  ODEPhysicsSim sim;
  auto box = makeBody(sim, "box", GmVec(0.5f, 0.5f, 0.5f), GmVec(0, 5, 0));
  // A shape's size holds half extents while getBoxSides gives full edge lengths, so 0.5 reads back
  // as 1.
  EXPECT_EQ(sim.getBoxSides(box.get()), GmVec(1, 1, 1));
  EXPECT_DOUBLE_EQ(sim.getBodyMass(box.get()), 1.0);

  // A capsule of half length 0 gets a short one, which the engine's capsule reports too.
  auto capsule = makeBody(sim, "capsule", GmVec(0, 0.2f, 0), GmVec(3, 5, 0));
  EXPECT_NEAR(sim.getCapsuleLength(capsule.get()), 0.01, 1e-6);
  EXPECT_FLOAT_EQ(capsule->getColObj()->getGeomSize().x, 0.01f);
  EXPECT_FLOAT_EQ(capsule->getVec3Attribute("geomSize").x, 0.01f);

  // A shape without an ODE shape still gets a usable mass, and no collision.
  auto none = makeBody(sim, "null", GmVec(1, 1, 1), GmVec(-3, 5, 0));
  EXPECT_DOUBLE_EQ(sim.getBodyMass(none.get()), 1.0);

  // Mass changes rebuild the shape with the same type and size.
  box->setMass(4.0f);
  EXPECT_DOUBLE_EQ(sim.getBodyMass(box.get()), 4.0);
  EXPECT_EQ(sim.getBoxSides(box.get()), GmVec(1, 1, 1));
  box->setVec3Attribute("geomSize", 1, 2, 3);
  // Again half extents against full sides: (1, 2, 3) becomes (2, 4, 6) in ODE, while the shape
  // object keeps the numbers as they were set.
  EXPECT_EQ(sim.getBoxSides(box.get()), GmVec(2, 4, 6));
  EXPECT_EQ(box->getColObj()->getGeomSize(), GmVec(1, 2, 3));

  // The bodies are still alive here, so this covers removal apart from destruction: the list has
  // to empty and the body has to lose its link to the simulation.
  sim.removePhysicsObj(box.get());
  sim.removePhysicsObj(capsule.get());
  sim.removePhysicsObj(none.get());
  EXPECT_TRUE(sim.getPhysicsObjs().empty());
  EXPECT_EQ(box->getSimulation(), nullptr);
}

// All rows share one box. That works because a refused value must leave the mass and the size as
// they were, which each row checks against readings taken just before the change.
TEST(ODEPhysicsSim, RefusesValuesODEWouldEndTheProcessOn) {
  ODEPhysicsSim sim;
  auto box = makeBody(sim, "box", GmVec(0.5f, 0.5f, 0.5f), GmVec(0, 5, 0));
  // A row uses only the field that belongs to its attribute: mass, size or type.
  struct Row {
    const char* attribute;
    double mass;
    GmVec size;
    const char* type;
  };
  // The type row stands last because it turns the shared box into the sphere that the radius check
  // after the loop needs.
  const std::vector<Row> rows = {
      {"mass", 0.0, GmVec(), nullptr},
      {"mass", -2.0, GmVec(), nullptr},
      {"mass", std::nan(""), GmVec(), nullptr},
      {"geomSize", 0, GmVec(0, 1, 1), nullptr},
      {"geomSize", 0, GmVec(1, -1, 1), nullptr},
      {"geomType", 0, GmVec(), "sphere"},  // with size (0.5, 0.5, 0.5): fine, then refused below
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.attribute);
    // A fresh capture for each row, so that a message from an earlier row cannot satisfy the
    // check.
    AvTestLogCapture log;
    const double massBefore = sim.getBodyMass(box.get());
    const GmVec sizeBefore = box->getVec3Attribute("geomSize");
    if (std::string(row.attribute) == "mass") {
      // NaN compares false with every number, so a guard written only as mass <= 0 would let it
      // through; the third row covers that.
      box->setDoubleAttribute("mass", row.mass);
    } else if (std::string(row.attribute) == "geomSize") {
      box->setVec3Attribute("geomSize", row.size.x, row.size.y, row.size.z);
    } else {
      box->setStringAttribute("geomType", row.type);
      EXPECT_EQ(box->getColObj()->geomType(), "sphere");
      // This change is legal, so the checks for a refusal do not apply to it.
      continue;
    }
    EXPECT_FALSE(log.lines.empty());
    EXPECT_DOUBLE_EQ(sim.getBodyMass(box.get()), massBefore);
    EXPECT_DOUBLE_EQ(box->getDoubleAttribute("mass"), massBefore);
    EXPECT_EQ(box->getVec3Attribute("geomSize"), sizeBefore);
  }
  // A sphere of radius 0 is refused as well.
  AvTestLogCapture log;
  box->setVec3Attribute("geomSize", 0, 0, 0);
  EXPECT_FALSE(log.lines.empty());
  EXPECT_EQ(box->getColObj()->getGeomSize(), GmVec(0.5f, 0.5f, 0.5f));

  // A step that is not positive is refused and the last one kept.
  sim.setDoubleAttribute("dT", 0.0);
  EXPECT_FLOAT_EQ(sim.getStepLength(), 0.0003f);
  // The attribute gives back the float step widened to double, which differs from the double
  // 0.0003; the exact comparison needs the cast.
  EXPECT_DOUBLE_EQ(sim.getDoubleAttribute("dT"), double(0.0003f));
  sim.setDoubleAttribute("dT", -1.0);
  EXPECT_FLOAT_EQ(sim.getStepLength(), 0.0003f);
  // Zero and negative durations only have to return; nothing more is asserted about them.
  sim.stepSimulation(0.0f);
  sim.stepSimulation(-1.0f);
  sim.removePhysicsObj(box.get());
}

TEST(ODEPhysicsSim, GroundContactsAreNotCollisionsButBodiesTouchingAre) {
  ODEPhysicsSim sim;
  sim.setEnable(true);
  // Radius 1 with the centre at 0.9 sinks 0.1 into the ground, so the first step already finds a
  // contact.
  auto resting = makeBody<CountingBody>(sim, "sphere", GmVec(1, 1, 1), GmVec(-10, 0.9f, 0));
  sim.stepSimulation(0.0003f);
  EXPECT_GT(sim.getContactCount(), 0);
  EXPECT_EQ(resting->calls, 0);

  auto a = makeBody<CountingBody>(sim, "sphere", GmVec(1, 1, 1), GmVec(10, 5, 0));
  // The centres are 1 apart and the radii add up to 2, so the pair overlaps by 1. At height 5
  // neither sphere reaches the ground, and the resting one is 20 away.
  auto b = makeBody<CountingBody>(sim, "sphere", GmVec(1, 1, 1), GmVec(11, 5, 0));
  sim.stepSimulation(0.0003f);
  EXPECT_EQ(a->calls, 1);
  EXPECT_EQ(b->calls, 1);
  EXPECT_EQ(a->lastOther, b.get());
  EXPECT_EQ(b->lastOther, a.get());

  // Without collision, the pair makes no contact.
  sim.enableCollisionSim(a.get(), false);
  sim.stepSimulation(0.0003f);
  EXPECT_EQ(a->calls, 1);
  EXPECT_FALSE(a->hasCollisionSim());
  for (AvPhysicsObj* body : {static_cast<AvPhysicsObj*>(resting.get()),
                             static_cast<AvPhysicsObj*>(a.get()), static_cast<AvPhysicsObj*>(b.get())})
    sim.removePhysicsObj(body);
}

// Nothing calls removePhysicsObj here: the end of the scope destroys the second body, and that
// alone has to unregister it. The simulation is declared first, so it also outlives the body that
// is kept.
TEST(ODEPhysicsSim, ABodyFreedWhileRegisteredLeavesTheSimulation) {
  ODEPhysicsSim sim;
  sim.setEnable(true);
  auto kept = makeBody(sim, "sphere", GmVec(1, 1, 1), GmVec(0, 5, 0));
  {
    auto freed = makeBody(sim, "box", GmVec(1, 1, 1), GmVec(0, 8, 0));
    ASSERT_EQ(sim.getPhysicsObjs().size(), 2u);
  }
  EXPECT_EQ(sim.getPhysicsObjs().size(), 1u);
  // Steps touch only what is alive (ASan would report otherwise).
  for (int i = 0; i < 10; ++i) sim.stepSimulation(0.01f);
  // Having fallen below 5 shows that the steps really ran for the remaining body.
  EXPECT_LT(kept->getGlobalTransform().translation.y, 5.0f);
}

TEST(ODEPhysicsSim, ForcesAndKinematicBodies) {
  ODEPhysicsSim sim;
  sim.setEnable(true);
  // Without gravity, and 50 above the ground, the pushed body's motion comes from the force alone.
  sim.setGravity(0.0f);
  auto pushed = makeBody(sim, "sphere", GmVec(1, 1, 1), GmVec(0, 50, 0));
  auto held = makeBody(sim, "sphere", GmVec(1, 1, 1), GmVec(10, 50, 0), false);
  // Set once, the force acts in every following step: 100 steps of 0.01 s make the full second,
  // and the speed reaches 10 x 1 / 1 = 10.
  pushed->setExternalForce(GmVec(10, 0, 0));
  for (int i = 0; i < 100; ++i) sim.stepSimulation(0.01f);
  // A constant force of 10 on mass 1 for 1 s: 5 units, a little less for the damping.
  EXPECT_NEAR(pushed->getGlobalTransform().translation.x, 5.0f, 0.1f);
  EXPECT_NEAR(pushed->getLinearVel().x, 10.0f, 0.1f);
  // A kinematic body stays where it is put.
  EXPECT_EQ(held->getGlobalTransform().translation, GmVec(10, 50, 0));
  sim.removePhysicsObj(pushed.get());
  sim.removePhysicsObj(held.get());
}

// A steady clock that moves 1 ms at every read.
class SteppingClock : public kcom::Clock {
 public:
  // 1000 ticks at 1000000 a second are the 1 ms. Elapsed time thus depends on the number of reads
  // and not on the speed of the machine.
  int64_t SteadyTicks() override { return ticks += 1000; }
  int64_t TicksPerSecond() override { return 1000000; }
  void WallTime(long& seconds, long& nanoseconds) override {
    seconds = 0;
    nanoseconds = 0;
  }
  int64_t ticks = 0;
};

class AvPhysicsServiceTest : public AvCommandTest {
 protected:
  AvPhysicsManager* physics() { return scene->getPhysicsManager(); }
  // Null if the engine is missing or of another kind.
  ODEPhysicsSim* sim() { return dynamic_cast<ODEPhysicsSim*>(physics()->getPhysicsEngine()); }
};

// The pawn physics and the slot service must both be the one manager, and it starts switched off,
// which is why the tests below enable it themselves.
TEST_F(AvPhysicsServiceTest, IsInstalledInTheScene) {
  ASSERT_NE(physics(), nullptr);
  EXPECT_EQ(scene->getPawnPhysics(), physics());
  EXPECT_EQ(scene->getSlotService(AvSceneSlot::PhysicsManager), physics());
  EXPECT_EQ(physics()->getName(), "physics");
  EXPECT_FALSE(physics()->isEnable());
  EXPECT_NE(sim(), nullptr);
}

TEST_F(AvPhysicsServiceTest, BudgetBoundsTheStepsOfAFrame) {
  ASSERT_EQ(run("physics enable"), 0);
  ASSERT_TRUE(physics()->isEnable());
  SteppingClock clock;
  // The clock is global and this one is a local object, so the previous clock goes back right
  // after the update.
  kcom::Clock* previous = kcom::SetClock(&clock);
  const int64_t before = clock.ticks;
  // One frame asks for 10 s. At the simulation's default step of 0.0003 s that would be over 33000
  // steps.
  physics()->update(10.0);
  kcom::SetClock(previous);
  // Two reads a step, one at the start.
  const int64_t steps = (clock.ticks - before - 1000) / 2000;
  // Ten steps of two reads take 20 ms on this clock; the eleventh allows for the limit being
  // noticed one step later.
  EXPECT_GE(steps, 10);
  EXPECT_LE(steps, 11);
  // The physics time still lands on the scene time: what was not simulated is dropped and not owed
  // to the next frame.
  EXPECT_DOUBLE_EQ(physics()->getPhysicsTime(), 10.0);
}

TEST_F(AvPhysicsServiceTest, SwitchingOnRunsNoCatchUpAndDisabledRunsNoStep) {
  ASSERT_EQ(run("pawn ball init loc 0 50 0 geom sphere size 1"), 0);
  AvPawn* pawn = scene->getPawn("ball");
  ASSERT_NE(pawn, nullptr);
  AvPhysicsObj* body = physics()->getPhysicsObject("ball");
  ASSERT_NE(body, nullptr);
  // The pawn's own switch is not enough; while the manager is disabled the body is not simulated.
  pawn->setBoolAttribute("enablePhysics", true);
  // Disabled: no step, the body follows the pawn.
  frame(1.0);
  EXPECT_NEAR(body->getGlobalTransform().translation.y, 50.0f, 1e-4f);
  // Moves the pawn and not the body, so the next frame shows that the position flows from pawn to
  // body.
  pawn->set_world_offset(3, 40, 0, 0, 0, 0);
  frame(2.0);
  EXPECT_NEAR(body->getGlobalTransform().translation.x, 3.0f, 1e-4f);
  EXPECT_NEAR(body->getGlobalTransform().translation.y, 40.0f, 1e-4f);

  // A long pause, then on: the physics time starts at the scene time.
  scene->getSimulationManager()->setTime(500.0);
  ASSERT_EQ(run("physics enable"), 0);
  EXPECT_DOUBLE_EQ(physics()->getPhysicsTime(), 500.0);
  frame(500.0);
  EXPECT_NEAR(body->getGlobalTransform().translation.y, 40.0f, 1e-4f);
  // Now 0.1 s passes and the body falls. The lower bound of 30 is wide, as it only has to rule out
  // a catch-up.
  frame(500.1);
  EXPECT_LT(body->getGlobalTransform().translation.y, 40.0f);
  EXPECT_GT(body->getGlobalTransform().translation.y, 30.0f);
}

TEST_F(AvPhysicsServiceTest, PawnBoxFallsAndRestsOnTheGround) {
  ASSERT_EQ(run("pawn box init loc 0 100 0 geom box size 0.5"), 0);
  ASSERT_EQ(run("physics enable"), 0);
  AvPawn* pawn = scene->getPawn("box");
  ASSERT_NE(pawn, nullptr);
  ASSERT_NE(physics()->getPhysicsObject("box"), nullptr);
  EXPECT_EQ(sim()->getBoxSides(physics()->getPhysicsObject("box")), GmVec(1, 1, 1));
  pawn->setBoolAttribute("enablePhysics", true);
  frames(0.0, 3.0, 1.0 / 30.0);
  float x, y, z, h, p, r;
  // Read from the pawn: with enablePhysics on, the pawn follows its body. A half extent of 0.5
  // puts the resting centre at y = 0.5.
  pawn->get_world_offset(x, y, z, h, p, r);
  EXPECT_NEAR(y, 0.5f, 0.05f);
  EXPECT_NEAR(x, 0.0f, 0.05f);
  // A low speed tells a settled box from one that is just passing that height.
  EXPECT_LT(physics()->getPhysicsObject("box")->getLinearVel().norm(), 1.0f);
}

TEST_F(AvPhysicsServiceTest, ReplacedAndDeletedBodiesAreFreed) {
  ASSERT_EQ(run("pawn p init loc 0 10 0 geom box size 0.5"), 0);
  ASSERT_EQ(run("pawn p setshape geom sphere size 2"), 0);
  // One entry after two shapes: the sphere's body took the place of the box's.
  ASSERT_EQ(sim()->getPawnObjMap().size(), 1u);
  AvPhysicsObj* body = physics()->getPhysicsObject("p");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->getColObj()->geomType(), "sphere");
  ASSERT_EQ(run("physics enable"), 0);
  scene->getPawn("p")->setBoolAttribute("enablePhysics", true);
  frame(0.1);
  ASSERT_EQ(run("pawn p remove"), 0);
  EXPECT_EQ(physics()->getPhysicsObject("p"), nullptr);
  EXPECT_TRUE(sim()->getPhysicsObjs().empty());
  // The next frames step a simulation that holds nothing freed (ASan would report it).
  frame(0.2);
  frame(0.3);
}

TEST_F(AvPhysicsServiceTest, BadSizesFromCommandsAndAttributesKeepTheProcessAlive) {
  struct Row {
    const char* line;
    const char* type;  // the body's shape afterwards
  };
  const std::vector<Row> rows = {
      {"pawn a init loc 0 10 0 geom box size 0", "sphere"},
      {"pawn b init loc 0 10 0 geom sphere size -1", "sphere"},
      {"pawn c init loc 0 10 0 geom capsule size 0", "sphere"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    log->lines.clear();
    run(row.line);
    // The name is the one character after "pawn ", at index 5: "a" in the first row.
    const std::string name(1, row.line[5]);
    AvPhysicsObj* body = physics()->getPhysicsObject(name);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->getColObj()->geomType(), row.type);
    EXPECT_DOUBLE_EQ(sim()->getBodyMass(body), 1.0);
    EXPECT_TRUE(logged("sizes must be positive"));
  }
  AvPawn* pawn = scene->getPawn("a");
  // The second route to a bad size, by attributes: the zero scale is in place before the box shape
  // and the body are asked for.
  pawn->setVec3Attribute("collisionShapeScale", 0, 0, 0);
  pawn->setStringAttribute("collisionShape", "box");
  pawn->setBoolAttribute("createPhysics", true);
  AvPhysicsObj* body = physics()->getPhysicsObject("a");
  ASSERT_NE(body, nullptr);
  body->setDoubleAttribute("mass", -1.0);
  EXPECT_DOUBLE_EQ(sim()->getBodyMass(body), 1.0);
  ASSERT_EQ(run("physics enable"), 0);
  // A zero step would bring no progress, so it has to be refused for the two frames to run
  // normally.
  physics()->getPhysicsEngine()->setDoubleAttribute("dT", 0.0);
  frame(0.1);
  frame(0.2);
}

TEST_F(AvPhysicsServiceTest, GravityCommandReachesTheSimulation) {
  ASSERT_EQ(run("physics gravity 9.8"), 0);
  EXPECT_DOUBLE_EQ(physics()->getPhysicsEngine()->getDoubleAttribute("gravity"), double(9.8f));
  ASSERT_EQ(run("physics disable"), 0);
  EXPECT_FALSE(physics()->getPhysicsEngine()->isEnable());
}

TEST_F(AvPhysicsServiceTest, ForcesReachPawnBodies) {
  ASSERT_EQ(run("pawn p init loc 0 10 0 geom sphere size 1"), 0);
  physics()->applyForceToPawn("nobody", GmVec(1, 0, 0));
  // Cleared after the call for an unknown pawn, so the line looked for can only come from the call
  // for p.
  log->lines.clear();
  physics()->applyForceToPawn("p", GmVec(1, 0, 0));
  EXPECT_TRUE(logged("Find phyobj, name = p"));
  EXPECT_EQ(physics()->getPhysicsObject("p")->getExternalForce(), GmVec(1, 0, 0));
}

}  // namespace
