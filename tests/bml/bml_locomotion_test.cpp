// Locomotion from a block: the character's steering agent set up while the block is read, the
// steer, step and jump commands, and the move message sent when the behaviour starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "bml/event_request.h"
#include "bml/av_gesture_map.h"
#include "bml/av_gesture_map_manager.h"
#include "bml/gesture_request.h"
#include "synthesis/me_ct_motion.h"
#include "bml_test_fixture.h"
#include "swing_test_motion.h"
#include "commands/av_command_manager.h"
#include "scene/av_character_steering.h"
#include "scene/av_pawn.h"
#include "scene/av_simulation_manager.h"
#include "skeleton/av_asset_manager.h"
#include "synthesis/av_animation_blend.h"
#include "synthesis/av_animation_blend_manager.h"
#include "synthesis/me_ct_param_animation.h"

namespace {

// An agent that keeps what it is told.
class FakeLocomotionAgent : public AvLocomotionAgent {
 public:
  // Calls that carry no number to keep are appended to calls in the order they arrive, so a test
  // can compare the whole sequence and see an unwanted extra one.
  void stopLocomotion() override { calls.push_back("stop"); }
  // Each numeric setting has its own key and a later write replaces an earlier one. A key that is
  // absent means the agent was never told, which is different from being told 0.
  void setDistanceThreshold(float v) override { values["proximity"] = v; }
  void setDesiredLocomotionSpeed(float v) override { values["desired"] = v; }
  void setPathMaxSpeed(float v) override { values["pathMax"] = v; }
  void setAcceleration(float v) override { values["accel"] = v; }
  void setScootAcceleration(float v) override { values["scoot"] = v; }
  void setAngleAcceleration(float v) override { values["angle"] = v; }
  // An element without avm:follow still ends up here with an empty name, so this setting is
  // overwritten by each element rather than left alone.
  void setFollowedCharacter(const std::string& name) override { followed = name; }
  void setStepAdjust(bool adjust) override { calls.push_back(adjust ? "adjust" : "noadjust"); }
  void clearStepTarget() override { stepTarget = false; }
  void setStepTarget(float x, float z) override {
    stepTarget = true;
    stepX = x;
    stepZ = z;
  }
  // Slot 0 is the step state, slot 1 locomotion, and whatever else is asked for gets slot 2. The
  // result refers into names, so a test can rename a state by assigning to its slot.
  const std::string& getStateName(StateName which) const override {
    return names[which == StepState ? 0 : which == LocomotionState ? 1 : 2];
  }
  std::string names[3] = {"annaStep", "annaLocomotion", "annaJump"};
  std::map<std::string, float> values;
  std::vector<std::string> calls;
  // The starting value differs from the empty name, so a test can tell a call with "" from no call
  // at all.
  std::string followed = "unset";
  bool stepTarget = false;
  float stepX = 0, stepZ = 0;
};

// A steering service reduced to two switches, running and agents. The parser's questions are
// answered from them and the remaining calls do nothing, so a test can take away the engine or one
// character's agent separately.
class FakeSteeringService : public AvCharacterSteering {
 public:
  void createSteerAgent(const std::string&) override {}
  bool hasSteerAgent(const std::string& c) override { return agents.count(c) != 0; }
  void reloadSteerParameters(const std::string&) override {}
  void updateSteerStateNames(const std::string&) override {}
  void setSteerConfiguration(const std::string&, int) override {}
  bool getLocomotionGoal(const std::string&, GmVec&, bool&) override { return false; }
  bool isSteeringRunning() override { return running; }
  // A character missing from the map gets null, which is how the tests reach the case of an agent
  // that is not attached.
  AvLocomotionAgent* getLocomotionAgent(const std::string& c) override {
    auto found = agents.find(c);
    return found == agents.end() ? nullptr : found->second;
  }
  bool running = true;
  // Plain pointers that own nothing; the agent entered here is a member of the fixture.
  std::map<std::string, AvLocomotionAgent*> agents;
};

// Reads one element at a time for the character anna and collects what it causes in four places:
// the agent, the recorded steer commands, the sent messages and the realized behaviours. The pawn
// bob serves as target and as reference for facings.
class BmlLocomotionTest : public BmlTest {
 protected:
  void SetUp() override {
    BmlTest::SetUp();
    // The steering service's own command stands in a layer above; here it only records.
    ASSERT_EQ(manager->insert("steer", recordCommand), 0);
    // The agent is filed under the name of the character that speaks the blocks; without this
    // entry a locomotion element carries no message.
    steering.agents["anna"] = &agent;
    scene->setCharacterSteering(&steering);
    AvPawn* bob = scene->createPawn("bob");
    ASSERT_NE(bob, nullptr);
    // The expected values come from this placement: x 1.5 and z -2 appear in move and step
    // targets, and the heading of 90 gives 120 for "bob+30" and 80 for "bob-10".
    bob->set_world_offset(1.5f, 0.0f, -2.0f, 90.0f, 0.0f, 0.0f);
    // Several frames leave the simulation with a current time and a step above zero. The first
    // test asserts that step and uses it to time the delayed facing command.
    frames(9.9, 10.0, 0.05);
    recordRealizedBlocks();
  }
  // The scene was given a plain pointer to a member of this fixture, so it is taken back before
  // the base teardown runs.
  void TearDown() override {
    scene->setCharacterSteering(nullptr);
    BmlTest::TearDown();
  }
  // The behaviour of a block holding only the element; null when the block has none.
  std::shared_ptr<BML::EventRequest> locomotion(const std::string& element) {
    // Everything collected before is dropped, so that what a test checks afterwards comes from
    // this element alone. The agent's own records are not touched here; tests clear them when they
    // need to.
    log->lines.clear();
    records().clear();
    sender.messages.clear();
    realizedBlocks.clear();
    // Each block gets a fresh id, b0, b1 and so on, because an id that is still live is refused as
    // a duplicate. The command returns 0 even when the behaviour is refused, so only the null
    // result tells the caller of it.
    EXPECT_EQ(run(request("anna", "b" + std::to_string(blocks++),
                          "<act><bml>" + element + "</bml></act>")),
              0);
    // Null also covers a block that realized more than one behaviour, and the cast below gives
    // null for a behaviour of another type.
    if (realizedBlocks.size() != 1 || realizedBlocks[0].size() != 1) return nullptr;
    return std::dynamic_pointer_cast<BML::EventRequest>(realizedBlocks[0][0]);
  }
  std::vector<std::string> steerLines() const { return recordedTexts(); }
  MeCtParamAnimation* states() { return anna->getParamAnimationController(); }
  // A state of seven clips, as the step and jump states are.
  void addState(const std::string& name) {
    AvAnimationBlend0D* blend = scene->getBlendManager()->createBlend0D(name);
    // Seven clips match the seven weights that a step entry carries and that the jump test passes
    // on its panim line.
    for (int i = 0; i < 7; ++i) {
      const std::string motion = name + "_m" + std::to_string(i);
      // The clip is made known under its name first, since the blend is given only the name.
      scene->getAssetManager()->addMotionDefinition(motion, 2.0);
      blend->addMotion(motion);
    }
  }

  FakeLocomotionAgent agent;
  FakeSteeringService steering;
  int blocks = 0;
};

// Each case goes through two stages. Reading the block sets the speeds on the agent and builds the
// message; the frames after it bring the facing command and then the move.
TEST_F(BmlLocomotionTest, TargetsSpeedsAndFacingMakeTheMoveAndTheSteerCommands) {
  struct Case {
    const char* element;
    const char* message;  // "" for an empty message
    const char* facing;
    float desired;  // -1: left alone
    // 1.5 when the element gives neither a speed nor a manner; otherwise the same value as the
    // desired speed.
    float pathMax;
  };
  // A pair of numbers becomes x, 0, z, so "3 4" gives "3 0 4 ", and a pawn gives its own position.
  // The text ends in a space after a number pair but not after a pawn. A facing of -200 is what an
  // element without one sends, and an unknown pawn gives 0 with its offset dropped, so "nobody+30"
  // is not 30.
  const Case cases[] = {
      {"<locomotion target=\"3 4\"/>", "avm steer move anna normal 3 0 4 ", "-200", -1, 1.5f},
      {"<locomotion target=\" bob  5 6\"/>", "avm steer move anna normal 1.5 0 -2 5 0 6 ", "-200",
       -1, 1.5f},
      {"<locomotion target=\"bob\"/>", "avm steer move anna normal 1.5 0 -2", "-200", -1, 1.5f},
      // A lone number names no pawn; an unpaired last number is skipped.
      {"<locomotion target=\"7\"/>", "", "-200", -1, 1.5f},
      {"<locomotion target=\"1 2 3\"/>", "avm steer move anna normal 1 0 2 ", "-200", -1, 1.5f},
      {"<locomotion target=\"3 4\" manner=\"run\"/>", "avm steer move anna normal 3 0 4 ", "-200",
       3.5f, 3.5f},
      {"<locomotion target=\"3 4\" manner=\"walk\"/>", "avm steer move anna normal 3 0 4 ",
       "-200", 1.2f, 1.2f},
      {"<locomotion target=\"3 4\" manner=\"jog\"/>", "avm steer move anna normal 3 0 4 ", "-200",
       2.5f, 2.5f},
      // A given speed is kept, with the manner too.
      {"<locomotion target=\"3 4\" manner=\"walk\" speed=\"2\"/>",
       "avm steer move anna normal 3 0 4 ", "-200", 2.0f, 2.0f},
      {"<locomotion target=\"3 4\" speed=\"0.8\"/>", "avm steer move anna normal 3 0 4 ", "-200",
       0.8f, 0.8f},
      {"<locomotion target=\"3 4\" facing=\"bob+30\"/>", "avm steer move anna normal 3 0 4 ",
       "120", -1, 1.5f},
      {"<locomotion target=\"3 4\" facing=\"bob-10\"/>", "avm steer move anna normal 3 0 4 ",
       "80", -1, 1.5f},
      {"<locomotion target=\"3 4\" facing=\"nobody+30\"/>", "avm steer move anna normal 3 0 4 ",
       "0", -1, 1.5f},
      {"<locomotion target=\"3 4\" facing=\"45\"/>", "avm steer move anna normal 3 0 4 ", "45",
       -1, 1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    // The helper leaves the agent alone, so a speed from the case before would otherwise pass for
    // one set by this element.
    agent.values.clear();
    auto behavior = locomotion(c.element);
    ASSERT_NE(behavior, nullptr);
    EXPECT_EQ(behavior->getLocalId(), "locomotion");
    EXPECT_EQ(behavior->getMessage(), c.message);
    // The key is looked for before it is read, because indexing the map would insert a 0 and hide
    // that the speed was never set. The -1 stands for that absence.
    EXPECT_EQ(agent.values.count("desired") ? agent.values["desired"] : -1.0f, c.desired);
    EXPECT_FLOAT_EQ(agent.values["pathMax"], c.pathMax);
    // Nothing but the facing, and that only one simulation step later.
    EXPECT_TRUE(steerLines().empty());
    records().clear();
    // Both are taken after the block was read, so the due time of the facing is measured from the
    // moment of reading.
    const double now = scene->getSimulationManager()->getTime();
    const double step = scene->getSimulationManager()->getTimeDt();
    ASSERT_GT(step, 0.0);
    // A frame at the unchanged time must not release the facing yet; only the one a full step
    // later may.
    frame(now);
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test.
    for (const std::string& line : steerLines()) EXPECT_EQ(line.rfind("facing ", 0), std::string::npos);
    frame(now + step);
    // The facing one step later; the move, sent back to the engine, when the behaviour starts.
    std::vector<std::string> facings, moves;
    // The move may already be among these records, depending on when the behaviour starts. It is
    // only set aside here and is checked further down.
    for (const Record& r : records())
      (r.text.rfind("facing ", 0) == 0 ? facings : moves).push_back(r.text);
    // Comparing the whole list also proves that the facing was sent exactly once.
    ASSERT_EQ(facings, std::vector<std::string>{std::string("facing anna ") + c.facing});
    // Ten or so further frames give the behaviour time to start and its message time to come back
    // as a command.
    frames(now + 4 * step, now + 1.0, 0.1);
    // The records were not cleared since the first frame, so the list is rebuilt from all of them
    // and a move is counted once, whichever frame brought it.
    moves.clear();
    for (const Record& r : records())
      if (r.text.rfind("facing ", 0) != 0) moves.push_back(r.text);
    // The message starts with "avm steer ", ten characters, and the recorder keeps only what
    // follows the command's name. "avm steer move anna normal 3 0 4 " is therefore recorded as
    // "move anna normal 3 0 4 ".
    if (*c.message)
      EXPECT_EQ(moves, std::vector<std::string>{std::string(c.message).substr(10)});
    else
      EXPECT_TRUE(moves.empty());
  }

  // An unknown manner refuses the behaviour, whereas a missing target only warns and keeps it.
  EXPECT_EQ(locomotion("<locomotion target=\"3 4\" manner=\"crawl\"/>"), nullptr);
  ASSERT_NE(locomotion("<locomotion/>"), nullptr);
  EXPECT_TRUE(logged("Warning: target's format is (X Z) | (X1 Z1 X2 Z2 X3 Z3...) | backward | "
                     "forward | left | right."));
}

// Settings reach the agent by two roads: most through direct calls, but the type and the braking
// as steer commands. The second half takes away the engine, the agent and the service in turn and
// checks what is left of the behaviour.
TEST_F(BmlLocomotionTest, TheAgentTakesTheElementsSettings) {
  addCharacter("carl");
  // The upper-case FALSE must be understood as false; it stops the agent but does not keep the
  // rest of the element from being applied.
  auto behavior = locomotion(
      "<locomotion target=\"3 4\" enable=\"FALSE\" type=\"basic\" proximity=\"0.4\" "
      "avm:accel=\"3\" avm:scootaccel=\"150\" avm:angleaccel=\"300\" avm:braking=\"2.5\" "
      "avm:follow=\"carl\"/>");
  ASSERT_NE(behavior, nullptr);
  // Stopped, then the rest goes on.
  EXPECT_EQ(agent.calls, std::vector<std::string>{"stop"});
  EXPECT_EQ(behavior->getMessage(), "avm steer move anna normal 3 0 4 ");
  EXPECT_FLOAT_EQ(agent.values["proximity"], 0.4f);
  EXPECT_FLOAT_EQ(agent.values["accel"], 3.0f);
  EXPECT_FLOAT_EQ(agent.values["scoot"], 150.0f);
  EXPECT_FLOAT_EQ(agent.values["angle"], 300.0f);
  EXPECT_EQ(agent.followed, "carl");
  // No frame has run since the block was read, so both commands were carried out during the
  // reading and not when the behaviour starts.
  EXPECT_EQ(steerLines(), (std::vector<std::string>{"type anna basic", "braking anna 2.5"}));

  agent.calls.clear();
  agent.values.clear();
  ASSERT_NE(locomotion("<locomotion target=\"3 4\" enable=\"true\"/>"), nullptr);
  // Enabling makes no call of its own, and the absent attributes below leave the agent's values as
  // they were instead of writing defaults.
  EXPECT_TRUE(agent.calls.empty());
  EXPECT_TRUE(agent.values.count("proximity") == 0 && agent.values.count("accel") == 0);
  EXPECT_EQ(agent.followed, "");

  // Without the engine, or without an agent, the behaviour stays but carries nothing.
  steering.running = false;
  auto idle = locomotion("<locomotion target=\"3 4\"/>");
  ASSERT_NE(idle, nullptr);
  EXPECT_EQ(idle->getMessage(), "");
  EXPECT_TRUE(logged("Steering Engine not started. Call \"steer start\" first"));
  steering.running = true;
  // The engine runs again but knows no agent for anna, which has a warning of its own.
  steering.agents.clear();
  idle = locomotion("<locomotion target=\"3 4\"/>");
  ASSERT_NE(idle, nullptr);
  EXPECT_EQ(idle->getMessage(), "");
  EXPECT_TRUE(logged("Steering Agent not attached. Check initialization"));
  // Without a service at all the parser warns as it does for an engine that is not running.
  scene->setCharacterSteering(nullptr);
  ASSERT_NE(locomotion("<locomotion target=\"3 4\"/>"), nullptr);
  EXPECT_TRUE(logged("Steering Engine not started."));
  // Service and agent are put back so that the refusal below can come only from the steer type.
  scene->setCharacterSteering(&steering);
  steering.agents["anna"] = &agent;

  // With this type the whole element is refused, unlike the cases above where an empty behaviour
  // stays, and no steer command goes out.
  anna->setSteerType(2);
  EXPECT_EQ(locomotion("<locomotion target=\"3 4\" manner=\"walk\"/>"), nullptr);
  EXPECT_TRUE(logged("This mode does not support Procedural Locomotion currently!"));
  EXPECT_TRUE(steerLines().empty());
}

// A sideways step and a step to a pawn take different roads: the first queues entries on the
// character's state controller while the block is read, the second only gives the agent a point to
// reach.
TEST_F(BmlLocomotionTest, StepsAreQueuedOnTheCharactersStates) {
  addState("annaStep");
  // A step is refused while states are waiting, so the queue must be empty before the first one.
  states()->reset();
  // The fraction of the step count is dropped: 3.7 gives three queue entries.
  auto behavior = locomotion(
      "<locomotion manner=\"avm:step\" target=\"left\" avm:numsteps=\"3.7\"/>");
  ASSERT_NE(behavior, nullptr);
  // The work was done during reading, so nothing is left to send when the behaviour starts.
  EXPECT_EQ(behavior->getMessage(), "");
  EXPECT_EQ(agent.calls, std::vector<std::string>{"noadjust"});
  // A reference to the live queue, so the size check after the refused step sees the present state
  // and not a copy.
  const auto& queue = states()->getScheduleQueue();
  ASSERT_EQ(queue.size(), 3u);
  for (const auto& entry : queue) {
    EXPECT_EQ(entry.state, scene->getBlendManager()->getBlend("annaStep"));
    // A step to the left puts the full weight on the last of the seven clips, and each entry plays
    // once, so three entries make three steps.
    EXPECT_EQ(entry.weights, (std::vector<double>{0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(entry.wrapMode, PABlendData::Once);
  }

  // Busy: no behaviour and nothing more queued.
  EXPECT_EQ(locomotion("<locomotion manner=\"avm:step\" target=\"right\"/>"), nullptr);
  EXPECT_EQ(queue.size(), 3u);

  // To a pawn: the agent's step target, no state.
  states()->reset();
  agent.calls.clear();
  behavior = locomotion("<locomotion manner=\"avm:step\" target=\"bob\"/>");
  ASSERT_NE(behavior, nullptr);
  EXPECT_TRUE(agent.stepTarget);
  // Only x and z of the pawn are passed on; the height has no part in a step target.
  EXPECT_FLOAT_EQ(agent.stepX, 1.5f);
  EXPECT_FLOAT_EQ(agent.stepZ, -2.0f);
  EXPECT_TRUE(states()->getScheduleQueue().empty());
  EXPECT_EQ(behavior->getMessage(), "");
  // The next element starts without it.
  ASSERT_NE(locomotion("<locomotion target=\"3 4\"/>"), nullptr);
  EXPECT_FALSE(agent.stepTarget);
}

// The jump is not queued directly. It is sent out as a block of its own with one or two state
// elements, and that block comes back to the engine and schedules them. Names therefore pass
// through XML once in each direction.
TEST_F(BmlLocomotionTest, AJumpPlaysTheJumpStateAndGoesBackToLocomotion) {
  // Names that need escaping inside the states' attributes.
  agent.names[1] = "anna<Loco>";
  agent.names[2] = "anna\"&Jump";
  // The states are created under the raw names, so scheduling finds them only if the escaping is
  // undone on the way back.
  addState(agent.names[1]);
  addState(agent.names[2]);

  auto behavior = locomotion("<locomotion manner=\"avm:jump\" target=\"3 4\"/>");
  ASSERT_NE(behavior, nullptr);
  EXPECT_EQ(behavior->getMessage(), "");
  // Quote and ampersand are replaced, so anna"&Jump is written as anna&quot;&amp;Jump. The jump
  // plays once and starts at once.
  const std::string jump =
      "<avm:states loop=\"false\" name=\"anna&quot;&amp;Jump\" avm:startnow=\"true\"/>";
  // The return to locomotion loops and waits for its turn, so it follows the jump instead of
  // cutting it off.
  const std::string loco =
      "<avm:states loop=\"true\" name=\"anna&lt;Loco&gt;\" avm:startnow=\"false\"/>";
  // No locomotion state is playing yet, so the message must hold the jump without a way back.
  bool jumpSent = false;
  for (const std::string& m : sender.messages)
    jumpSent = jumpSent || (m.find(jump) != std::string::npos && m.find(loco) == std::string::npos);
  EXPECT_TRUE(jumpSent);
  // The block the line makes reads back the names as they are.
  frame(10.1);
  frame(10.2);
  EXPECT_TRUE(states()->hasPABlend(agent.names[2]));

  // Queued already: nothing more.
  const size_t queued = states()->getScheduleQueue().size();
  ASSERT_NE(locomotion("<locomotion manner=\"avm:jump\"/>"), nullptr);
  EXPECT_EQ(states()->getScheduleQueue().size(), queued);

  // While the locomotion state plays, the jump returns to it.
  states()->reset();
  // The seven numbers at the end are the weights, one for each clip of the state.
  ASSERT_EQ(run("panim schedule char anna state anna<Loco> loop true playnow true "
                "additive false joint null 1 0 0 0 0 0 0"),
            0);
  // The scheduled state becomes the current one only through a frame, and the jump looks at the
  // current state to decide whether to add the return.
  frame(10.5);
  ASSERT_NE(states()->getCurrentPABlendData(), nullptr);
  ASSERT_EQ(states()->getCurrentPABlendData()->stateName(), agent.names[1]);
  ASSERT_NE(locomotion("<locomotion manner=\"avm:jump\"/>"), nullptr);
  // Searching for both elements joined also fixes their order. The messages were cleared when this
  // element was read, so the earlier jump cannot satisfy the check.
  bool bothSent = false;
  for (const std::string& m : sender.messages)
    bothSent = bothSent || m.find(jump + loco) != std::string::npos;
  EXPECT_TRUE(bothSent);
}

// In a block whose locomotion really moves the character, a gesture is bound to the upper-body
// joints only. An empty joint list means the gesture drives the whole body.
TEST_F(BmlLocomotionTest, AGestureOfAWalkingBlockLeavesTheLegsToLocomotion) {
  const auto addSwing = [&](const std::string& name, float from) {
    scene->getAssetManager()->addMotion(swingTestMotion(name, 1.0f, from));
  };
  // The last argument sets the distance between the motions: near differs from wave by 0.15 and
  // far by 1, so the join has a clear choice.
  addSwing("wave", 0.0f);
  addSwing("near", 0.15f);
  addSwing("far", -1.0f);
  // Returns the joint list of the first gesture that the block realized.
  const auto jointsOf = [&](const std::string& body) {
    realizedBlocks.clear();
    EXPECT_EQ(run(request("anna", "b" + std::to_string(blocks++), "<act><bml>" + body + "</bml></act>")), 0);
    // The first block is looked at only if one was realized; otherwise the loop runs over an empty
    // list and ends in the failure below.
    for (const auto& behavior : realizedBlocks.empty() ? std::vector<BML::BehaviorRequestPtr>()
                                                       : realizedBlocks[0])
      if (auto gesture = std::dynamic_pointer_cast<BML::GestureRequest>(behavior))
        return gesture->getMotionController()->joint_names();
    // Failing here matters because the empty list returned next would otherwise read as a gesture
    // on the whole body.
    ADD_FAILURE() << "no gesture in " << body;
    return std::vector<std::string>();
  };
  const std::vector<std::string> upper = anna->getSkeleton()->getUpperBodyJointNames();
  // An empty list here would make the two outcomes of this test look the same.
  ASSERT_FALSE(upper.empty());
  EXPECT_EQ(jointsOf("<locomotion target=\"3 4\"/><gesture name=\"wave\"/>"), upper);
  EXPECT_TRUE(jointsOf("<gesture name=\"wave\"/>").empty());

  // The closer alternative the join picks is bound the same way.
  AvGestureMap* map = scene->getGestureMapManager()->createGestureMap("annaMap");
  // Both motions answer to the same lexeme, and far comes first. With the policy "first" set
  // below, the result "near" can come only from the join and not from the order of the map.
  map->addGestureMapping("far", "WAVE", "", "", "", "");
  map->addGestureMapping("near", "WAVE", "", "", "", "");
  anna->setStringAttribute("gestureMap", "annaMap");
  anna->setStringAttribute("gesturePolicy", "first");
  // A threshold this high keeps the gesture from being filtered out for its speed.
  anna->setDoubleAttribute("gestureRequest.gestureSpeedThreshold", 1e6);
  realizedBlocks.clear();
  ASSERT_EQ(run(request("anna", "join",
                        "<act><bml><locomotion target=\"3 4\"/><gesture name=\"wave\"/>"
                        "<gesture lexeme=\"WAVE\" start=\"0.5\"/></bml></act>")),
            0);
  ASSERT_EQ(realizedBlocks.size(), 1u);
  // Behaviours keep the order of the block: locomotion, the named gesture, then the one chosen by
  // lexeme at index 2.
  ASSERT_EQ(realizedBlocks[0].size(), 3u);
  auto joined = std::dynamic_pointer_cast<BML::GestureRequest>(realizedBlocks[0][2]);
  ASSERT_NE(joined, nullptr);
  EXPECT_FALSE(joined->filtered);
  ASSERT_NE(joined->getMotionController()->motion(), nullptr);
  EXPECT_EQ(joined->getMotionController()->motion()->getName(), "near");
  EXPECT_EQ(joined->getMotionController()->joint_names(), upper);
  // Without an agent the block's locomotion moves nothing: the gesture takes the whole body.
  steering.agents.clear();
  EXPECT_TRUE(jointsOf("<locomotion target=\"3 4\"/><gesture name=\"wave\"/>").empty());
}

}  // namespace
