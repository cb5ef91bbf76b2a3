/*
 * Checks the steering service by driving it with "steer" and "pawn" commands, direct calls and
 * timed frames, then reading back events, log lines, agent fields and world offsets. The fixture
 * registers an event recorder and an in-memory collision store; a test then adds characters or
 * boxes, starts the service and advances a shared clock. Where FakeSteerAgent is installed ahead
 * of the start, the test plays the engine: it sets goals, commands or errors by hand and looks at
 * what the agent passed on. Otherwise the built-in engine runs. World offsets and command
 * coordinates are in centimetres here, the engine's in metres, so 5000 in a command shows up as 50
 * in the grid. Further tests cover the locomotion controller alone, saved scenes, and pawn
 * attributes that are made only when first looked up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../scene/character_test_support.h"
#include "commands/av_command_test_fixture.h"
#include "controllers/tree_root_frame_data.h"
#include "gm/av_attribute.h"
#include "gm/av_attribute_group.h"
#include "gm/av_attribute_info.h"
#include "gm/av_attribute_manager.h"
#include "gm/av_observer.h"
#include "scene/av_character.h"
#include "scene/av_event_handler.h"
#include "scene/av_event_manager.h"
#include "scene/av_pawn.h"
#include "scene/av_pawn_collision.h"
#include "scene/av_scene.h"
#include "scene/av_standard_controller.h"
#include "scene/av_steering_obstacle.h"
#include "skeleton/av_event.h"
#include "world/av_geom_object.h"
#include "world/av_steer_manager.h"
#include "world/me_ct_basic_locomotion.h"
#include "world/ppr_ai_steering_agent.h"
#include "world/steer_fake_agent.h"
#include "world/steer_lib.h"
#include "world/steer_suite_engine_driver.h"

namespace {

// Records "locomotion" events as "<name> <status>".
class RecordingHandler : public AvEventHandler {
 public:
  void executeAction(AvEvent* event) override { events.push_back(event->getParameters()); }
  // Compares the whole text, so "anna success" counts neither another character's success nor
  // anna's failure.
  int count(const std::string& text) const {
    int n = 0;
    for (const std::string& e : events) n += (e == text);
    return n;
  }
  std::vector<std::string> events;
};

// Pawn shapes as the collision service keeps them, so that pawns can be obstacles.
class FakePawnCollision : public AvPawnCollision {
 public:
  // The map owns the shape and the caller only borrows the pointer. Creating again under the same
  // name deletes the former shape, so pointers to that one dangle. When the type yields no shape,
  // null is returned before the map is touched and an earlier shape of that name stays.
  AvGeomObject* createGeometry(const std::string& name, const std::string& type,
                               const GmVec& size, const GmVec& from, const GmVec& to) override {
    AvGeomObject* made = createGeomObject(type, size, from, to);
    if (!made) return nullptr;
    shapes[name].reset(made);
    return made;
  }
  AvGeomObject* getGeometry(const std::string& name) override {
    // A look-up by find adds nothing; operator[] would leave an empty entry that later makes a
    // rename to that name fail.
    auto it = shapes.find(name);
    return it == shapes.end() ? nullptr : it->second.get();
  }
  void removeGeometry(const std::string& name) override { shapes.erase(name); }
  // Refuses an unknown source and a name already taken, which includes renaming a shape to its own
  // name. Only the ownership moves, so pointers handed out earlier stay valid.
  bool renameGeometry(const std::string& from, const std::string& to) override {
    auto it = shapes.find(from);
    if (it == shapes.end() || shapes.count(to)) return false;
    shapes[to] = std::move(it->second);
    shapes.erase(from);
    return true;
  }
  std::string getGeometryType(AvGeomObject* g) override { return g ? g->geomType() : ""; }
  // A shape keeps the size it was created with; tests that need another size create another pawn.
  void setGeometrySize(AvGeomObject* /*g*/, const GmVec& /*size*/) override {}
  void attachGeometry(AvGeomObject* /*g*/, AvTransformObjInterface* /*owner*/) override {}
  std::map<std::string, std::unique_ptr<AvGeomObject>> shapes;
};

// Each test gets its own service, recorder and clock. Nothing is started in SetUp, so that a test
// can set attributes or install fakes before the engine agents are made.
class SteeringTest : public AvCommandTest {
 protected:
  void SetUp() override {
    AvCommandTest::SetUp();
    steering = scene->getSteerManager();
    ASSERT_NE(steering, nullptr);
    // The recorder is a member registered by address, so TearDown has to unregister it before the
    // fixture goes away.
    scene->getEventManager()->addEventHandler("locomotion", &handler);
    scene->setPawnCollision(&collision);
  }
  void TearDown() override {
    if (scene->getEventManager()) scene->getEventManager()->removeEventHandler("locomotion");
    AvCommandTest::TearDown();
  }

  // Places the character at x, z in centimetres with heading h in degrees. The extra reference
  // keeps the skeleton alive across initCharacter, whatever that call does with its own; it is
  // given back straight after.
  AvCharacter* addCharacter(const std::string& name, float x = 0, float z = 0, float h = 0) {
    AvCharacter* character = scene->createCharacter(name, "");
    AvSkeleton* skeleton = makeChainSkeleton({"spine"});
    skeleton->ref();
    EXPECT_EQ(character->initCharacter(skeleton, nullptr, nullptr, ""), 0);
    skeleton->unref();
    character->set_world_offset(x, 0, z, h, 0, 0);
    return character;
  }
  // A pawn whose collision shape is a box of the half size, at (x, 0, z).
  AvPawn* addBox(const std::string& name, float x, float z, float half, bool obstacleNow = false) {
    // The size is half an edge: 50 at z -300 covers -350 to -250, which the obstacle reports as
    // -3.5 to -2.5 m. With obstacleNow the command itself also asks for a steering obstacle.
    const std::string text = "pawn " + name + " init loc " + std::to_string(x) + " 0 " +
                             std::to_string(z) + " geom box size " + std::to_string(half) +
                             (obstacleNow ? " type steering" : "");
    EXPECT_EQ(run(text), 0);
    AvPawn* pawn = scene->getPawn(name);
    pawn->setStringAttribute("collisionShape", "box");
    return pawn;
  }
  // Null when the character has no steering agent, for instance after its removal; most callers
  // dereference the result directly.
  PPRAISteeringAgent* agentOf(const std::string& name) { return steering->getSteeringAgent(name); }
  // Needs an existing steering agent. The result is null when the engine agent is absent or is no
  // fake. A stop discards the engine agent, so ask again after each start and don't keep the
  // pointer.
  FakeSteerAgent* fakeOf(const std::string& name) {
    return dynamic_cast<FakeSteerAgent*>(agentOf(name)->getAgent());
  }
  GmVec where(AvCharacter* c) {
    float x, y, z, h, p, r;
    c->get_world_offset(x, y, z, h, p, r);
    return GmVec(x, y, z);
  }
  // Frames at 60 a second from the current time, each a hair longer than the update interval,
  // so that rounding never makes one skip its evaluation.
  void run60(int count) {
    for (int i = 0; i < count; ++i) {
      now += 1.0 / 60.0 + 1e-6;
      frame(now);
    }
  }
  // Goes through the running engine, so it is for use after a successful start.
  SteerLib::GridDatabase2D* grid() { return steering->getEngineDriver()->getEngine()->getSpatialDatabase(); }

  AvSteerManager* steering = nullptr;
  RecordingHandler handler;
  FakePawnCollision collision;
  // In seconds. Starting above zero keeps the first frame apart from a clock that has not run.
  double now = 1.0;
};

TEST_F(SteeringTest, DefaultGridSpansThirtyFiveMetresWithWallsInItsOuterMetre) {
  addCharacter("anna");
  ASSERT_EQ(run("steer start"), 0);
  ASSERT_TRUE(steering->isRunning());
  EXPECT_TRUE(steering->getBoolAttribute("enable"));
  SteerLib::GridDatabase2D* g = grid();
  // 35 m over 70 cells makes cells of half a metre, centred on the origin, so the edges lie at
  // -17.5 and 17.5.
  EXPECT_EQ(g->getNumCellsX(), 70);
  EXPECT_EQ(g->getNumCellsZ(), 70);
  EXPECT_NE(g->getCellIndexFromLocation(-17.49f, 17.49f), -1);
  // The upper edge is outside: 17.49 still has a cell, 17.5 has none.
  EXPECT_EQ(g->getCellIndexFromLocation(17.5f, 0.0f), -1);
  EXPECT_EQ(g->getCellIndexFromLocation(0.0f, -17.51f), -1);
  // Every ordered comparison with NaN is false, so a check that only looks for values beyond the
  // edges would let it through to a cell index.
  EXPECT_EQ(g->getCellIndexFromLocation(std::nanf(""), 0.0f), -1);
  ASSERT_EQ(steering->getBoundaryWalls().size(), 4u);
  // Each row is xmin, xmax, zmin, zmax. The first two walls run the full length along x, the other
  // two along z, so they overlap in the corners.
  const float expected[4][4] = {{-17.5f, 17.5f, -17.5f, -16.5f},
                                {-17.5f, 17.5f, 16.5f, 17.5f},
                                {-17.5f, -16.5f, -17.5f, 17.5f},
                                {16.5f, 17.5f, -17.5f, 17.5f}};
  for (int i = 0; i < 4; ++i) {
    const SteerLib::AxisAlignedBox b = steering->getBoundaryWalls()[i]->getBounds();
    EXPECT_FLOAT_EQ(b.xmin, expected[i][0]);
    EXPECT_FLOAT_EQ(b.xmax, expected[i][1]);
    EXPECT_FLOAT_EQ(b.zmin, expected[i][2]);
    EXPECT_FLOAT_EQ(b.zmax, expected[i][3]);
    EXPECT_FLOAT_EQ(b.ymax - b.ymin, 1.0f);
  }
  // The walls are in the grid: a corner query finds two of them.
  std::vector<SteerLib::SpatialDatabaseItem*> found;
  // The range is given as xmin, xmax, zmin, zmax. This square lies inside both the low-z and the
  // low-x wall; each must be reported once although it covers many cells.
  g->getItemsInRange(found, -17.4f, -17.0f, -17.4f, -17.0f, nullptr);
  EXPECT_EQ(found.size(), 2u);
}

TEST_F(SteeringTest, AgentsRunAtMostAtTheUpdateFrequencyWithTheTimeSinceTheLast) {
  FakeSteerAgent::Install fakes;
  addCharacter("anna");
  ASSERT_EQ(run("steer start"), 0);
  FakeSteerAgent* fake = fakeOf("anna");
  ASSERT_NE(fake, nullptr);
  frame(2.0);
  ASSERT_EQ(fake->dts.size(), 1u);
  // With no earlier evaluation to measure from, the first step is a nominal 0.0267 s and not the 2
  // s on the clock.
  EXPECT_NEAR(fake->dts[0], 1.0 / 60.0 + 0.01, 1e-6);
  // Frames at 240 a second: one evaluation every fourth frame or so, never more often.
  for (int i = 1; i <= 240; ++i) frame(2.0 + i / 240.0);
  // Four frames of 1/240 s make exactly the interval, and rounding may push an evaluation to the
  // fifth. That gives 48 to 60 evaluations in the second, so 40 leaves some room below.
  EXPECT_GE(fake->dts.size(), 1u + 40u);
  EXPECT_LE(fake->dts.size(), 1u + 60u);
  for (size_t i = 1; i < fake->dts.size(); ++i) EXPECT_GE(fake->dts[i], 1.0f / 60.0f - 1e-5f);
  // A slow frame rate gives larger steps, not more of them.
  const size_t before = fake->dts.size();
  for (int i = 1; i <= 10; ++i) frame(3.0 + i * 0.1);
  // Each 0.1 s frame is longer than the interval, so each evaluates once and passes the whole 0.1
  // s on, with no catching up in smaller steps.
  ASSERT_EQ(fake->dts.size(), before + 10);
  EXPECT_NEAR(fake->dts.back(), 0.1, 1e-4);
}

TEST_F(SteeringTest, StartAndStopFollowTheEngineLifecycle) {
  addCharacter("anna");
  // No module: stopped, and nothing said.
  steering->setStringAttribute("aimodule", "");
  // Emptied so that a single line from the silent start would show.
  log->lines.clear();
  steering->start();
  EXPECT_FALSE(steering->isRunning());
  EXPECT_TRUE(log->lines.empty());
  // A module that is not built in: the engine refuses, the service stays stopped.
  steering->setStringAttribute("aimodule", "footstepAI");
  steering->start();
  EXPECT_FALSE(steering->isRunning());
  EXPECT_TRUE(logged("Problem starting steering engine: "));
  // A refused start must also undo the driver's set-up, or the next start with a good module would
  // meet a half-made engine.
  EXPECT_FALSE(steering->getEngineDriver()->isInitialized());

  steering->setStringAttribute("aimodule", "pprAI");
  steering->start();
  ASSERT_TRUE(steering->isRunning());
  EXPECT_TRUE(logged("Setting up steering agent for character anna"));
  SteerLib::AgentInterface* first = agentOf("anna")->getAgent();
  ASSERT_NE(first, nullptr);
  log->lines.clear();
  steering->start();
  EXPECT_TRUE(logged("STEERSIM ALREADY STARTED"));
  // The same pointer shows that the second start rebuilt nothing; a rebuild would drop goals the
  // engine agent holds.
  EXPECT_EQ(agentOf("anna")->getAgent(), first);

  // A character made while running has an agent but no engine agent until the next start.
  addCharacter("bert", 100, 0);
  // Two layers are told apart here: the steering agent belongs to the character and outlives
  // stops, while the engine agent inside it is made by start and dropped by stop.
  ASSERT_NE(agentOf("bert"), nullptr);
  EXPECT_EQ(agentOf("bert")->getAgent(), nullptr);
  addBox("box", 0, 300, 50, true);
  // Unlike a character, a box added while the engine runs becomes an obstacle at once.
  EXPECT_NE(scene->getPawn("box")->getSteeringObstacle(), nullptr);

  steering->stop();
  EXPECT_FALSE(steering->isRunning());
  // The steering agent is still there to be asked; only its engine agent is gone, together with
  // the obstacles and walls.
  EXPECT_EQ(agentOf("anna")->getAgent(), nullptr);
  EXPECT_EQ(scene->getPawn("box")->getSteeringObstacle(), nullptr);
  EXPECT_TRUE(steering->getBoundaryWalls().empty());
  // A second stop finds nothing left to free and must leave the service fit for the start below.
  steering->stop();

  steering->start();
  EXPECT_NE(agentOf("anna")->getAgent(), nullptr);
  EXPECT_NE(agentOf("bert")->getAgent(), nullptr);
  EXPECT_NE(scene->getPawn("box")->getSteeringObstacle(), nullptr);
  EXPECT_EQ(steering->getBoundaryWalls().size(), 4u);
  // Four boundary walls and the one box; a higher count would mean that obstacles of the first run
  // were left behind.
  EXPECT_EQ(steering->getEngineDriver()->getEngine()->getObstacles().size(), 5u);
}

TEST_F(SteeringTest, NoCharactersAndANullShapeGiveNoAgentsAndNoObstacle) {
  // A pawn with the null shape has no extent to build an obstacle from, whatever size is given.
  ASSERT_EQ(run("pawn ghost init loc 0 0 300 geom null size 50"), 0);
  addBox("box", 0, -300, 50);
  steering->start();
  EXPECT_TRUE(logged("No characters set up with steering."));
  EXPECT_EQ(scene->getPawn("ghost")->getSteeringObstacle(), nullptr);
  AvSteeringObstacle* box = scene->getPawn("box")->getSteeringObstacle();
  ASSERT_NE(box, nullptr);
  // Entries 4 and 5 are the low and high z in metres: -300 less and plus 50 cm.
  EXPECT_FLOAT_EQ(box->bounds[4], -3.5f);
  EXPECT_FLOAT_EQ(box->bounds[5], -2.5f);
}

TEST_F(SteeringTest, BadGridOptionsKeepTheServiceStopped) {
  // One option is spoilt per row. The value is a double so that NaN and infinity fit in the same
  // table as the integer counts.
  struct Row {
    const char* attribute;
    double value;
  } rows[] = {{"gridDatabaseOptions.gridSizeX", 0},
              {"gridDatabaseOptions.gridSizeZ", -5},
              {"gridDatabaseOptions.gridSizeX", std::numeric_limits<double>::quiet_NaN()},
              {"gridDatabaseOptions.gridSizeZ", std::numeric_limits<double>::infinity()},
              {"gridDatabaseOptions.numGridCellsX", 0},
              {"gridDatabaseOptions.numGridCellsZ", 4097},
              {"gridDatabaseOptions.maxItemsPerGridCell", -1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.attribute);
    // All five options are put back first, so that the row's own value is the only bad one and a
    // failure can't come from the row before.
    steering->setDoubleAttribute("gridDatabaseOptions.gridSizeX", 35);
    steering->setDoubleAttribute("gridDatabaseOptions.gridSizeZ", 35);
    steering->setIntAttribute("gridDatabaseOptions.numGridCellsX", 70);
    steering->setIntAttribute("gridDatabaseOptions.numGridCellsZ", 70);
    steering->setIntAttribute("gridDatabaseOptions.maxItemsPerGridCell", 7);
    // Only the two gridSize names contain "Size"; the counts go through the integer setter. NaN
    // and infinity stand in gridSize rows alone, so neither reaches the cast to int, where the
    // result would be undefined.
    if (std::string(row.attribute).find("Size") != std::string::npos) {
      steering->setDoubleAttribute(row.attribute, row.value);
    } else {
      steering->setIntAttribute(row.attribute, int(row.value));
    }
    log->lines.clear();
    steering->start();
    EXPECT_FALSE(steering->isRunning());
    EXPECT_TRUE(logged("Problem starting steering engine: "));
    // A frame after the refused start must pass without touching an engine that was not set up.
    frame(5.0);
  }
}

TEST_F(SteeringTest, RadiusNotPositiveOrNotFiniteGivesThirtyCentimetres) {
  FakeSteerAgent::Install fakes;
  addCharacter("anna");
  // NaN is neither positive nor negative, so it needs the same fallback as 0 and -1; the last row
  // shows that a usable radius passes unchanged.
  const double rows[][2] = {{0.0, 0.3}, {-1.0, 0.3}, {std::nan(""), 0.3}, {0.5, 0.5}};
  for (const auto& row : rows) {
    steering->setDoubleAttribute("initialConditions.radius", row[0]);
    // The radius is taken when the engine agent is made, so each row needs its own start and stop.
    steering->start();
    EXPECT_FLOAT_EQ(fakeOf("anna")->radius(), float(row[1])) << row[0];
    steering->stop();
  }
}

TEST_F(SteeringTest, AgentOutsideTheGridWithAGoalFailsAndDropsItsGoals) {
  FakeSteerAgent::Install fakes;
  AvCharacter* anna = addCharacter("anna");
  steering->start();
  // 5000 cm is 50 m, well past the grid's edge at 17.5 m.
  anna->set_world_offset(5000, 0, 0, 0, 0, 0);
  log->lines.clear();
  run60(3);
  // Being off the grid without a goal is no failure: nothing is logged until there is a goal to
  // give up.
  EXPECT_FALSE(logged("out of range of grid"));
  // Put straight into the fake, so that only the agent's position is out of range and no goal
  // position is checked on the way.
  fakeOf("anna")->goals.push_back(SteerLib::AgentGoalInfo());
  run60(1);
  EXPECT_TRUE(logged("Character anna is out of range of grid (50.000000, 0.000000)."));
  EXPECT_EQ(fakeOf("anna")->getNumGoals(), 0);
  // One event only: with the goals dropped, there is nothing left to fail again.
  EXPECT_EQ(handler.events, std::vector<std::string>{"anna failure"});
}

TEST_F(SteeringTest, QueuedGoalsGoToTheEngineOneAtATime) {
  FakeSteerAgent::Install fakes;
  addCharacter("anna");
  steering->start();
  // Three goals of x, y, z each, at 1, 2 and 3 m along x once the engine has them.
  ASSERT_EQ(run("steer move anna normal 100 0 0 200 0 0 300 0 0"), 0);
  FakeSteerAgent* fake = fakeOf("anna");
  for (int goal = 1; goal <= 3; ++goal) {
    // One frame is enough to hand the next queued goal over.
    run60(1);
    ASSERT_EQ(fake->goals.size(), 1u);
    EXPECT_FLOAT_EQ(fake->goals[0].targetLocation.x, goal * 1.0f);
    EXPECT_FLOAT_EQ(fake->goals[0].desiredSpeed, 1.0f);
    run60(2);
    EXPECT_EQ(fake->goals.size(), 1u) << "the next goal waits for the engine";
    // Makes the fake finish its goal in its next update. The frame after that raises the success
    // event, and the queue moves on at the top of the loop.
    fake->reachFirstGoal = true;
    run60(1);
    EXPECT_EQ(handler.count("anna success"), goal);
  }
  run60(2);
  EXPECT_TRUE(fake->goals.empty());
  // Three successes and nothing else: the empty queue raises no event of its own.
  EXPECT_EQ(handler.events.size(), 3u);
}

TEST_F(SteeringTest, GoalInAnObstacleMovesTowardsTheCharacter) {
  FakeSteerAgent::Install fakes;
  AvCharacter* anna = addCharacter("anna", 0, 0);
  addBox("box", 0, 500, 100);
  steering->start();
  frame(now);
  PPRAISteeringAgent* agent = agentOf("anna");
  // The clearance depends on the agent's radius, so the bounds below are written in terms of it.
  const float r = fakeOf("anna")->radius();
  // The box spans z 4..6 m; a goal at its middle ends just outside it, by steps of at most r.
  const GmVec moved = agent->findFreeGoalPosition(GmVec(0, 0, 5), GmVec(0, 0, 0));
  // The goal is pulled back from 5 m towards the character at 0 until a circle of radius r clears
  // the box at 4 m. A step of at most r can overshoot that by less than r. With r at 0.3, for
  // example, the result lies between 3.4 and 3.7.
  EXPECT_LT(moved.z, 4.0f - r + 1e-4f);
  EXPECT_GT(moved.z, 4.0f - 2 * r);
  EXPECT_FLOAT_EQ(moved.x, 0.0f);
  // Within one radius of the goal the goal becomes the character's position.
  anna->set_world_offset(0, 0, 620, 0, 0, 0);
  const GmVec here = agent->findFreeGoalPosition(GmVec(0, 0, 5.9f), GmVec(0, 0, 6.2f));
  EXPECT_FLOAT_EQ(here.z, 6.2f);
  // The same through "steer move": the engine gets the moved goal.
  anna->set_world_offset(0, 0, 0, 0, 0, 0);
  // A frame with anna back at the origin, so that the command starts from there and not from
  // behind the box.
  run60(1);
  ASSERT_EQ(run("steer move anna normal 0 0 500"), 0);
  run60(1);
  ASSERT_EQ(fakeOf("anna")->goals.size(), 1u);
  // Must equal the direct call, as goal and starting point are the same: 500 cm is the 5 m asked
  // for above.
  EXPECT_NEAR(fakeOf("anna")->goals[0].targetLocation.z, moved.z, 1e-4f);
}

TEST_F(SteeringTest, BasicStepTurnsWithoutOvershootAndKeepsItsLimits) {
  FakeSteerAgent::Install fakes;
  addCharacter("anna");
  steering->start();
  FakeSteerAgent* fake = fakeOf("anna");
  PPRAISteeringAgent* agent = agentOf("anna");
  // Without a goal the agent would stop instead of following the command, as the end of this test
  // shows.
  fake->goals.push_back(SteerLib::AgentGoalInfo());
  // The command is what the fake engine answers with: a direction 0.3 rad off the z axis and a
  // speed far above the limit.
  fake->command.aimForTargetDirection = true;
  fake->command.turningAmount = 4.0f;
  fake->command.targetDirection = GmVec(std::sin(0.3f), 0, std::cos(0.3f));
  fake->command.aimForTargetSpeed = true;
  fake->command.targetSpeed = 10.0f;
  // Facing, side and speed are set by hand so that the step starts from a known state, looking
  // along z and standing still.
  agent->steerFacing = GmVec(0, 0, 1);
  agent->steerSide = GmVec(-1, 0, 0);
  agent->steerSpeed = 0.0f;
  const float dt = 1.0f / 60.0f;
  // Called directly, not through a frame, so that the step length is exactly dt.
  agent->evaluate(dt);
  // A turn of 0.3 rad by a step of 0.4 would pass it: the facing snaps to the direction.
  EXPECT_NEAR(agent->steerFacing.x, std::sin(0.3f), 1e-4f);
  EXPECT_NEAR(agent->steerFacing.z, std::cos(0.3f), 1e-4f);
  // Sideways pushes and a far target speed: the limits hold.
  fake->command.scoot = 50.0f;
  GmVec lastVelocity = agent->steerVelocity;
  for (int i = 0; i < 120; ++i) {
    agent->evaluate(dt);
    // The sideways push counts towards the same limit: the length of the whole velocity stays
    // within 2.6 m/s, not just its forward part.
    EXPECT_LE(agent->steerVelocity.len(), 2.6f + 1e-4f);
    // The speed grows by the acceleration alone, at most 14 m/s².
    EXPECT_LE(agent->steerSpeed - lastVelocity.len(), 14.0f * dt + 1e-4f);
    lastVelocity = agent->steerVelocity;
  }
  // At 14 m/s² the limit could be reached in about 0.19 s, or 12 steps; 120 steps leave ample
  // time, so the speed must sit at the limit by now.
  EXPECT_NEAR(agent->steerSpeed, 2.6f, 1e-3f);
  auto* controller = dynamic_cast<MeCtBasicLocomotion*>(
      scene->getCharacter("anna")->getStandardController(AvStandardController::BasicLocomotion));
  ASSERT_NE(controller, nullptr);
  EXPECT_TRUE(controller->getActive());
  // The controller works in scene units, so 2.6 m/s arrives as 260 cm/s.
  EXPECT_NEAR(controller->getDesiredSpeed(), 260.0f, 0.2f);

  // No goals: the controller stops and the engine is told speed 0.
  fake->goals.clear();
  run60(2);
  EXPECT_FALSE(controller->getActive());
  EXPECT_EQ(controller->getDesiredSpeed(), 0.0f);
  EXPECT_EQ(fake->lastSpeed, 0.0f);
  EXPECT_TRUE(scene->getCharacter("anna")->steeringArrived());
}

TEST_F(SteeringTest, SteeringAttributeChangesActAtTheNextEvaluation) {
  addCharacter("anna");
  AvCharacter* anna = scene->getCharacter("anna");
  PPRAISteeringAgent* agent = agentOf("anna");
  EXPECT_TRUE(anna->hasAttribute("steering.pathMinSpeed"));
  EXPECT_FALSE(anna->hasAttribute("steering.facingAngle"));
  EXPECT_FLOAT_EQ(agent->brakingGain, 1.2f);
  anna->setDoubleAttribute("steering.brakingGain", 2.5);
  // Setting the attribute doesn't write the agent's field; the new value is fetched when the agent
  // next evaluates. Code that reads the field between the two still sees 1.2.
  EXPECT_FLOAT_EQ(agent->brakingGain, 1.2f);
  // The service was not started in this test: the attributes are read even without an engine
  // agent.
  agent->evaluate(0.016);
  EXPECT_FLOAT_EQ(agent->brakingGain, 2.5f);
}

// Everything a script, command or the debugger can see of a pawn's attributes, with who
// observes each (the pawn itself, or a controller by type).
std::vector<std::string> attributeView(AvPawn* pawn) {
  std::vector<std::string> view;
  for (const auto& entry : pawn->getAttributeList()) {
    AvAttribute* attribute = entry.second;
    const AvAttributeInfo* info = attribute->getAttributeInfo();
    // Everything goes into one line of text, so that two pawns compare with a plain vector
    // equality and a mismatch prints readably.
    std::string line = entry.first + " | " + attribute->write() + " | " +
                       (info->getGroup() ? info->getGroup()->getName() : "-") + " " +
                       std::to_string(info->getPriority()) + " " + info->getDescription() + " " +
                       std::to_string(info->getReadOnly()) + std::to_string(info->getLocked()) +
                       std::to_string(info->getHidden()) + " |";
    for (AvObserver* observer : attribute->getObservers()) {
      // The pawn's own observation is tested first. Controllers are named by type and not by
      // address, since the addresses differ between any two pawns being compared.
      if (observer == pawn) line += " self";
      else if (auto* controller = dynamic_cast<MeController*>(observer))
        line += " " + controller->controller_type();
      else line += " other";
    }
    view.push_back(line);
  }
  std::string groups = "groups";
  for (const auto& group : pawn->getAttributeManager()->getGroups())
    groups += " " + group.first + ":" + std::to_string(group.second->getPriority());
  view.push_back(groups);
  // The generation counts changes to the attribute list, so equal views also mean equally many
  // changes. Taking a view changes it as well: take one for each pawn compared, not two of the
  // same.
  view.push_back("generation " + std::to_string(pawn->attributeGeneration()));
  return view;
}

// A pawn's own attributes (a character's too) are made at the first look at its attributes:
// looked at right after creation, or only after its set-up, frames and a later move, they come
// out the same, the placement attributes holding the placement of the last frame, and they
// act as before. A plain pawn's frames do not look; a character's set-up does (its controllers
// read their settings off it).
TEST_F(SteeringTest, AttributesMadeAtTheFirstLookAreThoseOfTheSetUp) {
  AvCharacter* early = scene->createCharacter("early", "");
  AvPawn* earlyPawn = scene->createPawn("earlyPawn");
  for (AvPawn* pawn : {static_cast<AvPawn*>(early), earlyPawn}) {
    EXPECT_TRUE(pawn->attributesDeferred());
    // This look-up is the first look; it makes the attributes at once, before the character has a
    // skeleton.
    EXPECT_TRUE(pawn->hasAttribute("visible"));
    EXPECT_FALSE(pawn->attributesDeferred());
  }
  AvSkeleton* skeleton = makeChainSkeleton({"spine"});
  skeleton->ref();
  ASSERT_EQ(early->initCharacter(skeleton, nullptr, nullptr, ""), 0);
  AvCharacter* late = addCharacter("late");
  skeleton->unref();
  AvPawn* latePawn = scene->createPawn("latePawn");
  const std::vector<std::pair<AvPawn*, AvPawn*>> pairs = {{early, late}, {earlyPawn, latePawn}};
  // The placement that the last frame sees. The later move to 7, 8, 9 has no frame after it, so
  // posX must read 1 and not 7.
  for (const auto& pair : pairs)
    for (AvPawn* pawn : {pair.first, pair.second}) pawn->set_world_offset(1, 2, 3, 40, 5, 6);
  run60(3);
  for (const auto& pair : pairs)
    for (AvPawn* pawn : {pair.first, pair.second}) pawn->set_world_offset(7, 8, 9, 0, 0, 0);
  // Only the plain pawn is checked, because the set-up of a character already looks at its
  // attributes.
  EXPECT_TRUE(latePawn->attributesDeferred());
  EXPECT_FLOAT_EQ(agentOf("late")->brakingGain, agentOf("early")->brakingGain);

  for (const auto& pair : pairs) {
    AvPawn* made = pair.second;
    SCOPED_TRACE(made->getName());
    // For the plain pawn this call is itself the first look.
    std::vector<std::string> view = attributeView(made);
    EXPECT_FALSE(made->attributesDeferred());
    EXPECT_EQ(view, attributeView(pair.first));
    EXPECT_DOUBLE_EQ(made->getDoubleAttribute("posX"), 1.0);
    EXPECT_DOUBLE_EQ(made->getDoubleAttribute("rotY"), 40.0);
    // Writing must still move the pawn: attributes made late need their observer as much as early
    // ones.
    made->setDoubleAttribute("posX", 4.0);
    EXPECT_FLOAT_EQ(made->getPosition().x, 4.0f);
  }
}

TEST_F(SteeringTest, ProceduralTypeMovesNothingButReportsArrival) {
  AvCharacter* anna = addCharacter("anna");
  steering->start();
  ASSERT_EQ(run("steer type anna procedural"), 0);
  EXPECT_EQ(anna->getSteerType(), 2);
  EXPECT_FLOAT_EQ(agentOf("anna")->desiredSpeed, 1.6f);
  // The speed command is refused for this type, and a refusal must leave the speed at 1.6.
  EXPECT_EQ(run("steer speed anna 2"), -1);
  EXPECT_FLOAT_EQ(agentOf("anna")->desiredSpeed, 1.6f);
  // A goal 5 cm away: the engine reaches it at once.
  ASSERT_EQ(run("steer move anna normal 5 0 0"), 0);
  run60(10);
  EXPECT_EQ(handler.events, std::vector<std::string>{"anna success"});
  // Arrival is the engine's judgement of a goal 5 cm away; the character itself must not have been
  // moved to it.
  EXPECT_FLOAT_EQ(where(anna).x, 0.0f);
}

TEST_F(SteeringTest, EngineProblemsAreLoggedOnceThenCounted) {
  FakeSteerAgent::Install fakes;
  addCharacter("anna");
  steering->start();
  fakeOf("anna")->throwText = "no plan";
  log->lines.clear();
  // 250 evaluations with the same error: the first is logged in full, then a count comes at 100
  // and at 200, and 300 is not reached.
  run60(250);
  int first = 0, repeated = 0;
  for (const std::string& line : log->lines) {
    first += line.find("Problem updating agent state: no plan") != std::string::npos;
    repeated += line.find("Message repeated") != std::string::npos;
  }
  EXPECT_EQ(first, 1);
  EXPECT_EQ(repeated, 2);
  EXPECT_TRUE(logged("Message repeated 100 times"));
  EXPECT_TRUE(logged("Message repeated 200 times"));
  fakeOf("anna")->throwText = "other";
  run60(1);
  // A different text is logged in full at once and not added to the old count.
  EXPECT_TRUE(logged("Problem updating agent state: other"));
}

TEST_F(SteeringTest, ParameterTestingReportsRadiansPerSecond) {
  AvCharacter* anna = addCharacter("anna");
  steering->start();
  frame(now);
  ASSERT_EQ(run("steer test anna"), 0);
  EXPECT_TRUE(logged("Parameter Testing Start..."));
  // 0.6 degrees a frame at 60 frames a second: 36 degrees a second.
  for (int i = 1; i <= 150; ++i) {
    anna->set_world_offset(0, 0, 0, i * 0.6f, 0, 0);
    run60(1);
  }
  EXPECT_TRUE(logged("Parameter Testing Result"));
  EXPECT_TRUE(logged("Duration: 2.000000"));
  // In radians a second (not a hundred times that).
  bool found = false;
  for (const std::string& line : log->lines) {
    const size_t at = line.find("Angle Velocity: ");
    if (at == std::string::npos) continue;
    found = true;
    // The number begins after the 16 characters of the label. 36 degrees a second are about 0.628
    // rad/s.
    EXPECT_NEAR(std::stod(line.substr(at + 16)), 36.0 * 3.14159 / 180.0, 0.03);
  }
  // Without this, a log that lacks the line would pass, as the loop would have compared nothing.
  EXPECT_TRUE(found);
}

TEST_F(SteeringTest, RemovingACharacterFreesItsAgentAndClearsFollowers) {
  addCharacter("anna");
  AvCharacter* bert = addCharacter("bert", 200, 0);
  steering->start();
  // Anna follows bert, so she holds a pointer that would dangle once he is deleted.
  agentOf("anna")->setTargetAgent(bert);
  frame(now);
  std::vector<SteerLib::SpatialDatabaseItem*> found;
  // Bert stands at 200 cm, which is 2 m; the range reaches half a metre to each side and holds him
  // alone.
  grid()->getItemsInRange(found, 1.5f, 2.5f, -0.5f, 0.5f, nullptr);
  ASSERT_EQ(found.size(), 1u);
  const size_t engineAgents = steering->getEngineDriver()->getEngine()->getAgents().size();
  scene->removeCharacter("bert");
  EXPECT_EQ(agentOf("bert"), nullptr);
  EXPECT_EQ(agentOf("anna")->getTargetAgent(), nullptr);
  EXPECT_EQ(steering->getEngineDriver()->getEngine()->getAgents().size(), engineAgents - 1);
  // The vector still holds a pointer to bert's freed item. The query must replace the contents,
  // not add to them, for it to come out empty.
  grid()->getItemsInRange(found, 1.5f, 2.5f, -0.5f, 0.5f, nullptr);
  EXPECT_TRUE(found.empty());
  // Frames after the removal show that neither the follower nor the grid still reaches for bert.
  run60(5);
  // Removing an agent that is already gone only logs a line.
  steering->removeSteerAgent("bert");
  EXPECT_TRUE(logged("Steer agent with name bert does not exist."));
}

// A handler that deletes the character whose event it hears, and stops the engine.
class RemovingHandler : public AvEventHandler {
 public:
  void executeAction(AvEvent* event) override {
    ++calls;
    // The text is copied before the removal, because the character the event speaks of is deleted
    // while the event is being handled. "anna success" gives the name "anna".
    const std::string text = event->getParameters();
    AvScene::getScene()->removeCharacter(text.substr(0, text.find(' ')));
    // Stops the engine from inside its own update, so the service must not go on to use agents it
    // was walking through.
    if (stop) AvScene::getScene()->command("steer stop");
  }
  bool stop = false;
  int calls = 0;
};

TEST_F(SteeringTest, AHandlerMayDeleteTheCharacterOrStopTheEngineFromItsEvent) {
  // The first round only deletes characters; the second also stops the engine at the first event.
  for (bool stop : {false, true}) {
    RemovingHandler remover;
    remover.stop = stop;
    scene->getEventManager()->addEventHandler("locomotion", &remover);
    addCharacter("anna");
    addCharacter("bert", 200, 0);
    steering->start();
    // Both goals are 5 cm away, so both characters arrive almost at once.
    ASSERT_EQ(run("steer move anna normal 5 0 0"), 0);
    ASSERT_EQ(run("steer move bert normal 205 0 0"), 0);
    run60(10);
    // When the first event stops the engine, the other character is not updated any more and its
    // event doesn't come.
    EXPECT_EQ(remover.calls, stop ? 1 : 2);
    EXPECT_EQ(scene->getCharacter("anna"), nullptr);
    // The handler lives only for this round of the loop, so it has to be unregistered before the
    // round ends.
    scene->getEventManager()->removeEventHandler("locomotion");
    scene->removeAllCharacters();
    steering->stop();
  }
}

TEST(MeCtBasicLocomotion, IntegratesWholeIntervalsOnlyWhileActive) {
  // This test has no fixture, so it clears any scene left by an earlier test, and its own at the
  // end.
  AvScene::destroyScene();
  AvScene* scene = AvScene::getScene();
  AvPawn* pawn = scene->createPawn("cart");
  ASSERT_NE(pawn, nullptr);
  pawn->set_world_offset(0, 0, 0, 0, 0, 0);
  MeCtBasicLocomotion controller(pawn);
  // The controller writes the pawn's world offset, not the frame.
  TreeRootFrameData frameData(nullptr);
  // The time is absolute; the controller works out the interval from its last call by itself.
  auto evaluate = [&](double t) { controller.controller_evaluate(t, frameData); };
  auto offset = [&]() {
    float v[6];
    pawn->get_world_offset(v[0], v[1], v[2], v[3], v[4], v[5]);
    return std::vector<float>(v, v + 6);
  };
  // At heading 90 the pawn moves along x, 100 units a second.
  controller.setDesiredSpeed(100.0f);
  controller.setDesiredHeading(90.0f);
  // Inactive: never moves.
  evaluate(1.0);
  evaluate(2.0);
  EXPECT_FLOAT_EQ(offset()[0], 0.0f);
  controller.setActive(true);
  evaluate(3.0);
  // One second's worth, from 2.0 to 3.0: the inactive calls still moved the controller's clock on,
  // so becoming active brings no jump for the time before.
  EXPECT_NEAR(offset()[0], 100.0f, 1e-3f);
  // Closer than 0.016 s: nothing; the next call integrates the whole interval.
  evaluate(3.01);
  EXPECT_NEAR(offset()[0], 100.0f, 1e-3f);
  evaluate(3.02);
  // 0.02 s since 3.0, the last call that moved the pawn, gives 2 units more. Had the skipped call
  // at 3.01 reset the clock, half of the way would be lost.
  EXPECT_NEAR(offset()[0], 102.0f, 1e-3f);
  EXPECT_NEAR(offset()[3], 90.0f, 1e-3f);
  // Turning alone sets the heading.
  controller.setDesiredSpeed(0.0f);
  controller.setDesiredTurningSpeed(5.0f);
  controller.setDesiredHeading(45.0f);
  evaluate(3.1);
  EXPECT_NEAR(offset()[0], 102.0f, 1e-3f);
  // The heading becomes 45 outright. The turning speed isn't integrated: 5 over the 0.08 s would
  // give a change of only 0.4.
  EXPECT_NEAR(offset()[3], 45.0f, 1e-3f);
  EXPECT_EQ(controller.controller_type(), "BasicLocomotion");
  EXPECT_EQ(controller.controller_duration(), -1.0);
  AvScene::destroyScene();
}

// The facing is no attribute: reading the steering attributes again after a change keeps it.
TEST_F(SteeringTest, ASteerFacingOutlivesAChangeOfTheSteeringAttributes) {
  addCharacter("anna");
  steering->start();
  PPRAISteeringAgent* agent = agentOf("anna");
  ASSERT_EQ(run("steer facing anna 45"), 0);
  scene->getCharacter("anna")->setDoubleAttribute("steering.acceleration", 2.5);
  run60(1);
  EXPECT_FLOAT_EQ(agent->acceleration, 2.5f);
  // Had the facing been read back with the attributes, the change of the acceleration would have
  // reset it.
  EXPECT_FLOAT_EQ(agent->facingAngle, 45.0f);
}

TEST_F(SteeringTest, SteerCommandFormsAndAnswers) {
  addCharacter("anna");
  // "nobody" is a character without a steering agent, while "ghost" is no character at all. A move
  // answers 0 for both; the setting commands answer -1.
  scene->createCharacter("nobody", "");
  steering->removeSteerAgent("nobody");
  steering->start();
  PPRAISteeringAgent* agent = agentOf("anna");
  // The rows run in order on the same agent, so the checks after the loop see what the accepted
  // commands left and that the refused ones changed nothing. Four numbers are no whole x, y, z
  // triple, and 1e999 overflows to infinity.
  struct Row {
    const char* command;
    int result;
  } rows[] = {
      {"steer", -1},
      {"steer jump anna", -1},
      {"steer help", 0},
      {"steer unit", 0},
      {"steer move anna normal 1 2 3 4", -1},
      {"steer move ghost normal 1 2 3", 0},
      {"steer move nobody normal 1 2 3", 0},
      {"steer braking anna 0.5", 0},
      {"steer proximity anna 50", 0},
      {"steer facing anna 45", 0},
      {"steer fastinitial anna true", 0},
      {"steer speed anna 1.3", 0},
      {"steer stateprefix anna walker", 0},
      {"steer type anna sideways", -1},
      {"steer type anna basic", 0},
      {"steer proximity ghost 50", -1},
      {"steer proximity nobody 50", -1},
      {"steer speed nobody 1", -1},
      {"steer facing nobody 1", -1},
      {"steer braking nobody 1", -1},
      {"steer fastinitial nobody true", -1},
      {"steer test nobody", -1},
      {"steer speed anna nan", -1},
      {"steer facing anna inf", -1},
      {"steer move anna normal 1 nan 3", -1},
      {"steer proximity anna 1e999", -1},
  };
  for (const Row& row : rows) EXPECT_EQ(run(row.command), row.result) << row.command;
  EXPECT_TRUE(logged("Syntax: steer move <character> <mode> <x1> <y1> <z1> <x2> <y2> <z2> ..."));
  EXPECT_TRUE(logged("No steering agent for character 'nobody'."));
  EXPECT_TRUE(logged("Use: steer <start|stop>"));
  // 0.5 was raised to the lower limit of 1; the 9 further down is cut to the upper limit of 4.5.
  EXPECT_FLOAT_EQ(agent->brakingGain, 1.0f);
  // The command's distance is stored multiplied by 100, from 50 to 5000.
  EXPECT_FLOAT_EQ(agent->distThreshold, 5000.0f);
  EXPECT_FLOAT_EQ(agent->facingAngle, 45.0f);
  EXPECT_TRUE(agent->fastInitial);
  // Still the 1.3 from the accepted command, not the NaN that came later.
  EXPECT_FLOAT_EQ(agent->desiredSpeed, 1.3f);
  EXPECT_EQ(scene->getCharacter("anna")->getSteerStateNamePrefix(), "walker");
  // Setting the prefix only stores it; this call builds the state names from it.
  scene->getCharacter("anna")->checkSteeringConfig();
  EXPECT_EQ(agent->stateNames[1], "walkerLocomotion");
  EXPECT_TRUE(agent->getGoalList().empty()) << "a refused move changes nothing";
  ASSERT_EQ(run("steer braking anna 9"), 0);
  EXPECT_FLOAT_EQ(agent->brakingGain, 4.5f);

  // No numbers: no goals, and a path of the one point where anna stands.
  ASSERT_EQ(run("steer move anna normal"), 0);
  EXPECT_TRUE(agent->getGoalList().empty());
  EXPECT_EQ(agent->getSteerPath().getPoints().size(), 1u);
  // "normal" over pending goals interrupts them; "additive" keeps them.
  ASSERT_EQ(run("steer move anna normal 100 0 0"), 0);
  ASSERT_EQ(run("steer move anna additive 200 0 0"), 0);
  // Goals lie flat in the list, three floats each, in the units of the command. No frame runs in
  // this part, so none is handed to the engine in the meantime.
  EXPECT_EQ(agent->getGoalList().size(), 6u);
  EXPECT_TRUE(handler.events.empty());
  ASSERT_EQ(run("steer move anna normal 300 0 0"), 0);
  EXPECT_EQ(handler.events, std::vector<std::string>{"anna interrupt"});
  EXPECT_EQ(agent->getGoalList(), (std::vector<float>{300, 0, 0}));
  // An unknown mode is logged but still answers 0, unlike the malformed numbers above.
  ASSERT_EQ(run("steer move anna sideways 1 2 3"), 0);
  EXPECT_TRUE(logged("steer move mode not recognized!"));
  ASSERT_EQ(run("steer stop"), 0);
  EXPECT_FALSE(steering->isRunning());
  // Stopping by command also clears the attribute, so the two don't disagree.
  EXPECT_FALSE(steering->getBoolAttribute("enable"));
}

// The service's own engine end to end: a character on a real skeleton walks to its goal round
// a box, and a goal off the grid fails.
TEST_F(SteeringTest, ACharacterOnARealSkeletonWalksRoundABoxToItsGoal) {
  const std::string path = "/usr/share/assimp/models/BVH/01_01.bvh";
  if (!std::ifstream(path)) GTEST_SKIP() << path << " is missing (Debian package assimp-testmodels)";
  scene->loadAsset(path);
  AvSkeleton* skeleton = scene->createSkeleton(path);
  ASSERT_NE(skeleton, nullptr);
  AvCharacter* anna = scene->createCharacter("anna", "");
  skeleton->ref();
  ASSERT_EQ(anna->initCharacter(skeleton, nullptr, nullptr, ""), 0);
  skeleton->unref();
  anna->set_world_offset(0, 0, 0, 0, 0, 0);
  ASSERT_EQ(run("steer type anna basic"), 0);
  ASSERT_EQ(run("steer start"), 0);
  // Half a metre square, across the straight line to the goal.
  addBox("box", 150, 200, 50, true);
  ASSERT_EQ(run("send avm steer move anna normal 300 0 400 "), 0);
  // Half the box plus a margin of 40 cm that the character's position must keep. The straight line
  // from the origin to the goal runs through the box's centre.
  const float grown = 50.0f + 40.0f;
  float closest = 1e9f;
  // Ends at the first event, or after 20 s if none comes.
  for (int i = 0; i < 60 * 20 && handler.events.empty(); ++i) {
    run60(1);
    const GmVec p = where(anna);
    // Distances beyond the grown box along each axis, zero within its span. Only when both are
    // zero is the character inside; one zero merely means it is passing alongside.
    const float dx = std::max(std::fabs(p.x - 150.0f) - grown, 0.0f);
    const float dz = std::max(std::fabs(p.z - 200.0f) - grown, 0.0f);
    closest = std::min(closest, std::max(dx, dz));
    ASSERT_FALSE(dx == 0.0f && dz == 0.0f) << "inside the grown box at " << p.x << ", " << p.z;
  }
  // Half a second more, to show that standing at the goal raises no second event.
  run60(30);
  EXPECT_EQ(handler.events, std::vector<std::string>{"anna success"});
  const GmVec end = where(anna);
  EXPECT_NEAR(end.x, 300.0f, 10.0f);
  EXPECT_NEAR(end.z, 400.0f, 10.0f);
  EXPECT_LT(closest, 30.0f) << "the path went round the box, near it";

  ASSERT_EQ(run("steer move anna normal 5000 0 0"), 0);
  run60(5);
  // Five frames ran, yet there is one failure only: the goal is dropped when it is first found off
  // the grid.
  EXPECT_EQ(handler.count("anna failure"), 1) << "a goal off the grid is dropped, and fails";
  EXPECT_TRUE(logged("Goal (50.000000, 0.000000) for character anna is out of range of grid."));
}

}  // namespace

namespace {

TEST_F(SteeringTest, SavedScenesRecreateAgentsAndEnableTheService) {
  // With no steering agent in the scene, the script must not switch the service on.
  std::string script = scene->exportScene({"characters"}, false);
  EXPECT_EQ(script.find("setBoolAttribute(\"enable\", True)"), std::string::npos);
  addCharacter("anna");
  scene->createCharacter("nobody", "");
  steering->removeSteerAgent("nobody");
  agentOf("anna")->setSteerType("basic");
  agentOf("anna")->setSteerStateNamePrefix("walker");
  script = scene->exportScene({"characters"}, false);
  EXPECT_NE(script.find("# --- steering for character anna\n"
                        "steeragent = scene.getSteerManager().createSteerAgent(\"anna\")\n"
                        "steeragent.setSteerStateNamePrefix(\"walker\")\n"
                        "steeragent.setSteerType(\"basic\")\n"),
            std::string::npos)
      << script;
  EXPECT_NE(script.find("# --- no steering for character nobody"), std::string::npos);
  const std::string enable =
      "scene.getServiceManager().getService(\"steering\").setBoolAttribute(\"enable\", True)\n";
  ASSERT_NE(script.find(enable), std::string::npos);
  // Enabling has to come after the agents are created: a character whose agent is added while the
  // engine runs gets no engine agent until the next start.
  EXPECT_GT(script.find(enable), script.find("steeragent.setSteerType"));
  EXPECT_EQ(steering->getNumSteerAgents(), 1) << "writing looks agents up without adding any";
}

}  // namespace

// While a pawn's (or character's) attributes wait, each waiting step declares what it makes, so
// that a look-up of another name can answer "none" and leave them waiting: the declared names
// are exactly those made, and any other look-up still makes them.
TEST_F(SteeringTest, WaitingAttributeStepsDeclareExactlyTheNamesTheyMake) {
  AvCharacter* character = scene->createCharacter("declared", "");
  AvPawn* plain = scene->createPawn("declaredPawn");
  for (AvPawn* pawn : {static_cast<AvPawn*>(character), plain}) {
    SCOPED_TRACE(pawn->getName());
    // Taken before anything is looked up; asking for the waiting names is no look at the
    // attributes.
    std::vector<std::string> declared = pawn->waitingAttributeNames();
    EXPECT_FALSE(declared.empty());
    std::sort(declared.begin(), declared.end());
    EXPECT_FALSE(pawn->hasAttribute("steering.pathMinSpeed"));
    // An undeclared name can be answered without making anything, and the next check relies on
    // this.
    EXPECT_EQ(pawn->getAttribute("noSuchSetting"), nullptr);
    EXPECT_TRUE(pawn->attributesDeferred());
    // This call makes the attributes. The names come back in order, which is why the declared ones
    // were sorted.
    EXPECT_EQ(pawn->getAttributeNames(), declared);
    EXPECT_FALSE(pawn->attributesDeferred());
    EXPECT_TRUE(pawn->waitingAttributeNames().empty());
  }
  AvCharacter* other = scene->createCharacter("declaredToo", "");
  // Asking for one declared name ends the waiting for the whole pawn, not just for that attribute.
  EXPECT_NE(other->getAttribute("utterancePolicy"), nullptr);
  EXPECT_FALSE(other->attributesDeferred());
}

// An agent made while its character's attributes wait for their first look lets them wait
// (through the engine's start and frames) and steers meanwhile with the values its attributes
// are then made with. At the first look they come out as those of an agent made on a
// character already looked at, also when the agent has been removed in between, under exactly
// the names it declared.
TEST_F(SteeringTest, AnAgentsAttributesWaitForTheirCharactersFirstLook) {
  AvCharacter* looked = scene->createCharacter("looked", "");
  // Counting the attributes is the look, so this agent is made on attributes that already exist
  // and serves as the reference.
  ASSERT_GT(looked->getNumAttributes(), 0);
  ASSERT_NE(steering->createAgent("looked"), nullptr);
  AvCharacter* waiting = scene->createCharacter("waiting", "");
  AvCharacter* removed = scene->createCharacter("removed", "");
  const std::vector<std::string> before = waiting->waitingAttributeNames();
  ASSERT_NE(steering->createAgent("waiting"), nullptr);
  ASSERT_NE(steering->createAgent("removed"), nullptr);
  // The agent goes before its attributes were made; they must still appear later, without anything
  // reaching for the deleted agent.
  steering->removeSteerAgent("removed");
  ASSERT_TRUE(waiting->attributesDeferred());
  std::vector<std::string> declared = waiting->waitingAttributeNames();
  ASSERT_GE(declared.size(), before.size());
  // The agent's names are added after those the character already had, so cutting off the first
  // part leaves the agent's own. This works only while the list is in its original order, before
  // the sort further down.
  declared.erase(declared.begin(), declared.begin() + before.size());

  steering->start();
  run60(3);
  EXPECT_TRUE(waiting->attributesDeferred());
  EXPECT_TRUE(removed->attributesDeferred());
  PPRAISteeringAgent* agent = agentOf("waiting");
  auto settings = [](PPRAISteeringAgent* a) {
    // Flags, counts and gains alike, as doubles.
    auto all = [](auto... values) { return std::vector<double>{static_cast<double>(values)...}; };
    return all(
        a->basicLocoAngleGain, a->basicLocoScootGain, a->locoSpdGain, a->locoScootGain,
        a->paLocoAngleGain, a->paLocoScootGain, a->scootThreshold, a->speedThreshold,
        a->angleSpeedThreshold, a->distThreshold, a->distDownThreshold, a->brakingGain,
        a->desiredSpeed, a->pathAngleAcc, a->pathMaxSpeed, a->pathMinSpeed, a->pathStartStep,
        a->facingAngleThreshold, a->acceleration, a->scootAcceleration, a->angleAcceleration,
        a->stepAdjust, a->smoothing, a->pathFollowingMode, a->speedWindowSize,
        a->angleWindowSize, a->scootWindowSize, a->pedMaxTurningRateMultiplier, a->tiltGain,
        a->terrainMode, a->facingAngle);
  };
  // The values the agent steered with while no attribute existed yet.
  const std::vector<double> held = settings(agent);

  std::sort(declared.begin(), declared.end());
  std::vector<std::string> steeringNames;
  // The first 9 characters are the prefix "steering." with its dot.
  for (const std::string& name : waiting->getAttributeNames())
    if (name.compare(0, 9, "steering.") == 0) steeringNames.push_back(name);
  EXPECT_EQ(declared, steeringNames);
  // Each view is taken once: taking one counts as a change of the list it walks.
  const std::vector<std::string> reference = attributeView(looked);
  for (AvCharacter* made : {waiting, removed}) {
    SCOPED_TRACE(made->getName());
    // The view also lists observers, so a character whose agent is gone must match one whose agent
    // lives.
    EXPECT_EQ(attributeView(made), reference);
  }
  // Reads the fields again, now from the attributes just made. Any default that differed between
  // the agent and its attributes would show as a change.
  agent->updateSteeringParameters();
  EXPECT_EQ(settings(agent), held);
  waiting->setDoubleAttribute("steering.brakingGain", 2.5);
  // One frame brings the new value in, so attributes made late are connected to the agent too.
  run60(1);
  EXPECT_FLOAT_EQ(agent->brakingGain, 2.5f);
}
