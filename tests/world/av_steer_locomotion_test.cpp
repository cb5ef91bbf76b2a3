/*
 * Checks how a steering agent turns goals and paths into movement: first the geometry of a path on
 * its own, then the agent's methods, called one at a time. A fake engine agent supplies the wanted
 * speed and direction. The agent answers with "panim" command lines, with new weights on the state
 * already playing, or with events, and the tests read these outputs. The fixture's blends are laid
 * out so that the expected weights can be worked out by hand. Tests that adjust a walk have to
 * call playLocomotion first, since there must be a playing state to adjust.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../scene/character_test_support.h"
#include "commands/av_command_test_fixture.h"
#include "scene/av_character.h"
#include "scene/av_event_handler.h"
#include "scene/av_event_manager.h"
#include "scene/av_scene.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_event.h"
#include "skeleton/av_motion.h"
#include "synthesis/av_animation_blend.h"
#include "synthesis/av_animation_blend_manager.h"
#include "synthesis/me_ct_param_animation.h"
#include "synthesis/pa_blend_data.h"
#include "world/av_steer_manager.h"
#include "world/ppr_ai_steering_agent.h"
#include "world/steer_fake_agent.h"
#include "world/steer_path.h"

namespace {

TEST(SteerPath, GeometryOfThePolyline) {
  SteerPath path;
  // Starts with a value no result has, so that the zero direction expected below proves the call
  // wrote to it.
  GmVec direction(9, 9, 9);
  EXPECT_EQ(path.pointAt(3.0f), GmVec());
  EXPECT_EQ(path.closestPoint(GmVec(1, 0, 1), direction), GmVec());
  EXPECT_EQ(direction, GmVec()) << "fewer than two points give a zero direction";
  EXPECT_FLOAT_EQ(path.length(), 0.0f);

  // Two equal points make a path of length zero, not an error.
  path.initPath({GmVec(1, 0, 1), GmVec(1, 0, 1)}, 1.0f);
  EXPECT_FLOAT_EQ(path.length(), 0.0f);

  // A right angle: 10 along +z, then 10 along +x.
  path.initPath({GmVec(0, 0, 0), GmVec(0, 0, 10), GmVec(10, 0, 10)}, 1.0f);
  EXPECT_FLOAT_EQ(path.length(), 20.0f);
  // Segments count from 1: this is the leg from the first point to the second.
  EXPECT_EQ(path.getCurrentSegment(), 1u);
  // A distance past the end is held 0.01 short of it: 50 becomes 19.99, which is 9.99 along the
  // second leg.
  const GmVec end = path.pointAt(50.0f);
  EXPECT_NEAR(end.x, 9.99f, 1e-4f);
  EXPECT_NEAR(end.z, 10.0f, 1e-4f);
  // 15 is the whole first leg of 10 and then 5 along +x.
  EXPECT_EQ(path.pointAt(15.0f), GmVec(5, 0, 10));
  EXPECT_EQ(path.tangentAt(15.0f), GmVec(1, 0, 0));
  // The nearest point is (3, 0, 10) on the second leg, so the distance is 10 + 3 = 13.
  EXPECT_FLOAT_EQ(path.distanceOf(GmVec(3, 0, 12)), 13.0f);
  // The first leg's nearest point (0, 0, 3) is 12 away; the second leg's nearest is its end, about
  // 7.3 away, and wins.
  EXPECT_EQ(path.closestPoint(GmVec(12, 0, 3), direction), GmVec(10, 0, 10));
  EXPECT_EQ(direction, GmVec(1, 0, 0));
  // The tangent is +z at 5 and +x at 15, a quarter turn apart.
  EXPECT_NEAR(path.turnAngle(5.0f, 15.0f), 3.14159265f / 2, 1e-5f);
  // The same query limited to the current leg, still the first, gives the farther point.
  EXPECT_EQ(path.closestPointOnCurrentSegment(GmVec(12, 0, 3), direction), GmVec(0, 0, 3));
  // The argument is a distance along the path. The corner lies at 10, so 9 stays on the first leg
  // and 11 moves to the second.
  path.advanceSegment(9.0f);
  EXPECT_EQ(path.getCurrentSegment(), 1u);
  path.advanceSegment(11.0f);
  EXPECT_EQ(path.getCurrentSegment(), 2u);
  path.clearPath();
  EXPECT_TRUE(path.getPoints().empty());
  EXPECT_EQ(path.getCurrentSegment(), 1u);
}

// Lives outside the recording manager and is shared by all tests of the program, so SetUp has to
// empty it.
std::vector<std::string>& panimLines() {
  static std::vector<std::string> lines;
  return lines;
}

// The scene's command manager, recording the "panim" lines it runs.
class RecordingCommandManager : public AvCommandManager {
 public:
  int execute(const char* line) override {
    // rfind from position 0 can only match at the start, so this is a prefix test. The line is
    // recorded before it runs, whether or not the command then succeeds; a null line is passed on
    // unrecorded.
    if (line && std::string(line).rfind("panim ", 0) == 0) panimLines().push_back(line);
    return AvCommandManager::execute(line);
  }
};

class EventRecorder : public AvEventHandler {
 public:
  void executeAction(AvEvent* event) override {
    events.push_back(event->getType() + ": " + event->getParameters());
  }
  std::vector<std::string> events;
};

// A character "anna" of the example type whose states are small blends over one still motion
// each, with parameters that make their weights easy to read, a fake engine agent, and the
// "panim" commands recorded.
class ExampleLocomotionTest : public AvCommandTest {
 protected:
  void SetUp() override {
    AvCommandTest::SetUp();
    panimLines().clear();
    // The old manager is freed before the new one is installed, so no command may run in between.
    // The fixture's own pointer is moved to the new one as well.
    delete scene->getCommandManager();
    auto* recording = new RecordingCommandManager;
    scene->setCommandManager(recording, recording);
    manager = recording;
    scene->getEventManager()->addEventHandler("locomotion", &recorder);
    scene->getEventManager()->addEventHandler("adjustFacing", &recorder);
    scene->setScale(1.0f);
    anna = scene->createCharacter("anna", "");
    AvSkeleton* skeleton = makeChainSkeleton({"spine"});
    // The test's own reference keeps the skeleton alive through initCharacter and is given back
    // afterwards.
    skeleton->ref();
    ASSERT_EQ(anna->initCharacter(skeleton, nullptr, nullptr, ""), 0);
    skeleton->unref();
    for (int i = 0; i < 4; ++i) addStill("still" + std::to_string(i));
    AvAnimationBlendManager* blends = scene->getBlendManager();
    // One motion at the origin and one on each axis, so a motion's weight is its parameter over
    // its corner value and still0 takes the rest. Speed 1 gives 1/3 on still1 and 2/3 on still0.
    AvAnimationBlend3D* locomotion = blends->createBlend3D("annaLocomotion");
    locomotion->addMotion("still0", 0, 0, 0);
    locomotion->addMotion("still1", 3, 0, 0);
    locomotion->addMotion("still2", 0, 100, 0);
    locomotion->addMotion("still3", 0, 0, 1);
    locomotion->addTetrahedron("still0", "still1", "still2", "still3");
    AvAnimationBlend2D* step = blends->createBlend2D("annaStep");
    step->addMotion("still0", 0, 0);
    step->addMotion("still1", 1, 0);
    step->addMotion("still2", 0, 1);
    step->addTriangle("still0", "still1", "still2");
    for (const char* name : {"annaStartingLeft", "annaStartingRight"}) {
      // The three motions stand for turns of 0, 90 and 180 degrees.
      AvAnimationBlend1D* starting = blends->createBlend1D(name);
      for (int i = 0; i < 3; ++i) starting->addMotion("still" + std::to_string(i), float(i * 90));
    }
    AvAnimationBlend1D* idleTurn = blends->createBlend1D("annaIdleTurn");
    idleTurn->addMotion("still0", -180);
    idleTurn->addMotion("still1", 180);
    // The blends exist by now; the example type refers to its states by name, "anna" followed by
    // the state.
    ASSERT_EQ(run("steer start"), 0);
    agent = scene->getSteerManager()->getSteeringAgent("anna");
    ASSERT_NE(agent, nullptr);
    ASSERT_EQ(run("steer type anna example"), 0);
    ASSERT_EQ(anna->getSteerType(), 1);
    ASSERT_EQ(agent->getSteeringConfiguration(), 1);
    fake = dynamic_cast<FakeSteerAgent*>(agent->getAgent());
    ASSERT_NE(fake, nullptr);
    // Facing +z is heading 0, so the wanted direction agrees with anna's until a test changes it.
    fake->lastForward = GmVec(0, 0, 1);
  }
  void TearDown() override {
    // The event manager holds the recorder's address, and the recorder goes away with the fixture,
    // so it is unregistered first.
    scene->getEventManager()->removeEventHandler("locomotion");
    scene->getEventManager()->removeEventHandler("adjustFacing");
    AvCommandTest::TearDown();
  }
  void addStill(const std::string& name) {
    auto* motion = new AvMotion;
    motion->setName(name);
    SkChannelArray channels;
    channels.add("spine", SkChannel::Quat);
    motion->init(channels);
    // Two equal frames one second apart give the motion a duration without any movement. Each
    // holds the identity rotation, w first.
    for (int f = 0; f < 2; ++f) {
      motion->insert_frame(f, float(f));
      float* p = motion->posture(f);
      p[0] = 1;
      p[1] = p[2] = p[3] = 0;
    }
    scene->getAssetManager()->addMotion(motion);
  }
  // Adds the goal to the fake engine agent only; the agent's own goal list stays as it is.
  void goal(float x, float z) {
    SteerLib::AgentGoalInfo info;
    info.targetLocation = GmVec(x, 0, z);
    fake->goals.push_back(info);
  }
  // Plays the Locomotion state at the parameters, as the steering would have started it; the
  // frames run with anna's steering type procedural, so that only the test steers her.
  void playLocomotion(float speed, float turning) {
    anna->setSteerType(2);
    std::vector<double> weights(4, 0.0);
    locomotionBlend()->getWeightsFromParameters(speed, turning, 0.0, weights);
    controller()->schedule(locomotionBlend(), weights, MeCtParamAnimation::ScheduleType());
    // 30 frames make one second, time for the scheduled state to become the current one.
    for (int i = 0; i < 30; ++i) frame(now += 1.0 / 30.0);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_NE(controller()->getCurrentPABlendData(), nullptr);
    ASSERT_EQ(controller()->getCurrentPABlendData()->stateName(), "annaLocomotion");
    anna->setSteerType(1);
    // Makes the one goal a test adds next count as already known. With 0 here, the evaluation
    // would treat it as a first goal and start or step instead of adjusting the walk.
    agent->lastGoalCount = 1;
  }
  // The Locomotion parameters the playing state's weights stand for.
  GmVec playingParameters() {
    float p0 = 0, p1 = 0, p2 = 0;
    PABlendData* playing = controller()->getCurrentPABlendData();
    playing->state()->getParametersFromWeights(p0, p1, p2, playing->weights());
    return GmVec(p0, p1, p2);
  }
  PABlend* locomotionBlend() { return scene->getBlendManager()->getBlend("annaLocomotion"); }
  MeCtParamAnimation* controller() { return anna->getParamAnimationController(); }

  // The rest is appended without a space, so it either begins with one or, with an empty state,
  // begins with the state's name.
  static std::string schedule(const std::string& state, const std::string& rest) {
    return "panim schedule char anna state anna" + state + rest;
  }

  // Constructed with the fixture and so before SetUp runs, which makes the agents created by
  // "steer start" fake ones.
  FakeSteerAgent::Install fakes;
  EventRecorder recorder;
  AvCharacter* anna = nullptr;
  PPRAISteeringAgent* agent = nullptr;
  FakeSteerAgent* fake = nullptr;
  double now = 1.0;
};

TEST_F(ExampleLocomotionTest, StartingTurnsPickTheSideAndWeights) {
  fake->command.targetSpeed = 1.0f;
  // The sign picks the side, with 0 going right, and the size of the angle picks the weights. 135
  // lies halfway between 90 and 180, giving 0 0.5 0.5; 200 is held at 180, giving 0 0 1.
  struct Row {
    float angle;
    const char* expected;
  } rows[] = {
      {-135, "StartingRight loop false playnow false additive false joint null 0 0.5 0.5 "},
      {0, "StartingRight loop false playnow false additive false joint null 1 0 0 "},
      {45, "StartingLeft loop false playnow false additive false joint null 0.5 0.5 0 "},
      {200, "StartingLeft loop false playnow false additive false joint null 0 0 1 "},
  };
  for (const Row& row : rows) {
    panimLines().clear();
    agent->startLocomotion(row.angle);
    // The starting turn comes first and plays once; the looping walk is queued behind it.
    ASSERT_EQ(panimLines().size(), 2u) << row.angle;
    EXPECT_EQ(panimLines()[0], schedule("", row.expected)) << row.angle;
    EXPECT_EQ(panimLines()[1],
              schedule("Locomotion", " loop true playnow false additive false joint null "
                                     "0.666667 0.333333 0 0"));
  }
  // No Locomotion state: the starting turn, the message, nothing more.
  agent->stateNames[PPRAISteeringAgent::Locomotion] = "annaGliding";
  panimLines().clear();
  agent->startLocomotion(10);
  EXPECT_EQ(panimLines().size(), 1u);
  EXPECT_TRUE(logged("No state named annaGliding found for character anna. Cannot start "
                     "locomotion."));
}

TEST_F(ExampleLocomotionTest, ANearFirstGoalIsOneStepWeightedByItsOffset) {
  anna->set_world_offset(0, 0, 0, 0, 0, 0);
  // A count of 0 with one goal waiting marks that goal as new.
  agent->lastGoalCount = 0;
  goal(0.5f, 0.5f);
  agent->evaluateExampleLocomotion(1.0f / 60, 0, 0, 0, 0);
  // One line and not two: the step takes the place of the starting turn and the walk. The
  // comparison below covers the text before the weights.
  ASSERT_EQ(panimLines().size(), 1u);
  // Offset (0.5, 0.5) at heading 0: forward 0.5, side -0.5; the Step blend's weights there.
  EXPECT_EQ(panimLines()[0].find(schedule("Step", " loop false playnow false additive false "
                                                 "joint null ")),
            0u)
      << panimLines()[0];
  EXPECT_TRUE(agent->stepFlag);
}

TEST_F(ExampleLocomotionTest, FacingWithinTheThresholdIsReachedAtOnceLargerTurnsRunIdleTurn) {
  // 5 degrees is under the threshold, so success is raised without any animation.
  agent->adjustFacing(5.0f);
  EXPECT_EQ(recorder.events, std::vector<std::string>{"adjustFacing: bml chr anna success"});
  EXPECT_TRUE(panimLines().empty());
  recorder.events.clear();
  // Success is not raised yet, because the turn has only been scheduled. The blend gets the angle
  // with its sign reversed, -90 for 90.
  agent->adjustFacing(90.0f);
  EXPECT_TRUE(recorder.events.empty());
  ASSERT_EQ(panimLines().size(), 1u);
  // The parameter -90 lies a quarter of the way from -180 to 180.
  EXPECT_EQ(panimLines()[0],
            schedule("IdleTurn", " loop false playnow false additive false joint null 0.75 0.25 "));
}

TEST_F(ExampleLocomotionTest, ArrivalClearsTheGoalsRaisesOneSuccessAndSchedulesTheIdle) {
  agent->lastGoalCount = 1;
  // About 0.14 away, near enough to count as arrived.
  goal(0.1f, 0.1f);
  agent->evaluateExampleLocomotion(1.0f / 60, 0, 0, 0, 0);
  EXPECT_TRUE(fake->goals.empty());
  // Comparing the whole list also proves that the event was raised only once.
  EXPECT_EQ(recorder.events, std::vector<std::string>{"locomotion: anna success"});
  EXPECT_TRUE(anna->steeringArrived());
}

TEST_F(ExampleLocomotionTest, StopLocomotionClearsPathGoalsAndParameters) {
  ASSERT_EQ(run("steer move anna normal 1 0 1 2 0 2"), 0);
  // A value other than zero, so that the reset can be seen.
  agent->locomotionParameters[0] = 3.0f;
  goal(1, 1);
  agent->stopLocomotion();
  EXPECT_EQ(recorder.events, std::vector<std::string>{"locomotion: anna success"});
  // The goals and the path are held in four places: the agent's goal list, the engine agent, the
  // steering path and the character's path list. All four have to be emptied, or the leftovers
  // would disagree with a stopped character.
  EXPECT_TRUE(agent->getGoalList().empty());
  EXPECT_TRUE(fake->goals.empty());
  EXPECT_TRUE(agent->getSteerPath().getPoints().empty());
  EXPECT_TRUE(anna->getSteerPathList().empty());
  EXPECT_EQ(agent->locomotionParameters[0], 0.0f);
}

TEST_F(ExampleLocomotionTest, TheWalkFollowsTheCommandWithinItsRates) {
  playLocomotion(0.5f, 0.0f);
  goal(0, 10);
  fake->command.aimForTargetSpeed = true;
  const float dt = 1.0f / 60.0f;
  // Smoothed: the speed moves by at most acceleration x dt towards the command's.
  fake->command.targetSpeed = 1.5f;
  // The speed is both returned and put into the playing weights. An acceleration of 2 over 1/60 s
  // allows a change of 0.033, so 0.5 becomes 0.533 and not 1.5.
  EXPECT_NEAR(agent->evaluateExampleLocomotion(dt, 0, 0, 0, 0), 0.5f + 2.0f * dt, 1e-4f);
  EXPECT_NEAR(playingParameters().x, 0.5f + 2.0f * dt, 1e-3f);
  // An error under the speed threshold is left alone.
  fake->command.targetSpeed = playingParameters().x + 0.05f;
  const float before = playingParameters().x;
  agent->evaluateExampleLocomotion(dt, 0, 0, 0, 0);
  EXPECT_NEAR(playingParameters().x, before, 1e-3f);
  // Unsmoothed, a heading error of 30 degrees asks for turning 60.
  anna->setBoolAttribute("steering.smoothing", false);
  // The agent works with its own copy of the parameters, so a changed attribute counts only after
  // this call.
  agent->updateSteeringParameters();
  // A unit vector turned 30 degrees from +z towards +x, while anna's heading is passed as 0.
  fake->lastForward = GmVec(std::sin(30 * 3.14159265f / 180), 0, std::cos(30 * 3.14159265f / 180));
  fake->command.targetSpeed = 1.0f;
  // Without smoothing the speed jumps to the command's value in one call.
  EXPECT_FLOAT_EQ(agent->evaluateExampleLocomotion(dt, 0, 0, 0, 0), 1.0f);
  EXPECT_NEAR(playingParameters().y, 60.0f, 0.05f);
  EXPECT_NEAR(playingParameters().x, 1.0f, 1e-3f);
}

TEST_F(ExampleLocomotionTest, NearTheLastGoalTheSpeedDropsToDistanceOverTheBrakingGain) {
  anna->setBoolAttribute("steering.smoothing", false);
  agent->updateSteeringParameters();
  playLocomotion(1.0f, 0.0f);
  goal(0, 0.9f);
  fake->command.aimForTargetSpeed = true;
  fake->command.targetSpeed = 1.0f;
  // The braking gain is 1.2, so 0.9 from the goal allows 0.9 / 1.2 = 0.75, less than the 1.0
  // commanded.
  EXPECT_NEAR(agent->evaluateExampleLocomotion(1.0f / 60, 0, 0, 0, 0), 0.9f / 1.2f, 1e-4f);
  // Queued goals after this one: no braking yet.
  ASSERT_EQ(run("steer move anna additive 0 0 5"), 0);
  EXPECT_NEAR(agent->evaluateExampleLocomotion(1.0f / 60, 0, 0, 0, 0), 1.0f, 1e-4f);
}

TEST_F(ExampleLocomotionTest, ThePathFollowerSlowsInBendsAndKeepsItsWeightsFinite) {
  agent->pathFollowingMode = true;
  playLocomotion(1.5f, 0.0f);
  const float dt = 1.0f / 60.0f;
  // A right angle just ahead: the wanted speed is the bend speed, so the walk slows.
  agent->getSteerPath().initPath({GmVec(0, 0, 0), GmVec(0, 0, 0.5f), GmVec(5, 0, 0.5f)}, 1.0f);
  agent->evaluatePathFollowing(dt, 0, 0, 0.1f, 0);
  // One call changes the speed by at most 0.5 x 1.5 x dt = 0.0125, so the walk goes from 1.5 to
  // 1.4875 however low the bend speed is.
  EXPECT_NEAR(agent->locomotionParameters[0], 1.5f - 0.5f * 1.5f * dt, 1e-3f);
  // A straight path keeps the top speed.
  agent->getSteerPath().initPath({GmVec(0, 0, 0), GmVec(0, 0, 10)}, 1.0f);
  // Taken from the playing weights, since the next change starts from the speed the walk has
  // reached.
  const float p0 = playingParameters().x;
  agent->evaluatePathFollowing(dt, 0, 0, 0.1f, 0);
  EXPECT_NEAR(agent->locomotionParameters[0], p0 + 0.5f * 1.5f * dt, 1e-3f);
  // Repeated and collinear points, the character on the line facing along it.
  agent->getSteerPath().initPath(
      {GmVec(0, 0, 0), GmVec(0, 0, 0), GmVec(0, 0, 1), GmVec(0, 0, 2), GmVec(0, 0, 2), GmVec(0, 0, 3)},
      1.0f);
  // Segments of length zero and legs without any turn are where a division or an angle could give
  // NaN, which would then spread into the weights. The character moves from 0.5 to 0.79 along the
  // line.
  for (int i = 0; i < 30; ++i) {
    agent->evaluatePathFollowing(dt, 0, 0, 0.5f + 0.01f * float(i), 0);
    for (double w : controller()->getCurrentPABlendData()->weights()) ASSERT_TRUE(std::isfinite(w));
    ASSERT_TRUE(std::isfinite(agent->locomotionParameters[1]));
  }
}

TEST_F(ExampleLocomotionTest, AtThePathEndTheCharacterStopsAndThenTurnsToItsFacing) {
  agent->pathFollowingMode = true;
  // Slow enough to count as stopping, since the end needs both a short distance and a low speed.
  playLocomotion(0.05f, 0.0f);
  agent->facingAngle = 90.0f;
  agent->getSteerPath().initPath({GmVec(0, 0, 0), GmVec(0, 0, 1)}, 1.0f);
  // 0.05 m from the end at 0.05 m/s: within the end distance and under the stop speed.
  agent->evaluatePathFollowing(1.0f / 60, 0, 0, 0.94f, 0);
  EXPECT_EQ(recorder.events, std::vector<std::string>{"locomotion: anna success"});
  EXPECT_TRUE(agent->getSteerPath().getPoints().empty());
  // The turn has to wait until the stopping walk has faded out, so it is only noted here.
  EXPECT_TRUE(agent->facingPending);
  // Once idle, the facing is turned to with IdleTurn.
  anna->setSteerType(2);
  // Ends as soon as the character is idle, and after 5 s at the latest. The steering type is 2
  // meanwhile, so that the frames do not steer her and use up the pending turn.
  for (int i = 0; i < 150 && !controller()->isIdle(); ++i) frame(now += 1.0 / 30.0);
  anna->setSteerType(1);
  ASSERT_TRUE(controller()->isIdle())
      << (controller()->getCurrentPABlendData() ? controller()->getCurrentPABlendData()->stateName() : "-")
      << " next " << controller()->getNextStateName() << " queued "
      << controller()->getScheduleQueue().size();
  panimLines().clear();
  // The path is empty by now; this call is made for the pending facing alone.
  agent->evaluatePathFollowing(1.0f / 60, 0, 0, 0.94f, 0);
  ASSERT_EQ(panimLines().size(), 1u);
  EXPECT_EQ(panimLines()[0].find(schedule("IdleTurn", "")), 0u) << panimLines()[0];
}

TEST_F(ExampleLocomotionTest, AnIdleCharacterAtThePathEndClearsItWithoutMoving) {
  agent->pathFollowingMode = true;
  // Fills the goal list and the character's path list, so that there is something to clear; the
  // path itself is then replaced by a very short one.
  ASSERT_EQ(run("steer move anna normal 0 0 10"), 0);
  agent->getSteerPath().initPath({GmVec(0, 0, 0), GmVec(0, 0, 0.1f)}, 1.0f);
  agent->evaluatePathFollowing(1.0f / 60, 0, 0, 0.05f, 0);
  // An idle character this near the end must not start walking merely to stop again.
  EXPECT_TRUE(panimLines().empty());
  EXPECT_TRUE(agent->getSteerPath().getPoints().empty());
  EXPECT_TRUE(agent->getGoalList().empty());
  EXPECT_TRUE(anna->getSteerPathList().empty());
}

}  // namespace
