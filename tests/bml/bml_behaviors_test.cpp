// Head movements and postures as controller tracks: their timing, their parsing and their life
// on the character's schedulers.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "bml/controller_request.h"
#include "bml_test_fixture.h"
#include "controllers/me_ct_blend.h"
#include "controllers/me_ct_channel_writer.h"
#include "controllers/me_ct_scheduler2.h"
#include "controllers/me_ct_simple_nod.h"
#include "gm/gm_quat.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"

namespace {

// Fixture for behaviours parsed from BML text and for ones built by hand. The clock stands at 10
// before a test starts, so an expected absolute time is 10 plus the local time.
class BmlBehaviorsTest : public BmlTest {
 protected:
  void SetUp() override {
    BmlTest::SetUp();
    frame(10.0);
    recordRealizedBlocks();
  }
  // Returns the seven local times, or an empty vector when the behaviour has another kind of
  // scheduler. Check the size, or be sure of the kind, before indexing the result.
  static std::vector<double> localTimes(const BML::BehaviorRequestPtr& behavior) {
    auto scheduler =
        std::dynamic_pointer_cast<BML::BehaviorSchedulerConstantSpeed>(behavior->getScheduler());
    return scheduler ? std::vector<double>(scheduler->local, scheduler->local + 7)
                     : std::vector<double>();
  }
  BML::BmlRequestPtr ownRequest() { return makeRequest(own, "x1"); }

  // A processor apart from the one that run() talks to, so a test can take a block made for it
  // through its steps by hand.
  TestProcessor own;
};

TEST_F(BmlBehaviorsTest, NodTimingFollowsRepeatsAndVelocity) {
  struct Case {
    const char* attributes;
    std::vector<double> local;
  };
  // The end is repeats / velocity: 2 / 2 = 1.0, and 0.4 / 1 = 0.4. Doubling the velocity halves
  // the stroke time, from 0.75 to 0.375, while relax moves to the last repeat, 0.375 + 0.5 =
  // 0.875. With 0.75 repeats nothing is left after relax, so relax and end coincide.
  const std::vector<Case> cases = {
      {"", {0, 0.2, 0.75, 0.75, 0.75, 0.75, 1.0}},
      {"repeats=\"0.4\"", {0, 0.1, 0.2, 0.2, 0.2, 0.3, 0.4}},
      {"repeats=\"2\" velocity=\"2\"", {0, 0.1, 0.375, 0.375, 0.375, 0.875, 1.0}},
      {"repeats=\"0.75\"", {0, 0.1, 0.25, 0.25, 0.25, 0.75, 0.75}},
  };
  // The clock does not move between cases, so earlier blocks have not ended yet; the counter gives
  // each case a block id of its own.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    const auto behaviors =
        behaviorsOf(std::string("<head type=\"nod\" ") + c.attributes + "/>", "n" + std::to_string(n++));
    ASSERT_EQ(behaviors.size(), 1u);
    const std::vector<double> local = localTimes(behaviors[0]);
    ASSERT_EQ(local.size(), 7u);
    for (size_t i = 0; i < 7; ++i) EXPECT_NEAR(local[i], c.local[i], 1e-6) << i;
  }
}

TEST_F(BmlBehaviorsTest, HeadTypesAndTheirDefaults) {
  auto behaviors = behaviorsOf("<head type=\"NOD\"/><head type=\"shake\" amount=\"1.7\"/>"
                               "<head type=\"toss\" amount=\"-3\"/><head type=\"wiggle\"/>"
                               "<head type=\"waggle\" avm:period=\"1\"/>");
  ASSERT_EQ(behaviors.size(), 5u);
  // The type was written "NOD", so this cast and the type check also show that type names are
  // matched without regard to case.
  auto nod = std::dynamic_pointer_cast<BML::NodRequest>(behaviors[0]);
  ASSERT_NE(nod, nullptr);
  EXPECT_EQ(nod->type, 0);
  EXPECT_EQ(nod->repeats, 1.0f);
  EXPECT_EQ(nod->amount, 0.5f);
  EXPECT_EQ(nod->velocity, 1.0f);
  EXPECT_EQ(nod->smooth, 0.5f);
  EXPECT_EQ(nod->getTrackScheduler(), anna->getHeadScheduler());
  // Both casts are unchecked: pass only behaviours known to be nod requests that hold a simple nod
  // controller. The test uses it for the nod, the shake and the toss, not for the wiggle or the
  // waggle.
  const auto magnitude = [](const BML::BehaviorRequestPtr& b) {
    return static_cast<MeCtSimpleNod*>(
               std::static_pointer_cast<BML::NodRequest>(b)->getController())
        ->get_magnitude();
  };
  // The default amount 0.5 gives 15, which is 30 per unit. At that rate 1.7 would give 51 and -3
  // would give -90; the expected 45 and -30 show that the amount is limited at both ends.
  EXPECT_FLOAT_EQ(magnitude(behaviors[0]), 15.0f);
  EXPECT_FLOAT_EQ(magnitude(behaviors[1]), 45.0f);
  EXPECT_FLOAT_EQ(magnitude(behaviors[2]), -30.0f);
  // Wiggles have no known duration: they end at 2 s.
  EXPECT_NEAR(localTimes(behaviors[3])[6], 2.0, 1e-9);
  // Relax lies a quarter second before the end for the default wiggle and half a second before it
  // for the waggle with period 1.
  EXPECT_NEAR(localTimes(behaviors[3])[5], 1.75, 1e-9);
  EXPECT_NEAR(localTimes(behaviors[4])[5], 1.5, 1e-9);
  EXPECT_EQ(std::static_pointer_cast<BML::NodRequest>(behaviors[4])->warp, 0.5f);
  EXPECT_EQ(std::static_pointer_cast<BML::NodRequest>(behaviors[3])->warp, 1.0f);
}

TEST_F(BmlBehaviorsTest, HeadElementsThatGiveNoBehaviourSayWhy) {
  const std::string prefix = "WARNING: BML::Processor::parse_bml_head(): ";
  struct Case {
    const char* element;
    std::string logs;
  };
  // An expected text may be just part of a log line, as in the ROLLLEFT case. The messages show a
  // known direction in upper case but an unknown one, and the type, as they were written. A target
  // is reported ahead of a direction when both are given, and a torso is reported as a body.
  const std::vector<Case> cases = {
      {"<head/>", prefix + "<head> BML tag missing type= attribute."},
      {"<head type=\"bob\"/>", prefix + "<head type=\"bob\">: Unknown type value, ignore command"},
      {"<head type=\"orient\" direction=\"left\"/>",
       prefix + "Unimplemented: <head type=\"orient\"> using a direction=\"LEFT\".  Ignoring "
                "behavior."},
      {"<head type=\"orient\" direction=\"rollleft\"/>", "using a direction=\"ROLLLEFT\""},
      {"<head type=\"orient\" direction=\"sideways\"/>",
       prefix + "Unrecognized direction \"sideways\" in <head type=\"orient\">.  Ignoring "
                "behavior."},
      {"<head type=\"orient\" target=\"bob\" direction=\"left\"/>",
       prefix + "Unimplemented: <head type=\"orient\"> using a target.  Ignoring behavior."},
      {"<head type=\"Orient\"/>",
       prefix + "Unimplemented: <head type=\"Orient\"> requires a target or a direction "
                "attribute.  Ignoring behavior."},
      {"<body/>", "<body> missing posture = attribute; ignoring <body>."},
      {"<torso posture=\"nothing\"/>", "<body>: posture=\"nothing\" not loaded; ignoring <body>."},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    // Several cases share most of their wording, so the log is emptied to keep an earlier warning
    // from satisfying a later case.
    log->lines.clear();
    EXPECT_TRUE(behaviorsOf(c.element, "h" + std::to_string(n++)).empty());
    EXPECT_TRUE(logged(c.logs));
  }
}

TEST_F(BmlBehaviorsTest, ANodPlaysOnTheHeadSchedulerAndTheBlockEndsWithIt) {
  MeCtScheduler2* head = anna->getHeadScheduler();
  ASSERT_NE(head, nullptr);
  const size_t before = head->tracks().size();
  auto behaviors = behaviorsOf("<head id=\"h1\" type=\"nod\"/>");
  ASSERT_EQ(behaviors.size(), 1u);
  BML::BehaviorSyncPoints& points = behaviors[0]->getSyncPoints();
  // These are the default nod's local times plus 10.
  const std::vector<double> expected = {10.0, 10.2, 10.75, 10.75, 10.75, 10.75, 11.0};
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(points.standardTime(i), expected[size_t(i)], 1e-6);
  // Realizing the block already puts the track on the scheduler; no frame has run since the
  // request.
  EXPECT_EQ(head->tracks().size(), before + 1);
  EXPECT_TRUE(hasActiveCommand("send vrAgentBML anna m1 end complete"));
  EXPECT_EQ(manager->getActiveSequences()->getSequence("anna:m1:seq-cleanup")->first()->time,
            11.0f);

  // The frames stop short of 11.0 to show that the end message is not early. The single frame at
  // 11.0 must then both send it and take the track off again.
  frames(10.0, 10.9, 0.1);
  EXPECT_FALSE(sent("vrAgentBML anna m1 end complete"));
  frame(11.0);
  EXPECT_TRUE(sent("vrAgentBML anna m1 end complete"));
  EXPECT_EQ(head->tracks().size(), before);
}

// Walks one controller behaviour by hand through schedule, realize, unschedule and cleanup. The
// order matters: the track looked up below exists only after realize, and unschedule merely fades
// it, so cleanup is what removes it.
TEST_F(BmlBehaviorsTest, AnInterruptFadesTheTrackFromItsWeightAndCleanupRemovesIt) {
  BML::BmlRequestPtr block = ownRequest();
  BML::BehaviorSyncPoints points;
  points.parseStandardSyncPoints(nullptr, "w", block);
  auto* writer = new MeCtChannelWriter;
  auto behavior = std::make_shared<BML::MeControllerRequest>("BML_w", "", writer,
                                                             anna->getHeadScheduler(), points);
  // Set here so that the later check can show unschedule clearing it.
  behavior->persistent = true;
  behavior->schedule(10.0);
  behavior->realize(block, scene);
  MeCtScheduler2::TrackPtr track = anna->getHeadScheduler()->track_for_anim_ctrl(writer);
  ASSERT_TRUE(track && track->blending_ct());
  EXPECT_EQ(writer->getName(), "BML_w");
  gmLinearCurve& curve = track->blending_ct()->get_curve();
  // A flat weight of 0.6 replaces the curve made by realize. A fade that started from full weight
  // instead of the current one would then miss the value expected at 10.25.
  curve.clear();
  curve.insert(0.0, 0.6);
  curve.insert(100.0, 0.6);

  // The fade runs from 10.0 to 10.5: halfway, at 10.25, the weight is 0.3, then 0. The check at
  // 50.0 makes sure that the old key at 100.0 does not raise the weight again.
  behavior->unschedule(scene, block, 0.5);
  EXPECT_NEAR(curve.evaluate(10.0), 0.6, 1e-9);
  EXPECT_NEAR(curve.evaluate(10.25), 0.3, 1e-9);
  EXPECT_NEAR(curve.evaluate(10.5), 0.0, 1e-9);
  EXPECT_NEAR(curve.evaluate(50.0), 0.0, 1e-9);
  EXPECT_FALSE(behavior->persistent);
  behavior->cleanup(scene, block);
  // From here on the writer's address serves only as a search key and is not dereferenced, because
  // the behaviour has let go of its controller.
  EXPECT_EQ(anna->getHeadScheduler()->track_for_anim_ctrl(writer), nullptr);
  EXPECT_EQ(behavior->getController(), nullptr);
}

TEST_F(BmlBehaviorsTest, APostureHoldsAfterItsBlockAndCountsAsDoneOnceBlendedIn) {
  AvMotion* motion = new AvMotion;
  motion->setName("stand");
  SkChannelArray channels;
  channels.add("base", SkChannel::Quat);
  channels.count_floats();
  motion->init(channels);
  // Three frames at 0, 0.5 and 1.0 s make a one-second motion. The four floats are the identity
  // quaternion with w first, so the motion holds the joint still.
  for (int f = 0; f < 3; ++f) {
    motion->insert_frame(f, 0.5f * float(f));
    float* p = motion->posture(f);
    p[0] = 1.0f;
    p[1] = p[2] = p[3] = 0.0f;
  }
  scene->getAssetManager()->addMotion(motion);
  MeCtScheduler2* postures = anna->getPostureScheduler();
  ASSERT_NE(postures, nullptr);
  const size_t before = postures->tracks().size();

  auto behaviors = behaviorsOf("<body posture=\"stand\"/>");
  ASSERT_EQ(behaviors.size(), 1u);
  auto posture = std::dynamic_pointer_cast<BML::PostureRequest>(behaviors[0]);
  ASSERT_NE(posture, nullptr);
  EXPECT_TRUE(posture->persistent);
  EXPECT_TRUE(posture->isPersistent());
  // The span ends at 11.0 although the posture goes on. That lets the block report its end, marked
  // as persistent, while the track stays.
  const BML::BehaviorSpan span = posture->getBehaviorSpan();
  EXPECT_NEAR(span.start, 10.0, 1e-9);
  EXPECT_NEAR(span.end, 11.0, 1e-9);
  EXPECT_TRUE(span.persistent);
  EXPECT_TRUE(hasActiveCommand("send vrAgentBML anna m1 end complete persistent"));
  frames(10.0, 11.0, 0.25);
  EXPECT_TRUE(sent("vrAgentBML anna m1 end complete persistent"));
  // The posture stays on after its block.
  EXPECT_EQ(postures->tracks().size(), before + 1);
}

TEST_F(BmlBehaviorsTest, PersistenceStartsAboveAMillionSeconds) {
  BML::BmlRequestPtr block = ownRequest();
  // The limit itself does not count as persistent: 1000000.0 gives false and 1000000.5 gives true.
  // Scheduling at 0 keeps the absolute times equal to the local ones.
  for (double length : {1000000.0, 1000000.5}) {
    auto behavior = addBehavior(block, "", {0, 0, 0, 0, 0, length, length});
    behavior->schedule(0.0);
    EXPECT_EQ(behavior->isPersistent(), length > 1000000.0) << length;
  }
}

}  // namespace

namespace {

// A nod with an event after its end: on time, and faded out without its end when interrupted.
class BmlNodScenarioTest : public BmlBehaviorsTest {
 protected:
  // The nod ends at 11.0, so the event's stroke falls at 11.25 and the block outlives the nod by a
  // quarter second.
  const std::string kBlock =
      "<head id=\"h1\" type=\"nod\"/><event message=\"echo nodded\" stroke=\"h1:end+0.25\"/>";
  // Gives one number for each joint found: the sum of the absolute x, y and z of its rotation. It
  // is 0 for no rotation and grows whichever axis turns. Missing joints are skipped, so without a
  // skeleton the list is empty and a loop over it checks nothing.
  std::vector<double> headAngles() {
    std::vector<double> angles;
    for (const char* name : {"spine4", "spine5", "skullbase"}) {
      SkJoint* joint = anna->getSkeleton() ? anna->getSkeleton()->search_joint(name) : nullptr;
      if (!joint) continue;
      const GmQuat q = joint->quat()->value();
      angles.push_back(std::abs(q.x) + std::abs(q.y) + std::abs(q.z));
    }
    return angles;
  }
};

TEST_F(BmlNodScenarioTest, TheNodPlaysItsEventFollowsAndTheBlockEnds) {
  auto behaviors = behaviorsOf(kBlock);
  ASSERT_EQ(behaviors.size(), 2u);
  EXPECT_NEAR(behaviors[1]->getSyncPoints().standardTime(3), 11.25, 1e-6);
  EXPECT_EQ(manager->getActiveSequences()->getSequence("anna:m1:seq-cleanup")->first()->time,
            11.25f);
  // Collected over the whole nod, since a single frame may catch the head passing through its rest
  // pose. It also fails the test if no joint was found.
  bool moved = false;
  for (double t = 10.0; t < 11.2; t += 0.05) {
    frame(t);
    for (double angle : headAngles()) moved = moved || angle > 1e-4;
  }
  EXPECT_TRUE(moved);
  EXPECT_FALSE(sent("echo nodded"));
  // The event is the last thing in the block, so its message and the block's end go out in the
  // same frame.
  frame(11.25);
  EXPECT_TRUE(sent("echo nodded"));
  EXPECT_TRUE(logged("nodded"));
  EXPECT_TRUE(sent("vrAgentBML anna m1 end complete"));
  frame(11.5);
  for (double angle : headAngles()) EXPECT_LT(angle, 1e-4);
}

TEST_F(BmlNodScenarioTest, AnInterruptFadesTheNodAndNoEndFollows) {
  auto behaviors = behaviorsOf(kBlock);
  ASSERT_EQ(behaviors.size(), 2u);
  frames(10.0, 10.5, 0.05);
  // Interrupts the nod in mid-motion at 10.5 with a fade of 0.5 s, so its weight must reach 0 at
  // 11.0.
  ASSERT_EQ(run("bp interrupt anna m1 0.5"), 0);
  EXPECT_TRUE(sent("vrAgentBML anna m1 end interrupted"));
  // The track is still on the scheduler after the interrupt, because it has to stay there to fade
  // out.
  MeCtScheduler2::TrackPtr track = anna->getHeadScheduler()->track_for_anim_ctrl(
      std::static_pointer_cast<BML::NodRequest>(behaviors[0])->getController());
  ASSERT_TRUE(track && track->blending_ct());
  EXPECT_NEAR(track->blending_ct()->get_curve().evaluate(11.0), 0.0, 1e-9);
  // Runs past 11.25, where the event and the normal end would have come, to show that neither
  // follows an interrupt.
  frames(10.55, 12.0, 0.05);
  EXPECT_FALSE(sent("echo nodded"));
  EXPECT_FALSE(sent("vrAgentBML anna m1 end complete"));
}

}  // namespace

namespace {

// Real data made by another tool: a character built from a packaged BVH file holds its motion
// as a posture.
TEST_F(BmlBehaviorsTest, ACharacterFromARealBvhFileFollowsItsPostureFrameByFrame) {
  const std::string path = "/usr/share/assimp/models/BVH/Boxing_Toes.bvh";
  if (!std::ifstream(path)) GTEST_SKIP() << path << " is missing (Debian package assimp-testmodels)";
  AvCharacter* boxer = characterFromBvh(path, "boxer");
  ASSERT_NE(boxer, nullptr);
  AvMotion* motion = scene->getMotion("Boxing_Toes");
  ASSERT_NE(motion, nullptr);

  realizedBlocks.clear();
  ASSERT_EQ(run(request("boxer", "m1", "<act><bml><body posture=\"Boxing_Toes\"/></bml></act>")), 0);
  ASSERT_EQ(realizedBlocks.size(), 1u);
  ASSERT_EQ(realizedBlocks[0].size(), 1u);

  // Past the one-second blend-in the motion alone sets every rotation it has.
  int compared = 0;
  // Starts half a second after the blend-in ends at 11.0 and samples at 30 frames a second, about
  // 45 frames in all.
  for (double t = 11.5; t < 13.0; t += 1.0 / 30.0) {
    frame(t);
    // The posture began at 10.0, so t = 11.5 is 1.5 s into the motion. The remainder wraps the
    // time for a motion shorter than the sampled range, which repeats.
    compared += expectRotationsOfMotion(boxer, motion, std::fmod(t - 10.0, double(motion->duration())),
                                        std::to_string(t));
  }
  // Guards against passing with nothing compared: over about 45 frames, more than 100 needs above
  // two rotations a frame on average.
  EXPECT_GT(compared, 100);
}

}  // namespace
