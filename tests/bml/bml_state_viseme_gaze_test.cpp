// Head movements played as parameterized states, face shapes sent as timed viseme commands, and
// gaze requests that only fade a gaze already on the character.
#include <gtest/gtest.h>

#include <cmath>

#include "bml/gaze_request.h"
#include "bml/parameterized_animation_request.h"
#include "bml/viseme_request.h"
#include "bml_test_fixture.h"
#include "controllers/me_ct_gaze.h"
#include "controllers/me_ct_scheduler2.h"
#include "scene/av_simulation_manager.h"
#include "skeleton/av_asset_manager.h"
#include "synthesis/me_ct_param_animation.h"
#include "synthesis/pa_blend.h"

namespace {

// Follows three kinds of behaviour from request to controller on the character anna: parameterized
// heads parsed from XML, visemes built by hand, and gazes that carry a fade interval. The fixture
// moves the clock to 10 s before it starts recording blocks, so a time expected below is 10 plus
// an offset into the block. A state has to be made with makeState before a head element can name
// it. The derived fade fixture puts one gaze on the scheduler and passes a second one of the same
// name in its requests, which lets the tests tell a fade from a new track.
class BmlStateVisemeGazeTest : public BmlTest {
 protected:
  void SetUp() override {
    BmlTest::SetUp();
    frame(10.0);
    recordRealizedBlocks();
  }
  // A state of four motions of 2 s, each keyed 0, 0.5, 1.0, 1.5 (start, stroke, relax, end), in
  // a parameter space of the given dimension over one tetrahedron.
  void makeState(const std::string& name, const char* dimension, int keyCount = 4) {
    for (const char* motion : {"pm0", "pm1", "pm2", "pm3"})
      scene->getAssetManager()->addMotionDefinition(motion, 2.0);
    // The keys go motion by motion: with four keys the text holds 0, 0.5, 1.0 and 1.5 four times
    // over, 16 numbers in all. Each number brings its own leading space, so the list can follow
    // the key count directly.
    std::string keys;
    for (int m = 0; m < 4; ++m)
      for (int k = 0; k < keyCount; ++k) keys += " " + std::to_string(0.5 * k);
    ASSERT_EQ(run("panim state " + name + " cycle false 4 pm0 pm1 pm2 pm3 " +
                  std::to_string(keyCount) + keys),
              0);
    const std::string d = dimension;
    // In 3D the motions sit at the origin and one unit along each axis, with three coordinates
    // each. In 2D they are the corners of the unit square, with two.
    const std::string values =
        d == "3D" ? " pm0 0 0 0 pm1 1 0 0 pm2 0 1 0 pm3 0 0 1" : " pm0 0 0 pm1 1 0 pm2 0 1 pm3 1 1";
    ASSERT_EQ(run("panim state " + name + " parameter " + d + " 4" + values), 0);
    // Only the 3D state gets a tetrahedron. A point such as (0.2, 0.3, 0.1) lies inside it, with
    // weights 0.4, 0.2, 0.3 and 0.1 for pm0 to pm3.
    if (d == "3D") { ASSERT_EQ(run("panim state " + name + " tetrahedron 1 pm0 pm1 pm2 pm3"), 0); }
  }
  MeCtParamAnimation* headStates() { return anna->getHeadParamAnimationController(); }
};

TEST_F(BmlStateVisemeGazeTest, AParameterizedHeadPlaysItsStateOnceOnTheHeadController) {
  makeState("headnod", "3D");
  ASSERT_NE(headStates(), nullptr);
  auto behaviors = behaviorsOf(
      "<head type=\"parameterized\" avm:state-name=\"headnod\" x=\"0.2\" y=\"0.3\" "
      "avm:duration=\"0.1\"/>",
      "p1");
  ASSERT_EQ(behaviors.size(), 1u);
  auto head = std::dynamic_pointer_cast<BML::ParameterizedAnimationRequest>(behaviors[0]);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->getStateName(), "headnod");
  EXPECT_EQ(head->getController(), headStates());
  EXPECT_DOUBLE_EQ(head->x, 0.2);
  EXPECT_DOUBLE_EQ(head->y, 0.3);
  // The element has no z; the third parameter is taken from avm:duration, here 0.1.
  EXPECT_DOUBLE_EQ(head->z, 0.1);
  // Must hold before back() is called, which is undefined on an empty queue.
  ASSERT_FALSE(headStates()->getScheduleQueue().empty());
  const MeCtParamAnimation::ScheduleEntry& entry = headStates()->getScheduleQueue().back();
  ASSERT_NE(entry.state, nullptr);
  EXPECT_EQ(entry.state->getName(), "headnod");
  EXPECT_EQ(entry.wrapMode, PABlendData::Once);
  EXPECT_EQ(entry.scheduleMode, PABlendData::Now);
  EXPECT_EQ(entry.partialJoint, "spine4");
  EXPECT_NEAR(entry.startTime, 10.0, 1e-9);
  EXPECT_FALSE(head->isPersistent());
}

TEST_F(BmlStateVisemeGazeTest, TheParameterizedHeadWaitsUntilItsRelaxFitsTheState) {
  makeState("headnod", "3D");
  // Set anew for each case, because the pointer leads into the queue and the next block adds to
  // that queue.
  const MeCtParamAnimation::ScheduleEntry* entry = nullptr;
  // The state needs 1 s from its start to its relax whatever the weights (every motion has the
  // same keys): a relax 3 s after the start waits 2 s; one at 0.5 s cannot wait and is late.
  struct Case {
    // Kept as text because it is pasted into the XML and also converted to a number for the
    // expected hold.
    const char* relax;
    double startTime;
    bool late;
  };
  // Gives each case a block id of its own, q0 and q1.
  int n = 0;
  // The start is 10 plus the relax time minus the 1 s the state needs: 10 + 3 - 1 = 12. For 0.5
  // the same sum gives 9.5, before the block begins, so the state starts at 10 and the warning is
  // logged.
  for (const Case& c : {Case{"3", 12.0, false}, Case{"0.5", 10.0, true}}) {
    SCOPED_TRACE(c.relax);
    log->lines.clear();
    auto behaviors = behaviorsOf(std::string("<head id=\"h\" type=\"parameterized\" "
                                             "avm:state-name=\"headnod\" start=\"0\" stroke=\"0.25\" "
                                             "relax=\"") +
                                     c.relax + "\" end=\"4\"/>",
                                 "q" + std::to_string(n++));
    ASSERT_EQ(behaviors.size(), 1u);
    auto head = std::dynamic_pointer_cast<BML::ParameterizedAnimationRequest>(behaviors[0]);
    ASSERT_NE(head, nullptr);
    // The time held between stroke and relax.
    EXPECT_NEAR(head->z, std::atof(c.relax) - 0.25, 1e-9);
    ASSERT_FALSE(headStates()->getScheduleQueue().empty());
    entry = &headStates()->getScheduleQueue().back();
    EXPECT_NEAR(entry->startTime, c.startTime, 1e-6);
    // Compared with the flag rather than just expected, so the case that fits also proves that no
    // warning appears.
    EXPECT_EQ(logged("parse_bml_head Warning: parameterized head nod stroke time 0.500000 is not "
                     "big enough for current parameter setting, it needs 1.000000 to arrive "
                     "relax. Put startTime to 0 now."),
              c.late);
  }
}

TEST_F(BmlStateVisemeGazeTest, StatesThatCannotPlayAsAHeadMovementAreSaidAndSkipped) {
  makeState("flat", "2D");
  // This state is 3D and has its tetrahedron, so its three keys per motion are the sole ground for
  // refusing it. The flat state has all four keys and fails on its dimension alone.
  makeState("short", "3D", 3);
  struct Case {
    const char* state;
    const char* says;
  };
  int n = 0;
  for (const Case& c :
       {Case{"nothere",
             "ParameterizedAnimationRequest::realize_impl ERR: Can't find state name nothere"},
        Case{"flat", "ParameterizedAnimationRequest::realize_impl ERR: state flat is not a 3D "
                     "state."},
        Case{"short", "ParameterizedAnimationRequest::realize_impl ERR: state short has 3 keys; "
                      "a parameterized animation state needs 4 keys (start, stroke, relax, "
                      "end)."}}) {
    SCOPED_TRACE(c.state);
    log->lines.clear();
    // Taken before the block is sent, so that an entry queued for a refused state would show as a
    // larger size.
    const size_t queued = headStates()->getScheduleQueue().size();
    auto behaviors = behaviorsOf(std::string("<head type=\"parameterized\" avm:state-name=\"") +
                                     c.state + "\"/>",
                                 "e" + std::to_string(n++));
    // The behaviour is part of its block, which goes on without it.
    EXPECT_EQ(behaviors.size(), 1u);
    EXPECT_TRUE(logged(c.says));
    EXPECT_EQ(headStates()->getScheduleQueue().size(), queued);
  }
}

TEST_F(BmlStateVisemeGazeTest, AVisemeRampsInsideItsSpanAndIsSentAsATrapCommand) {
  BML::BmlRequestPtr block = makeRequest(*processor, "v1");
  BML::BehaviorSyncPoints points;
  // With no element to read there are no references, and the points come out unconstrained.
  points.parseStandardSyncPoints(nullptr, "v", block);
  struct Case {
    // The span is 0.2 s. Ramps of 0.15 and 0.15 add up to 0.3 and are cut to 0.1 each, while 0.05
    // and 0 fit and stay as given.
    float rampUp, rampDown;
    const char* command;
  };
  // Ramps that fit meet the span's ends; ramps that overlap meet in the middle.
  const std::vector<Case> cases = {
      {0.15f, 0.15f, "char anna viseme au_12 trap 0.8 0.2 0.1 0.1 "},
      {0.05f, 0.0f, "char anna viseme au_12 trap 0.8 0.2 0.05 0 "},
      {0.0f, 0.0f, "char anna viseme au_12 trap 0.8 0.2 0 0 "},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // The id does double duty: the command sequence is later looked up under it, so it has to
    // differ from case to case.
    const std::string id = "viseme" + std::to_string(n++);
    auto viseme =
        std::make_shared<BML::VisemeRequest>(id, "", points, 0.8f, 0.2, c.rampUp, c.rampDown);
    // The name is a placeholder until it is set, and it has to be set before realize, which writes
    // it into the command.
    EXPECT_EQ(viseme->getVisemeName(), "_");
    viseme->setVisemeName("au_12");
    // Scheduling comes before realizing: the 11.0 given here becomes the time of the command,
    // although the clock still stands at 10.
    viseme->schedule(11.0);
    viseme->realize(block, scene);
    gmCmdSeq* seq = manager->getActiveSequences()->getSequence(id);
    ASSERT_NE(seq, nullptr);
    ASSERT_NE(seq->first(), nullptr);
    EXPECT_EQ(std::string(seq->first()->cmd), c.command);
    EXPECT_FLOAT_EQ(seq->first()->time, 11.0f);
    // Interrupting or ending the behaviour stops its command.
    viseme->cleanup(scene, block);
    EXPECT_FALSE(manager->getActiveSequences()->hasSequence(id));
  }
}

// Both gazes are called g1, but only the first is initialised and on a track. The test holds a
// reference to each from SetUp to TearDown and gives them back before the base fixture is taken
// down.
class BmlGazeFadeTest : public BmlStateVisemeGazeTest {
 protected:
  void SetUp() override {
    BmlStateVisemeGazeTest::SetUp();
    gaze = new MeCtGaze;
    // This reference keeps the test's pointer valid whatever becomes of the track.
    gaze->ref();
    gaze->setName("g1");
    gaze->init(anna);
    anna->getGazeScheduler()->create_track(nullptr, nullptr, gaze);
    handle = new MeCtGaze;
    handle->ref();
    handle->setName("g1");
  }
  void TearDown() override {
    handle->unref();
    gaze->unref();
    BmlStateVisemeGazeTest::TearDown();
  }
  // A fade of g1 starting delay seconds from now.
  void fade(int direction, double delay, float interval = 0.5f) {
    // The counter is read here and raised when the request is made, so block f0 goes with request
    // fade0.
    BML::BmlRequestPtr block = makeRequest(*processor, "f" + std::to_string(fades));
    BML::BehaviorSyncPoints points;
    points.parseStandardSyncPoints(nullptr, "g", block);
    auto request = std::make_shared<BML::GazeRequest>(
        "fade" + std::to_string(fades++), "", handle, anna->getGazeScheduler(), points,
        std::make_shared<BML::BehaviorSchedulerConstantSpeed>(0, 0, 0, 0, 0, 0, 0));
    // Interval and direction have to be in place before realize, which picks between a fade and a
    // track by the interval. Direction 0 fades out and 1 fades in.
    request->fadeInterval = interval;
    request->fadeDirection = direction;
    request->schedule(scene->getSimulationManager()->getTime() + delay);
    request->realize(block, scene);
  }
  MeCtGaze* gaze = nullptr;
  MeCtGaze* handle = nullptr;
  int fades = 0;
};

TEST_F(BmlGazeFadeTest, AFadeRequestFadesTheNamedGazeAndMakesNoTrack) {
  const size_t tracks = anna->getGazeScheduler()->track_list().size();
  fade(0, 0.0);
  EXPECT_EQ(gaze->fade_mode(), MeCtGaze::FadeOut);
  EXPECT_EQ(anna->getGazeScheduler()->track_list().size(), tracks);
  // Half of the 0.5 s fade has passed, so the weight must have left 1.
  frame(10.25);
  const float halfway = gaze->fade_weight();
  EXPECT_LT(halfway, 1.0f);
  // Already fading out: a second fade-out now does not start the fade again.
  fade(0, 0.0);
  EXPECT_FLOAT_EQ(gaze->fade_weight(), halfway);
  // Nothing is queued either: the repeated fade-out is dropped, not put off until the first one
  // ends.
  EXPECT_EQ(gaze->scheduled_fade_count(), 0u);
  frames(10.3, 12.0, 0.05);
  EXPECT_TRUE(gaze->faded_out());

  // Later fades wait for their start.
  fade(1, 1.0);
  // The clock is near 12 and the fade is due a second later, so it sits in the queue and the gaze
  // stays faded out. The next request has no delay and acts at once.
  EXPECT_EQ(gaze->scheduled_fade_count(), 1u);
  EXPECT_TRUE(gaze->faded_out());
  fade(1, 0.0);
  EXPECT_EQ(gaze->fade_mode(), MeCtGaze::FadeIn);
}

// With an interval of 0 the same request goes the ordinary way: the scheduler gains one track, and
// the gaze already there is not faded although it shares the name.
TEST_F(BmlGazeFadeTest, WithoutAFadeIntervalTheGazeIsATrackOfItsOwn) {
  const size_t tracks = anna->getGazeScheduler()->track_list().size();
  fade(0, 0.0, 0.0f);
  EXPECT_EQ(gaze->fade_mode(), MeCtGaze::FadeNone);
  EXPECT_EQ(anna->getGazeScheduler()->track_list().size(), tracks + 1);
}

}  // namespace
